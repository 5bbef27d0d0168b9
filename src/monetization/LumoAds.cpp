/*
 * Fetches one house ad from the publisher's service and drives the panel that shows it. LoadAd
 * posts a request and splits the answer on '$' into AppDetails: the heading, the application id
 * that names both pictures and the store page, then the subtitle. The two pictures are fetched by
 * routines of their own and show as they arrive. CountDown opens the panel and trades the
 * count-down for the close button, while ButtonMethods serves the taps by name and, on closing,
 * puts the panel back for the next showing.
 */
#include "monetization/LumoAds.h"

#include "platform/core/Settings.h"
#include "monetization/Config.h"
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/SingleInstance.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/net/Http.h"
#include "platform/net/UrlOpener.h"
#include "platform/render/Pictures.h"

namespace tb {

namespace {
// One second of game time; while the game is paused (time scale 0) or held under the ad itself, a second of
// real time instead, so a house ad shown over the pause panel still gets its close button.
WaitUntil OneSecond() {
    // Shared pointers, because the predicate is called after this function has returned and must
    // keep its state from one call to the next.
    auto left = std::make_shared<double>(1.0);
    auto last = std::make_shared<long>(Time::frameCount);
    return WaitUntil{[left, last] {
        // Time comes off once per frame, however often the predicate is asked, and the frame in
        // which the wait begins takes nothing off.
        if (Time::frameCount != *last) {
            *last = Time::frameCount;
            const bool gameTimeRuns = Time::timeScale > 0 && !Engine::Current().gameHeld();
            *left -= gameTimeRuns ? Time::deltaTime : Time::unscaledDeltaTime;
        }
        // The tolerance absorbs rounding: sixty steps of 1/60 can leave a tiny remainder, which
        // would cost one more frame.
        return *left <= 1e-6;
    }};
}
}  // namespace

LumoAds::LumoAds() {
    std::string base = monetization::PublisherBase();
    AdsDetailsURL = base + "lumo_ads/lumoads.php";
    iconBase_ = base + "cp/icons/";
    bannerBase_ = base + "lumo_ads/app_banners/";
}

void LumoAds::Awake() { duplicate_ = !WakeSingleInstance(instance, this, true); }

void LumoAds::Start() {
    if (!duplicate_) Debug::Log(OrientationName(Screen::orientation()));
}

void LumoAds::OnDestroy() { ReleaseSingleInstance(instance, this); }

void LumoAds::LoadAd() { StartCoroutine(GetAppDetails()); }

Routine LumoAds::GetAppDetails() {
    WWWForm form;
    form.AddField("request", "NewRequest");
    // Only house ads of applications that run on this platform.
    form.AddField("platform", Application::platform == "iOS" ? "iOS" : "Android");
    auto www = WebRequest::Post(AdsDetailsURL, form);
    www->maxBytes = 4096;
    co_await www;
    if (www->result() != WebRequest::Result::Success) {
        Debug::Log(www->error());
        co_return;
    }
    AppDetails.clear();
    const std::string& body = www->text();
    size_t start = 0;
    // Empty fields are kept: "A$b$C" gives three entries and an empty answer gives one empty
    // entry, so AppDetails[0] exists below.
    for (;;) {
        size_t d = body.find('$', start);
        AppDetails.push_back(body.substr(start, d == std::string::npos ? std::string::npos : d - start));
        if (d == std::string::npos) break;
        start = d + 1;
    }
    if (Heading) Heading->SetText(AppDetails[0]);
    if (Subtitle && AppDetails.size() > 2) Subtitle->SetText(AppDetails[2]);
    if (AppDetails.size() > 1) {
        StartCoroutine(GetIcon());
        StartCoroutine(GetBanner());
    }
}

Routine LumoAds::GetIcon() {
    return GetPicture(iconBase_ + UrlEncode(AppDetails[1]) + ".png", Icon, "house_icon/" + AppDetails[1]);
}

Routine LumoAds::GetBanner() {
    return GetPicture(bannerBase_ + UrlEncode(AppDetails[1]) + ".png", Banner, "house_banner/" + AppDetails[1]);
}

// The strings are taken by value because the routine is suspended during the download, when the
// callers' temporaries are gone.
Routine LumoAds::GetPicture(std::string url, Image* into, std::string name) {
    auto www = WebRequest::GetTexture(url);
    co_await www;
    if (www->result() != WebRequest::Result::Success) {
        Debug::Log(www->error());
        co_return;
    }
    DownloadedPictures::Put(name, www->data(), www->textureWidth(), www->textureHeight(), std::move(www->pixels()));
    if (into) {
        into->sprite = name;
        // The template creates both images with alpha 0, so a first download that fails leaves
        // them clear.
        into->color.a = 1;
    }
}

Routine LumoAds::CountDown() {
    // The ad controller runs this routine, so it can outlive the object. After each wait the
    // static instance is compared with this pointer before any member is touched.
    LumoAds* self = this;
    if (GameObject* p = Panel()) p->SetActive(true);
    // The panel already reads "5 Sec...", so a second passes before the first of these, and a
    // fifth wait follows the last.
    const char* texts[] = {"4 Sec...", "3 Sec...", "2 Sec...", "1 Sec..."};
    for (const char* t : texts) {
        co_await OneSecond();
        if (instance != self) co_return;  // the panel has gone
        if (SkipAdsCountDownText) SkipAdsCountDownText->SetText(t);
    }
    co_await OneSecond();
    if (instance != self) co_return;
    if (SkipCountDown) SkipCountDown->SetActive(false);
    if (SkipButton) SkipButton->SetActive(true);
}

void LumoAds::ButtonMethods(const std::string& MethodName) {
    if (MethodName == "DownloadNow") {
        if (AppDetails.size() < 2) return;
        UrlOpener::OpenURL(monetization::StoreDetailsPage(AppDetails[1]));
        StartCoroutine(OnClick());
    } else if (MethodName == "PrivacyPolicy") {
        if (PrivacyPolicyPanel) PrivacyPolicyPanel->SetActive(true);
    } else if (MethodName == "ClosePrivacyPolicy") {
        if (PrivacyPolicyPanel) PrivacyPolicyPanel->SetActive(false);
    } else if (MethodName == "CloseAds") {
        if (GameObject* p = Panel()) p->SetActive(false);
        // CountDown does not write the first text itself, so it relies on this reset.
        if (SkipAdsCountDownText) SkipAdsCountDownText->SetText("5 Sec...");
        if (SkipCountDown) SkipCountDown->SetActive(true);
        if (SkipButton) SkipButton->SetActive(false);
        if (PrivacyPolicyPanel) PrivacyPolicyPanel->SetActive(false);
    }
}

Routine LumoAds::OnClick() {
    WWWForm form;
    form.AddField("request", "OnClick");
    auto www = WebRequest::Post(AdsDetailsURL, form);
    www->maxBytes = 4096;
    // The answer is not read, so a failed report changes nothing for the player.
    co_await www;
}

}  // namespace tb
