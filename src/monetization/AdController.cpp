/*
 * Runs the advertising of the game: it reads the settings, starts two ad networks, loads and shows
 * their formats, and passes earned rewards to the running match. Awake claims the single instance
 * and reads the settings, Start initialises the networks, and the first network's formats are
 * requested only after the server's status reply in UpdateClick. Network events may arrive on
 * other threads, so they are queued through OnMain and act when Update drains the queue. The
 * shared alive_ flag stops queued work from touching a controller that has been destroyed. Show
 * methods choose among the networks by switches and by what has loaded.
 */
#include "monetization/AdController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Settings.h"
#include "match/level/GameManager.h"
#include "monetization/CPManager.h"
#include "monetization/Config.h"
#include "monetization/LumoAds.h"
#include "monetization/NotificationCall.h"
#include "monetization/Templates.h"
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/SingleInstance.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/input/Input.h"
#include "platform/net/Http.h"
#include "platform/net/UrlOpener.h"

namespace tb {

using monetization::Choice;

namespace {
// The order in these tables is part of the code: ReadSettings casts the index that Choice returns
// straight to the matching enum, and StoreNameText indexes kStores by the enum's value. A new
// entry has to be added to the table, the enum and the counts together.
const char* kYesNo[] = {"Yes", "No"};
const char* kBannerPos[] = {"Top", "Bottom"};
const char* kStores[] = {"Zorvik", "Teltra", "Mavlo", "Quenby", "Dravix", "Olmend", "Yastro"};

// Returns the fallback when the key is missing or is not an array. An array that is present wins
// even if it is empty, and entries that are not strings are dropped, so later entries move up:
// ["a", 5, "b"] gives "a" and "b" at positions 0 and 1.
std::vector<std::string> SettingsList(const char* key, const std::vector<std::string>& fallback) {
    auto& all = Settings::All();
    auto it = all.find(key);
    if (it == all.end() || !it->is_array()) return fallback;
    std::vector<std::string> out;
    for (auto& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}
}  // namespace

// A value outside 0 to 6, such as one cast from a bad number, falls back to the first store
// instead of reading past the table.
const char* StoreNameText(StoreName s) {
    int i = static_cast<int>(s);
    return i >= 0 && i < 7 ? kStores[i] : "Zorvik";
}

// A clock set from outside replaces the system time, which lets the expiry of the app-open ad be
// driven without waiting for it.
AdController::TimePoint AdController::Now() { return clock ? clock() : std::chrono::system_clock::now(); }

// Fills in the built-in pages. ReadSettings later overwrites single entries by store name, so a
// store the settings leave out keeps the page given here.
AdController::AdController() {
    // Store pages by account: developer pages by numeric id or by name, privacy pages of the account or
    // the one on the publisher's host that Teltra, Mavlo and Yastro share.
    morePages_ = {{"Zorvik", "https://play.google.com/store/apps/dev?id=6023547711882910311"},
                  {"Teltra", "https://play.google.com/store/apps/developer?id=Teltra+Games"},
                  {"Mavlo", "https://play.google.com/store/apps/dev?id=8161947320045862290"},
                  {"Quenby", "https://play.google.com/store/apps/dev?id=5340071152936485817"},
                  {"Dravix", "https://play.google.com/store/apps/dev?id=7793010258866371094"},
                  {"Olmend", "https://play.google.com/store/apps/developer?id=Olmend+Studio"},
                  {"Yastro", "https://play.google.com/store/apps/developer?id=Yastro+Mobile"}};
    // Three stores have no entry because privacyUrl answers for them from the shared page before
    // it looks up a name.
    privacyPages_ = {{"Zorvik", "https://zorvik.example/privacy-policy.html"},
                     {"Quenby", "https://quenby.example/privacy"},
                     {"Dravix", "https://dravix.example/privacy-policy/"},
                     {"Olmend", "https://olmend.example/privacy.html"}};
}

// An unknown store gives an empty string, which MoreGames takes as "no page" and logs instead of
// opening.
std::string AdController::moreGamesUrl(::tb::StoreName s) const { return morePages_.value(StoreNameText(s), ""); }

// The three stores with a common page use the "Shared" entry, which exists only if the settings
// supply one; otherwise the address is built from publisherUrl. The other stores are looked up by
// name and give an empty string when they have no page.
std::string AdController::privacyUrl(::tb::StoreName s) const {
    if (s == ::tb::StoreName::Teltra || s == ::tb::StoreName::Mavlo || s == ::tb::StoreName::Yastro)
        return privacyPages_.value("Shared", publisherUrl + "privacy_policy.html");
    return privacyPages_.value(StoreNameText(s), "");
}

// Each read passes the field's present value as its fallback, so a key that is absent leaves the
// default in place. It runs in Awake, before Start hands the ids and switches to the networks.
void AdController::ReadSettings() {
    publisherUrl = monetization::PublisherBase();
    allowAds = Settings::Bool("allowAds", allowAds);
    BannerID = Settings::String("BannerID", BannerID);
    InterstitialID = Settings::String("InterstitialID", InterstitialID);
    RewardedID = Settings::String("RewardedID", RewardedID);
    RewardedInterstitialID = Settings::String("RewardedInterstitialID", RewardedInterstitialID);
    AppOpenID = Settings::String("AppOpenID", AppOpenID);
    Ravo_ID = Settings::String("Ravo_ID", Ravo_ID);
    VIDEO_PLACEMENT = Settings::String("VIDEO_PLACEMENT", VIDEO_PLACEMENT);
    REWARDED_VIDEO_PLACEMENT = Settings::String("REWARDED_VIDEO_PLACEMENT", REWARDED_VIDEO_PLACEMENT);
    StoreName = static_cast<::tb::StoreName>(Choice("StoreName", kStores, 7, static_cast<int>(StoreName)));
    AllowCP = static_cast<CrossPromo>(Choice("AllowCP", kYesNo, 2, static_cast<int>(AllowCP)));
    useAdmob = static_cast<LoadGoogleAds>(Choice("useAdmob", kYesNo, 2, static_cast<int>(useAdmob)));
    useRavo = static_cast<LoadRavoAds>(Choice("useRavo", kYesNo, 2, static_cast<int>(useRavo)));
    useLumoAds = static_cast<::tb::LoadLumoAds>(Choice("useLumoAds", kYesNo, 2, static_cast<int>(useLumoAds)));
    bannerPos = static_cast<BannerPos>(Choice("bannerPos", kBannerPos, 2, static_cast<int>(bannerPos)));
    testMode = Settings::Bool("testMode", testMode);
    NotificationHeading = SettingsList("NotificationHeading", NotificationHeading);
    NotificationTagline = SettingsList("NotificationTagline", NotificationTagline);
    auto& all = Settings::All();
    if (auto it = all.find("store_pages"); it != all.end() && it->is_object())
        for (auto& [name, page] : it->items()) {
            // One malformed page is skipped without losing the rest, and the two addresses are
            // checked separately, so a store may override only its privacy page and keep the
            // built-in developer page.
            if (!page.is_object()) continue;
            if (page.contains("more_games") && page["more_games"].is_string()) morePages_[name] = page["more_games"];
            if (page.contains("privacy") && page["privacy"].is_string()) privacyPages_[name] = page["privacy"];
        }
    if (auto it = all.find("shared_privacy_url"); it != all.end() && it->is_string()) privacyPages_["Shared"] = *it;
    // Both networks get their behaviour here, ahead of their initialisation in Start. A section
    // missing from the settings is passed on as an empty object.
    gads::MobileAds::Configure(gads::Behaviour::FromJson(all.value("first_network", nlohmann::json::object())));
    ravo::Advertisement::Configure(ravo::Behaviour::FromJson(all.value("second_network", nlohmann::json::object())));
}

// A second controller only marks itself as a duplicate. The other lifecycle methods test that mark
// first, so it neither starts the networks again nor takes over AdService::Instance.
void AdController::Awake() {
    if (!WakeSingleInstance(Instance, this)) {
        duplicate_ = true;
        return;
    }
    AdService::Instance = this;
    ReadSettings();
}

void AdController::Start() {
    if (duplicate_) return;
    // The settings were read in Awake, so the test ids put in here replace whatever they held, and
    // every later request uses them. The second network gets testMode as a flag in
    // InitializeRavoAds instead.
    if (testMode) {
        BannerID = gads::TestAdUnits::Banner;
        InterstitialID = gads::TestAdUnits::Interstitial;
        RewardedID = gads::TestAdUnits::Rewarded;
        RewardedInterstitialID = gads::TestAdUnits::RewardedInterstitial;
        AppOpenID = gads::TestAdUnits::AppOpen;
    }
    // Reminders after 1, 2, 7 and 28 days, counted from this start: the previous start's go first, so the
    // schedule always holds this start's four. The sequence stops at a missing text.
    monetization::CancelReminders();
    const int days[] = {1, 2, 7, 28};
    for (size_t i = 0; i < 4; ++i) {
        // Heading and tagline are paired by position, so the shorter list decides: three headings
        // with two taglines schedule the reminders for days 1 and 2, then log index 2 and stop.
        if (i >= NotificationHeading.size() || i >= NotificationTagline.size()) {
            Debug::LogWarning("Notification texts " + std::to_string(i) + " are missing; reminders stop there");
            break;
        }
        NotificationCall(NotificationHeading[i], NotificationTagline[i], days[i]);
    }
    gads::MobileAds::SetiOSAppPauseOnBackground(true);
    gads::RequestConfiguration config;
    config.tagForChildDirectedTreatment = gads::TagForChildDirectedTreatment::Unspecified;
    config.TestDeviceIds = {gads::TestAdUnits::EmulatorDevice, "9F01FBFF2151D6D802CFB1E813123578"};
    gads::MobileAds::SetRequestConfiguration(config);
    // The callback holds its own share of the flag, so the flag can still be read after the
    // controller is gone; this may be used only once the flag has been found true.
    auto alive = alive_;
    gads::MobileAds::Initialize([this, alive](gads::InitializationStatus status) {
        // Delivered on the network's thread; everything, the first log line too, is done on the main loop.
        gads::MobileAdsEventExecutor::ExecuteInUpdate([this, alive, status] {
            if (*alive) HandleInitCompleteAction(status);
        });
    });
    // Registered under this as owner, the key by which OnDestroy removes the handler again.
    gads::AppStateEventNotifier::AppStateChanged.Add(this, "OnAppStateChanged",
                                                     [this](gads::AppState s) { OnAppStateChanged(s); });
    // The second network does not wait for the server's status reply; its loads start from
    // OnInitializationComplete.
    InitializeRavoAds();
}

// The queue is drained last, so whatever the two networks add to it during their own updates can
// act in this same frame. Without the drain no queued ad event would reach the game. Unscaled time
// is passed so that the networks' clocks do not depend on the game's time scale.
void AdController::Update() {
    if (duplicate_) return;
    gads::MobileAds::Update(Time::unscaledTime);
    ravo::Advertisement::Update(Time::unscaledTime);
    gads::MobileAdsEventExecutor::Drain();
}

// Turns the engine's pause and resume into the notifier's two states. The way back to the
// foreground ends in OnAppStateChanged, which may show the app-open ad.
void AdController::OnApplicationPause(bool paused) {
    if (duplicate_) return;
    gads::AppStateEventNotifier::Notify(paused ? gads::AppState::Background : gads::AppState::Foreground);
}

// A duplicate leaves at once, as going on would shut down the networks the real instance is using.
// For the real one the order matters: the flag falls first, then the networks stop, and only then
// is the queue cleared, so that nothing can be added behind the clearing.
void AdController::OnDestroy() {
    if (duplicate_) return;
    *alive_ = false;
    gads::AppStateEventNotifier::AppStateChanged.RemoveOwner(this);
    // The networks' threads end here: no event reaches a controller that is gone.
    gads::MobileAds::Shutdown();
    ravo::Advertisement::Shutdown();
    gads::MobileAdsEventExecutor::Clear();
    ReleaseSingleInstance(Instance, this);
    if (AdService::Instance == this) AdService::Instance = nullptr;
}

void AdController::TraceAd(const char* network, const char* format, const char* action) {
    if (Trace::Active()) Trace::Emit("ad", {{"network", network}, {"format", format}, {"action", action}});
}

// The way ad events get from a network's callback to the main loop. The flag is tested when the
// queued work runs, not when it is queued, because the controller may be destroyed in between. The
// three names are kept as bare pointers, so callers must pass literals or other text that outlives
// the queue; anything else the work needs has to be captured by value in fn.
void AdController::OnMain(const char* network, const char* format, const char* action, std::function<void()> fn) {
    auto alive = alive_;
    gads::MobileAdsEventExecutor::ExecuteInUpdate([alive, network, format, action, fn = std::move(fn)] {
        if (!*alive) return;
        TraceAd(network, format, action);
        fn();
    });
}

void AdController::DebugLog(const std::string& msg) {
    if (!OnDebugLog.Empty()) OnDebugLog.Raise(msg);
    Debug::Log(msg);
}

void AdController::NotificationCall(const std::string& Heading, const std::string& TagLine, int Duration) {
    monetization::ScheduleNotification(Heading, TagLine, Duration);
}

// ---- decisions ----

void AdController::ShowInterstitialAds() { ShowInterstitial(true); }

// Passing false means a pause can bring up an ad of either network but no house ad; with neither
// network to use, the call ends silently.
void AdController::ShowInterstitialForPause() { ShowInterstitial(false); }

// Tries the sources in a fixed order. The first network counts only with an ad loaded, while the
// second is picked whenever its switch is on, without asking whether it has loaded. House ads are
// therefore reached only with the second network switched off: with useRavo on and no
// first-network interstitial ready, the call goes to the second network and ends there.
void AdController::ShowInterstitial(bool houseAdsLast) {
    if (!AdsEnabled()) return;
    if (useAdmob == LoadGoogleAds::Yes && interstitialAd && interstitialAd->IsLoaded()) {
        TraceAd("first", "interstitial", "show");
        interstitialAd->Show();
    } else if (useRavo == LoadRavoAds::Yes) {
        ShowNonRewardedRavoAd();
    } else if (!houseAdsLast) {
        return;
    } else if (useLumoAds == ::tb::LoadLumoAds::Yes) {
        ShowLumoAds();
    } else {
        Debug::Log("No Ad Found");
    }
}

void AdController::ShowBannerAds() {
    // bannerView stays null until RequestBannerAd has run, which UpdateClick does only after a
    // "Yes" from the server.
    if (!AdsEnabled() || !bannerView) return;
    bannerView->Show();
}

void AdController::hideBannerAd() {
    if (!AdsEnabled() || !bannerView) return;
    bannerView->Hide();
}

// The rewarded formats in the order the decision tries them, each only once it has loaded. An ad object
// exists from its request on, long before it fills (and for ever with a network that never fills): asking
// for existence made the offer show its video button for an ad that could not play, and showing that ad
// failed and paid nothing.
AdController::RewardedChoice AdController::ReadyRewarded() const {
    if (!AdsEnabled()) return RewardedChoice::None;
    if (useAdmob == LoadGoogleAds::Yes && rewardedAd && rewardedAd->IsLoaded()) return RewardedChoice::FirstRewarded;
    // The second network ranks between the two formats of the first: with no rewarded ad loaded
    // but both of the others ready, this one is chosen.
    if (useRavo == LoadRavoAds::Yes && ravo::Advertisement::IsLoaded(REWARDED_VIDEO_PLACEMENT))
        return RewardedChoice::SecondRewarded;
    if (useAdmob == LoadGoogleAds::Yes && rewardedInterstitialAd && rewardedInterstitialAd->IsLoaded())
        return RewardedChoice::FirstRewardedInterstitial;
    return RewardedChoice::None;
}

// The choice is made afresh at the moment of showing, since an ad that was ready when the button
// appeared may be gone by now. With nothing ready the call does nothing and pays nothing.
void AdController::ShowRewardedVideo() {
    switch (ReadyRewarded()) {
        case RewardedChoice::FirstRewarded:
            TraceAd("first", "rewarded", "show");
            rewardedAd->Show();
            break;
        case RewardedChoice::SecondRewarded: ShowRavoRewardedAd(); break;
        case RewardedChoice::FirstRewardedInterstitial: ShowRewardedInterstitialAd(); break;
        case RewardedChoice::None: break;
    }
}

bool AdController::isRewardedVideoAvailable() { return ReadyRewarded() != RewardedChoice::None; }

// The three rewarded paths meet here: the earned-reward event of the first network's rewarded ad,
// the show callback of its rewarded interstitial, and the second network's completed rewarded
// placement.
void AdController::UserCompletedRewardedVideo() {
    // Always on the main loop (every ad event is handed over before it acts). The reward belongs to the
    // match that asked for it: with no match running (the player has left it), it is not kept for later.
    GameManager* gm = Engine::HasCurrent() ? Engine::Current().FindObjectOfType<GameManager>() : nullptr;
    if (!gm) {
        Debug::LogWarning("Reward not given: no match is running");
        return;
    }
    gm->UserReward();
}

void AdController::MoreGames() {
    std::string url = moreGamesUrl(StoreName);
    if (url.empty()) Debug::LogWarning(std::string("No developer page set for ") + StoreNameText(StoreName));
    else UrlOpener::OpenURL(url);
}

void AdController::PrivacyPolicy() {
    std::string url = privacyUrl(StoreName);
    if (url.empty()) Debug::LogWarning(std::string("No privacy page set for ") + StoreNameText(StoreName));
    else UrlOpener::OpenURL(url);
}

void AdController::RateUs() { UrlOpener::OpenURL("market://details?id=" + UrlEncode(Application::identifier)); }

void AdController::ShowCP() {
    if (AllowCP == CrossPromo::Yes && CPManager::instance) CPManager::instance->showCp();
}

void AdController::HideCP() {
    if (AllowCP == CrossPromo::Yes && CPManager::instance) CPManager::instance->HideCp();
}

void AdController::LoadLumoAds() {
    // The template follows the screen's orientation at the time of loading. If there is neither a
    // living instance nor a panel that carries the component, ads is null and no load is started.
    GameObject* panel =
        InstantiateTemplate(Screen::orientation() == ScreenOrientation::Portrait ? "PortraitAds" : "LandscapeAds");
    // The new panel wakes with the next frame; until then the one instance is the one just made.
    LumoAds* ads = LumoAds::instance ? LumoAds::instance : panel ? panel->GetComponent<LumoAds>() : nullptr;
    if (ads) ads->LoadAd();
}

void AdController::ShowLumoAds() {
    // The panel made by LoadLumoAds must have woken by now, as only the registered instance is
    // used. The countdown runs as a coroutine of this controller, not of the panel.
    if (!LumoAds::instance) return;
    TraceAd("house", "house", "show");
    StartCoroutine(LumoAds::instance->CountDown());
}

// ---- start-up and the ads status ----

void AdController::HandleInitCompleteAction(gads::InitializationStatus) {
    Debug::Log("Initialization complete.");
    // Handed to the main thread by the network's executor.
    gads::MobileAdsEventExecutor::ExecuteInUpdate([this, alive = alive_] {
        if (!*alive) return;
        Debug::Log("Initialization complete.");
        // The first network's loading hangs on this step: only the status request started here
        // leads to the ad requests.
        StartCoroutine(UpdateClick());
    });
}

// Asks the server whether this app may show ads. It is a coroutine, so the frame loop goes on
// while the request is under way, and the code after co_await runs once the request has finished.
Routine AdController::UpdateClick() {
    WWWForm form;
    form.AddField("request", "AdsStatus");
    form.AddField("identifier", Application::identifier);
    auto www = WebRequest::Post(cpUrl(), form);
    www->maxBytes = 4096;
    co_await www;
    // A failed request is not taken as a "No": allowAds keeps the value it had, but none of the
    // first network's formats is requested in this run of the routine.
    if (www->result() != WebRequest::Result::Success) {
        Debug::Log(www->error());
        co_return;
    }
    // The comparison is exact, so "yes" or an empty reply goes to the other branch and turns ads
    // off, even if the settings had allowed them.
    if (www->text() == "Yes") {
        Debug::Log("abcdef");
        allowAds = true;
        if (useLumoAds == ::tb::LoadLumoAds::Yes) LoadLumoAds();
        if (useAdmob == LoadGoogleAds::Yes) {
            RequestBannerAd();
            RequestAndLoadInterstitialAd();
            RequestAndLoadRewardedAd();
            RequestAndLoadRewardedInterstitialAd();
            RequestAndLoadAppOpenAd();
        }
        if (AllowCP == CrossPromo::Yes) InstantiateTemplate("CrossPromotion");
    } else {
        allowAds = false;
    }
}

// ---- first network: formats ----

gads::AdRequest AdController::CreateAdRequest() {
    gads::AdRequest r;
    r.Keywords.push_back("football-game");
    return r;
}

void AdController::PaidLine(const std::string& text, const gads::AdValue& v) {
    Debug::Log(text + " (currency: " + v.CurrencyCode + ", value: " + std::to_string(v.Value));
}

double AdController::RetryDelay(int n) {
    // The first retry goes at once; after that 1, 2, 4 ... seconds, never more than a minute.
    if (n <= 1) return 0;
    // Failure 2 waits 1 second and failure 7 waits 2^5 = 32; failure 8 would wait 64 and is held
    // to 60, as are those after it.
    return std::min(60.0, std::pow(2.0, n - 2));
}

// Taking the request as a member pointer lets one routine serve each format that KeepLoaded looks
// after. The wait is in real time, so it runs on while game time is stopped.
Routine AdController::RetryLater(double seconds, void (AdController::*request)()) {
    co_await WaitForSecondsRealtime{static_cast<float>(seconds)};
    (this->*request)();
}

// Replaces the banner, destroying the one before so that two do not stay on screen. The handlers
// are set before LoadAd, so an early result finds them in place. Unlike the formats under
// KeepLoaded, a failed banner is only logged and not requested again from here.
void AdController::RequestBannerAd() {
    Debug::Log("Requesting Banner ad.");
    if (bannerView) bannerView->Destroy();
    bannerView = std::make_shared<gads::BannerView>(
        BannerID, gads::AdSize::Banner(),
        bannerPos == BannerPos::Top ? gads::AdPosition::Top : gads::AdPosition::Bottom);
    bannerView->OnBannerAdLoaded = [this] {
        OnMain("first", "banner", "loaded", [] { Debug::Log("Banner ad loaded."); });
    };
    bannerView->OnBannerAdLoadFailed = [this](gads::LoadAdError e) {
        OnMain("first", "banner", "failed",
               [e] { Debug::Log("Banner ad failed to load with error: " + e.GetMessage()); });
    };
    bannerView->OnAdFullScreenContentOpened = [this] {
        OnMain("first", "banner", "opening", [] { Debug::Log("Banner ad opening."); });
    };
    bannerView->OnAdFullScreenContentClosed = [this] {
        OnMain("first", "banner", "closed", [] { Debug::Log("Banner ad closed."); });
    };
    bannerView->OnAdPaid = [this](gads::AdValue v) {
        OnMain("first", "banner", "paid", [this, v] { PaidLine("Banner ad received a paid event.", v); });
    };
    TraceAd("first", "banner", "request");
    bannerView->LoadAd(CreateAdRequest());
}

void AdController::DestroyBannerAd() {
    if (bannerView) bannerView->Destroy();
}

// Wires up a full-screen format so that it renews itself: a failed load, a closed ad and a failed
// show each lead back to request, which builds a new ad and calls this again. The count is
// captured by reference and outlives this call, so it must be a member of the controller and not a
// local. The format's texts are copied as pointers and have to be literals. Loading comes last,
// after every handler is set.
template <class Ad>
void AdController::KeepLoaded(Ad& ad, const KeptFormat& f, int& failures, void (AdController::*request)()) {
    ad.OnAdLoaded = [this, f, &failures] {
        OnMain("first", f.format, "loaded", [f, &failures] {
            // One success starts the back-off over, so the next failure is again retried without a
            // wait.
            failures = 0;
            Debug::Log(f.loaded);
        });
    };
    ad.OnAdFailedToLoad = [this, f, &failures, request](gads::LoadAdError) {
        OnMain("first", f.format, "failed", [this, f, &failures, request] {
            if (f.loadFailed) Debug::Log(f.loadFailed);
            // Offline every load fails at once: re-requesting at once would spin, so repeated failures wait.
            double wait = RetryDelay(++failures);
            // A run of four failed loads gives waits of 0, 1, 2 and 4 seconds. Zero calls the
            // request directly and does not start a coroutine.
            if (wait <= 0) (this->*request)();
            else StartCoroutine(RetryLater(wait, request));
        });
    };
    ad.OnAdFullScreenContentOpened = [this, f] {
        OnMain("first", f.format, "opening", [f] { Debug::Log(f.opening); });
    };
    // A shown ad is used up, so closing it fetches the next one. The request replaces the very
    // object that raised this event; running it from the queue keeps that object from being
    // destroyed in the middle of its own callback.
    ad.OnAdFullScreenContentClosed = [this, f, request] {
        OnMain("first", f.format, "closed", [this, request] { (this->*request)(); });
    };
    ad.OnAdImpressionRecorded = [this, f] {
        OnMain("first", f.format, "impression", [f] { Debug::Log(f.impression); });
    };
    // A failed show asks for a new ad at once and does not add to the failure count, which follows
    // loads only.
    ad.OnAdFullScreenContentFailed = [this, f, request](gads::AdError e) {
        OnMain("first", f.format, "show_failed", [this, f, request, e] {
            if (f.showFailed) Debug::Log(f.showFailed + e.GetMessage());
            (this->*request)();
        });
    };
    ad.OnAdPaid = [this, f](gads::AdValue v) {
        OnMain("first", f.format, "paid", [this, f, v] { PaidLine(f.paid, v); });
    };
    TraceAd("first", f.format, "request");
    ad.LoadAd(CreateAdRequest());
}

void AdController::RequestAndLoadInterstitialAd() {
    Debug::Log("Requesting Interstitial ad.");
    if (interstitialAd) interstitialAd->Destroy();
    interstitialAd = std::make_shared<gads::InterstitialAd>(InterstitialID);
    // A null text means that the event goes without a log line; the trace entry and the new
    // request still happen. The table is static because its content is the same for each request.
    static const KeptFormat kInterstitial{"interstitial",
                                          "Interstitial ad loaded.",
                                          nullptr,
                                          "Interstitial ad opening.",
                                          "Interstitial ad recorded an impression.",
                                          nullptr,
                                          "Interstitial ad received a paid event."};
    KeepLoaded(*interstitialAd, kInterstitial, interstitialFailures_, &AdController::RequestAndLoadInterstitialAd);
}

void AdController::DestroyInterstitialAd() {
    if (interstitialAd) interstitialAd->Destroy();
}

void AdController::RequestAndLoadRewardedAd() {
    // No log line, and the ad before is not destroyed first.
    rewardedAd = std::make_shared<gads::RewardedAd>(RewardedID);
    // Set before KeepLoaded, which ends by starting the load. The reward is paid on this event and
    // not on closing, so an ad closed before it is earned pays nothing.
    rewardedAd->OnUserEarnedReward = [this](gads::Reward r) {
        OnMain("first", "rewarded", "reward", [this, r] {
            Debug::Log("User earned Reward ad reward: " + monetization::DoubleText(r.Amount));
            UserCompletedRewardedVideo();
        });
    };
    static const KeptFormat kRewarded{"rewarded",
                                      "Reward ad loaded.",
                                      "Reward ad failed to load.",
                                      "Reward ad opening.",
                                      "Reward ad recorded an impression.",
                                      "Reward ad failed to show with error: ",
                                      "Rewarded ad received a paid event."};
    KeepLoaded(*rewardedAd, kRewarded, rewardedFailures_, &AdController::RequestAndLoadRewardedAd);
}

// This format is delivered by callback instead of through KeepLoaded: the ad object arrives only
// once the load has finished, so rewardedInterstitialAd is null until then. Neither a failure nor
// a dismissal requests another here; the pointer is simply cleared and ReadyRewarded passes the
// format over.
void AdController::RequestAndLoadRewardedInterstitialAd() {
    Debug::Log("Requesting Rewarded Interstitial ad.");
    TraceAd("first", "rewarded_interstitial", "request");
    gads::RewardedInterstitialAd::Load(
        RewardedInterstitialID, CreateAdRequest(),
        [this](std::shared_ptr<gads::RewardedInterstitialAd> ad, const gads::AdError* error) {
            if (error) {
                // The text is taken out now, since the queued work runs later, when the error
                // behind the pointer may no longer exist.
                std::string text = error->ToString();
                OnMain("first", "rewarded_interstitial", "failed",
                       [text] { Debug::Log("Rewarded Interstitial ad load failed with error: " + text); });
                return;
            }
            OnMain("first", "rewarded_interstitial", "loaded", [this, ad] {
                // Stored on the main loop, where the show methods read it, so the pointer does not
                // change in the middle of a decision.
                rewardedInterstitialAd = ad;
                Debug::Log("Rewarded Interstitial ad loaded.");
                // Subscribed before the ad can be shown: its events come only after a show.
                ad->OnAdFullScreenContentOpened = [this] {
                    OnMain("first", "rewarded_interstitial", "presented",
                           [] { Debug::Log("Rewarded Interstitial ad presented."); });
                };
                ad->OnAdFullScreenContentClosed = [this] {
                    OnMain("first", "rewarded_interstitial", "dismissed", [this] {
                        Debug::Log("Rewarded Interstitial ad dismissed.");
                        rewardedInterstitialAd = nullptr;
                    });
                };
                ad->OnAdFullScreenContentFailed = [this](gads::AdError e) {
                    OnMain("first", "rewarded_interstitial", "show_failed", [this, e] {
                        Debug::Log("Rewarded Interstitial ad failed to present with error: " + e.GetMessage());
                        rewardedInterstitialAd = nullptr;
                    });
                };
                ad->OnAdPaid = [this](gads::AdValue v) {
                    OnMain("first", "rewarded_interstitial", "paid",
                           [this, v] { PaidLine("Rewarded Interstitial ad received a paid event.", v); });
                };
                ad->OnAdImpressionRecorded = [this] {
                    OnMain("first", "rewarded_interstitial", "impression",
                           [] { Debug::Log("Rewarded Interstitial ad recorded an impression."); });
                };
            });
        });
}

// The reward comes through the callback given to Show and not through an event on the ad. The null
// test covers a direct call; ShowRewardedVideo gets here only after finding the ad loaded.
void AdController::ShowRewardedInterstitialAd() {
    if (!rewardedInterstitialAd) {
        Debug::Log("Rewarded Interstitial ad is not ready yet.");
        return;
    }
    TraceAd("first", "rewarded_interstitial", "show");
    rewardedInterstitialAd->Show([this](gads::Reward r) {
        OnMain("first", "rewarded_interstitial", "reward", [this, r] {
            Debug::Log("Rewarded Interstitial ad Rewarded : " + monetization::DoubleText(r.Amount));
            UserCompletedRewardedVideo();
        });
    });
}

void AdController::RequestAndLoadAppOpenAd() {
    TraceAd("first", "app_open", "request");
    gads::AppOpenAd::Load(AppOpenID, gads::ScreenOrientation::Portrait, CreateAdRequest(),
                          [this](std::shared_ptr<gads::AppOpenAd> ad, const gads::AdError* error) {
                              // The error is copied, because the handler runs after this callback
                              // has returned; the pointer passed on then refers to the copy held
                              // by the queued work.
                              std::optional<gads::AdError> e;
                              if (error) e = *error;
                              OnMain("first", "app_open", error ? "failed" : "loaded",
                                     [this, ad, e] { OnAppOpenAdLoad(ad, e ? &*e : nullptr); });
                          });
}

// A failed load leaves any earlier ad and its expiry untouched. The lifetime counts from the
// moment the loaded ad is handled here, not from the request.
void AdController::OnAppOpenAdLoad(std::shared_ptr<gads::AppOpenAd> ad, const gads::AdError* error) {
    if (error) {
        Debug::Log("App Open ad failed to load with error: " + error->ToString());
        return;
    }
    Debug::Log("App Open ad loaded. Please background the app and return.");
    appOpenAd = std::move(ad);
    appOpenExpireTime = Now() + APPOPEN_TIMEOUT;
}

// The expiry is strict: at exactly appOpenExpireTime the ad no longer counts. The showing flag is
// needed because a return to the foreground while the ad is up would otherwise show it a second
// time.
bool AdController::IsAppOpenAdAvailable() const {
    return !isShowingAppOpenAd && appOpenAd && Now() < appOpenExpireTime;
}

void AdController::OnAppStateChanged(gads::AppState state) {
    Debug::Log(std::string("App State is ") + gads::AppStateName(state));
    // Only the return to the foreground shows an ad, and it does so from the queue, where the flag
    // is tested again in case the controller has gone.
    gads::MobileAdsEventExecutor::ExecuteInUpdate([this, alive = alive_, state] {
        if (*alive && state == gads::AppState::Foreground) ShowAppOpenAd();
    });
}

// Shows the ad at most once: dismissal and a failed show both drop it and reset the flag, so the
// next return to the foreground finds nothing until another ad has been loaded.
void AdController::ShowAppOpenAd() {
    if (!IsAppOpenAdAvailable()) return;
    auto& ad = *appOpenAd;
    ad.OnAdFullScreenContentClosed = [this] {
        OnMain("first", "app_open", "dismissed", [this] {
            Debug::Log("App Open ad dismissed.");
            isShowingAppOpenAd = false;
            if (appOpenAd) appOpenAd->Destroy();
            appOpenAd = nullptr;
        });
    };
    ad.OnAdFullScreenContentFailed = [this](gads::AdError e) {
        OnMain("first", "app_open", "show_failed", [this, e] {
            Debug::Log("App Open ad failed to present with error: " + e.GetMessage());
            isShowingAppOpenAd = false;
            if (appOpenAd) appOpenAd->Destroy();
            appOpenAd = nullptr;
        });
    };
    ad.OnAdFullScreenContentOpened = [this] {
        OnMain("first", "app_open", "presented", [] { Debug::Log("App Open ad opened."); });
    };
    ad.OnAdImpressionRecorded = [this] {
        OnMain("first", "app_open", "impression", [] { Debug::Log("App Open ad recorded an impression."); });
    };
    ad.OnAdPaid = [this](gads::AdValue v) {
        OnMain("first", "app_open", "paid", [this, v] { PaidLine("App Open ad received a paid event.", v); });
    };
    // Raised before Show and not in the opened handler, which acts only at a later drain; a
    // foreground event handled in between would pass IsAppOpenAdAvailable again.
    isShowingAppOpenAd = true;
    TraceAd("first", "app_open", "show");
    ad.Show();
}

// ---- second network ----

void AdController::InitializeRavoAds() {
    if (ravo::Advertisement::isSupported()) DebugLog(Application::platform + " supported by Advertisement");
    // The controller passes itself as the listener, so the outcome comes back through
    // OnInitializationComplete or OnInitializationFailed.
    ravo::Advertisement::Initialize(Ravo_ID, testMode, this);
}

void AdController::LoadNonRewardedRavoAd() {
    TraceAd("second", "video", "request");
    ravo::Advertisement::Load(VIDEO_PLACEMENT, this);
}
void AdController::LoadRavoRewardedAd() {
    TraceAd("second", "rewarded_video", "request");
    ravo::Advertisement::Load(REWARDED_VIDEO_PLACEMENT, this);
}
// There is no check for a loaded video here, and ShowInterstitial does not make one either. A show
// that fails is reported to OnRavoAdsShowFailure, which logs it.
void AdController::ShowNonRewardedRavoAd() {
    TraceAd("second", "video", "show");
    ravo::Advertisement::Show(VIDEO_PLACEMENT, this);
}
// Reached from ShowRewardedVideo only after ReadyRewarded has found this placement loaded.
void AdController::ShowRavoRewardedAd() {
    TraceAd("second", "rewarded_video", "show");
    ravo::Advertisement::Show(REWARDED_VIDEO_PLACEMENT, this);
}

// Both placements are requested as soon as the network is up, because a load needs an initialised
// network. Queuing the work puts both requests on the main loop.
void AdController::OnInitializationComplete() {
    OnMain("second", "sdk", "initialized", [this] {
        DebugLog("Init Success");
        LoadNonRewardedRavoAd();
        LoadRavoRewardedAd();
    });
}

void AdController::OnInitializationFailed(ravo::InitializationError error, const std::string& message) {
    OnMain("second", "sdk", "init_failed",
           [this, error, message] { DebugLog(std::string("Init Failed: [") + ravo::Name(error) + "]: " + message); });
}

void AdController::OnRavoAdsAdLoaded(const std::string& placementId) {
    // The id is captured by value: the parameter is a reference, and the work runs after this call
    // has returned.
    OnMain("second", "placement", "loaded", [this, placementId] { DebugLog("Load Success: " + placementId); });
}

void AdController::OnRavoAdsFailedToLoad(const std::string& placementId, ravo::LoadError error,
                                         const std::string& message) {
    OnMain("second", "placement", "failed", [this, placementId, error, message] {
        DebugLog(std::string("Load Failed: [") + ravo::Name(error) + ":" + placementId + "] " + message);
    });
}

void AdController::OnRavoAdsShowFailure(const std::string& placementId, ravo::ShowError error,
                                        const std::string& message) {
    (void)placementId;
    OnMain("second", "placement", "show_failed", [this, error, message] {
        DebugLog(std::string("OnRavoAdsShowFailure: [") + ravo::Name(error) + "]: " + message);
    });
}

void AdController::OnRavoAdsShowStart(const std::string& placementId) {
    OnMain("second", "placement", "show_start",
           [this, placementId] { DebugLog("OnRavoAdsShowStart: " + placementId); });
}

void AdController::OnRavoAdsShowClick(const std::string& placementId) {
    OnMain("second", "placement", "click", [this, placementId] { DebugLog("OnRavoAdsShowClick: " + placementId); });
}

void AdController::OnRavoAdsShowComplete(const std::string& placementId, ravo::ShowCompletionState state) {
    OnMain("second", "placement", "show_complete", [this, placementId, state] {
        DebugLog(std::string("OnRavoAdsShowComplete: [") + ravo::Name(state) + "]: " + placementId);
        // Both placements report their end here, so the comparison keeps the plain video shown as
        // an interstitial from paying a reward.
        if (placementId == REWARDED_VIDEO_PLACEMENT) UserCompletedRewardedVideo();
    });
}

}  // namespace tb
