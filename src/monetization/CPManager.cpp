/*
 * Runs the promotion as a chain of coroutines in which each step starts the next: location lookup,
 * request to the publisher's service, icon download. Each step leaves its result in fields the
 * next one reads, and a failed step logs and ends the chain without a retry. CPAvailable turns
 * true only at the end; until then showCp and the tap handler do nothing. Separately, Update hides
 * the panel while a daily run is in play and restores it afterwards.
 */
#include "monetization/CPManager.h"

#include "platform/core/Settings.h"
#include "match/daily/DailyRun.h"
#include "monetization/Config.h"
#include "monetization/Country.h"
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/SingleInstance.h"
#include "platform/net/Http.h"
#include "platform/net/Reachability.h"
#include "platform/net/UrlOpener.h"
#include "platform/render/Pictures.h"

namespace tb {

CPManager::CPManager() {
    std::string base = monetization::PublisherBase();
    cp_url = base + "cp/cp_manager.php";
    PreIcon_url = base + "cp/icons/";
    Platform = Application::platform == "iOS" ? ::tb::platform::iOS : ::tb::platform::Android;
    geolocationUrl = Settings::String("geolocation_url", "https://pro.ip-api.com/");
    // LocationAddress appends "json/" directly, so the base has to end in a slash.
    if (geolocationUrl.empty() || geolocationUrl.back() != '/') geolocationUrl += '/';
    geolocationKey = Settings::String("geolocation_key", "");
}

// The flag makes Start and Update return early, so a second copy sends no requests and leaves the
// panel alone.
void CPManager::Awake() { duplicate_ = !WakeSingleInstance(instance, this, true); }

void CPManager::Start() {
    if (!duplicate_) LoadPromotion();
}

void CPManager::Update() {
    if (duplicate_ || !Panel()) return;
    const bool away = DailyRun::share && DailyRun::share->inPlay();
    // Only a change of state goes further. Without this, the frame after hiding would read the
    // panel as inactive and overwrite shownBefore_ with false, and it would not come back after
    // the run.
    if (away == putAway_) return;
    putAway_ = away;
    if (away) {
        // Has to be read before HideCp, which clears the state being saved.
        shownBefore_ = Panel()->activeSelf();
        HideCp();
    } else if (shownBefore_) {
        Panel()->SetActive(true);
    }
}

void CPManager::OnDestroy() { ReleaseSingleInstance(instance, this); }

std::string CPManager::LocationAddress() const { return geolocationUrl + "json/?key=" + UrlEncode(geolocationKey); }

std::string CPManager::LabelOf(const std::string& uri) {
    // The last segment of the path, the query left out (it carries the key). A path ending in "/" is
    // named by the segment before the slash.
    std::string path = uri.substr(0, uri.find_first_of("?#"));
    while (!path.empty() && path.back() == '/') path.pop_back();
    // For "host/json/?key=K" the path is cut to "host/json/", then to "host/json", and the label
    // is "json". A path without a slash is returned whole.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CPManager::LoadPromotion() {
    if (Reachability::Reachable()) StartCoroutine(GetLocation(LocationAddress()));
}

// The address is taken by value so that the coroutine owns its copy while it is suspended;
// LoadPromotion passes a temporary.
Routine CPManager::GetLocation(std::string uri) {
    auto www = WebRequest::Get(uri);
    www->secretQueryKeys = {"key"};
    www->maxBytes = 16 * 1024;
    co_await www;
    std::string label = LabelOf(uri);
    switch (www->result()) {
        case WebRequest::Result::ProtocolError: Debug::LogError(label + ": HTTP Error: " + www->error()); co_return;
        case WebRequest::Result::ConnectionError:
        case WebRequest::Result::DataProcessingError: Debug::LogError(label + ": Error: " + www->error()); co_return;
        default: break;
    }
    // Parsed into a local first, so a reply that fails to parse leaves the user fields as they
    // were.
    Country c;
    std::string error;
    if (!Country::FromJson(www->text(), c, error)) {
        Debug::LogError(label + ": Error: " + error);
        co_return;
    }
    user_continent = c.continent;
    user_country = c.country;
    user_city = c.city;
    user_lon = c.lon;
    user_lat = c.lat;
    StartCoroutine(UploadCPRequest());
}

Routine CPManager::UploadCPRequest() {
    WWWForm form;
    form.AddField("request", "NewRequest");
    form.AddField("identifier", Application::identifier);
    form.AddField("city", user_city);
    form.AddField("country", user_country);
    form.AddField("region", user_continent);
    form.AddField("platform", Platform == ::tb::platform::iOS ? "iOS" : "Android");
    form.AddField("Lon", user_lon);
    form.AddField("Lat", user_lat);
    auto www = WebRequest::Post(cp_url, form);
    www->maxBytes = 4096;
    co_await www;
    if (www->result() != WebRequest::Result::Success) {
        Debug::Log(www->error());
        co_return;
    }
    // The reply is plain text. Exactly "No" ends the chain before the icon is requested; other
    // text is taken whole as the identifier to promote.
    if (www->text() == "No") co_return;
    SelectedIdentifier = www->text();
    StartCoroutine(GetIcon());
}

// Gives null when the panel, its first child or the Image component is absent, so callers test the
// result.
Image* CPManager::IconImage() const {
    GameObject* panel = Panel();
    GameObject* icon = panel ? panel->Child(0) : nullptr;
    return icon ? icon->GetComponent<Image>() : nullptr;
}

Button* CPManager::IconButton() const {
    GameObject* panel = Panel();
    GameObject* icon = panel ? panel->Child(0) : nullptr;
    return icon ? icon->GetComponent<Button>() : nullptr;
}

Routine CPManager::GetIcon() {
    // The identifier comes from the service: it is encoded, whatever it holds.
    auto www = WebRequest::GetTexture(PreIcon_url + UrlEncode(SelectedIdentifier) + ".png");
    co_await www;
    if (www->result() != WebRequest::Result::Success) {
        Debug::Log(www->error());
        co_return;
    }
    std::string name = "cp_icon/" + SelectedIdentifier;
    // The picture is stored under this name before the sprite refers to it.
    DownloadedPictures::Put(name, www->data(), www->textureWidth(), www->textureHeight(), std::move(www->pixels()));
    if (Image* img = IconImage()) {
        img->sprite = name;
        // Only the alpha changes, so the icon becomes opaque and keeps its tint.
        img->color.a = 1;
    }
    CPAvailable = true;
    // The icon shows now: its button goes live with it.
    if (Button* b = IconButton()) b->interactable = true;
}

void CPManager::OnCPIconClick() {
    // Nothing shown yet (no icon, or nothing promoted): there is no page to open and no click to report.
    if (!CPAvailable || SelectedIdentifier.empty()) return;
    UrlOpener::OpenURL(monetization::StoreDetailsPage(SelectedIdentifier));
    // The store page opens whether or not the network is reachable; only the click report depends
    // on it.
    if (Reachability::Reachable()) StartCoroutine(UpdateClick());
}

Routine CPManager::UpdateClick() {
    WWWForm form;
    form.AddField("request", "ClickUpdate");
    // Sends this application's own identifier, as UploadCPRequest does, not the promoted one.
    form.AddField("identifier", Application::identifier);
    auto www = WebRequest::Post(cp_url, form);
    www->maxBytes = 4096;
    co_await www;
    if (www->result() == WebRequest::Result::Success) Debug::Log("Done");
    else Debug::Log(www->error());
}

void CPManager::showCp() {
    if (CPAvailable && Panel()) Panel()->SetActive(true);
}

void CPManager::HideCp() {
    if (Panel()) Panel()->SetActive(false);
}

}  // namespace tb
