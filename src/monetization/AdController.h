#pragma once
// The ad controller: starts the two ad networks, asks the publisher's service whether ads are on, keeps the
// ad formats loaded, decides which network shows an interstitial or a rewarded ad, hands the reward to the
// match, opens the publisher's pages and schedules the reminder notifications. One instance survives every
// scene; a later copy destroys itself when it wakes.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/AdService.h"
#include "platform/ads/MobileAds.h"
#include "platform/ads/RavoAds.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"

namespace tb {

enum class LoadGoogleAds : int32_t { Yes = 0, No = 1 };
enum class LoadRavoAds : int32_t { Yes = 0, No = 1 };
enum class LoadLumoAds : int32_t { Yes = 0, No = 1 };
enum class CrossPromo : int32_t { Yes = 0, No = 1 };
enum class BannerPos : int32_t { Top = 0, Bottom = 1 };
enum class StoreName : int32_t { Zorvik = 0, Teltra = 1, Mavlo = 2, Quenby = 3, Dravix = 4, Olmend = 5, Yastro = 6 };
const char* StoreNameText(StoreName s);

using DebugEvent = Event<std::string>;

class AdController : public Component,
                     public AdService,
                     public ravo::IInitializationListener,
                     public ravo::ILoadListener,
                     public ravo::IShowListener {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static inline AdController* Instance = nullptr;
    std::chrono::system_clock::duration APPOPEN_TIMEOUT = std::chrono::hours(4);
    TimePoint appOpenExpireTime{};
    std::shared_ptr<gads::AppOpenAd> appOpenAd;
    std::shared_ptr<gads::BannerView> bannerView;
    std::shared_ptr<gads::InterstitialAd> interstitialAd;
    std::shared_ptr<gads::RewardedAd> rewardedAd;
    std::shared_ptr<gads::RewardedInterstitialAd> rewardedInterstitialAd;
    bool isShowingAppOpenAd = false;
    bool allowAds = false;
    std::string BannerID = "ca-app-pub-7310951806342518/1283451620";
    std::string InterstitialID = "ca-app-pub-7310951806342518/6344206618";
    std::string RewardedID = "ca-app-pub-7310951806342518/5031124943";
    std::string RewardedInterstitialID = "ca-app-pub-7310951806342518/3718043276";
    std::string AppOpenID = "ca-app-pub-7310951806342518/2404961609";
    std::string Ravo_ID = "4817263";
    std::string VIDEO_PLACEMENT = "Interstitial_Android";
    std::string REWARDED_VIDEO_PLACEMENT = "Rewarded_Android";
    ::tb::StoreName StoreName = ::tb::StoreName::Teltra;
    CrossPromo AllowCP = CrossPromo::Yes;
    LoadGoogleAds useAdmob = LoadGoogleAds::Yes;
    LoadRavoAds useRavo = LoadRavoAds::Yes;
    ::tb::LoadLumoAds useLumoAds = ::tb::LoadLumoAds::Yes;
    BannerPos bannerPos = BannerPos::Bottom;
    bool testMode = true;
    std::vector<std::string> NotificationHeading = {"Your free kick is waiting", "The keeper is getting cocky",
                                                    "A week without a goal?", "Come back to the pitch"};
    std::vector<std::string> NotificationTagline = {
        "Curl one into the top bins today.", "Show him who rules the penalty box.",
        "Your levels and coins are right where you left them.", "New keepers, same old glory. Take your shot."};
    static inline DebugEvent OnDebugLog;

    // The clock of the app-open expiry (tests replace it); the system clock by default.
    static inline std::function<TimePoint()> clock;
    static TimePoint Now();

    AdController();
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

    // Asked for by the game.
    void ShowInterstitialAds() override;
    void ShowInterstitialForPause() override;
    void ShowBannerAds() override;
    void hideBannerAd();
    void ShowRewardedVideo() override;
    // True only when a rewarded ad has loaded (either network) and ads are on: the one ShowRewardedVideo plays.
    bool isRewardedVideoAvailable();
    bool AdsEnabled() const { return allowAds; }
    void UserCompletedRewardedVideo();
    void MoreGames() override;
    void PrivacyPolicy() override;
    void RateUs() override;
    void ShowCP();
    void HideCP();
    void LoadLumoAds();
    void ShowLumoAds();
    void DebugLog(const std::string& msg);
    void NotificationCall(const std::string& Heading, const std::string& TagLine, int Duration);
    void OnGameIDFieldChanged(const std::string& newInput) { Ravo_ID = newInput; }
    void ToggleTestMode(bool isOn) { testMode = isOn; }
    bool RewardedAvailable() override { return isRewardedVideoAvailable(); }

    // First network.
    void HandleInitCompleteAction(gads::InitializationStatus status);
    Routine UpdateClick();
    gads::AdRequest CreateAdRequest();
    void RequestBannerAd();
    void DestroyBannerAd();
    void RequestAndLoadInterstitialAd();
    void DestroyInterstitialAd();
    void RequestAndLoadRewardedAd();
    void RequestAndLoadRewardedInterstitialAd();
    void ShowRewardedInterstitialAd();
    void RequestAndLoadAppOpenAd();
    void OnAppOpenAdLoad(std::shared_ptr<gads::AppOpenAd> ad, const gads::AdError* error);
    bool IsAppOpenAdAvailable() const;
    void ShowAppOpenAd();
    void OnAppStateChanged(gads::AppState state);

    // Second network.
    void InitializeRavoAds();
    void LoadNonRewardedRavoAd();
    void LoadRavoRewardedAd();
    void ShowNonRewardedRavoAd();
    void ShowRavoRewardedAd();
    void OnInitializationComplete() override;
    void OnInitializationFailed(ravo::InitializationError error, const std::string& message) override;
    void OnRavoAdsAdLoaded(const std::string& placementId) override;
    void OnRavoAdsFailedToLoad(const std::string& placementId, ravo::LoadError error,
                               const std::string& message) override;
    void OnRavoAdsShowFailure(const std::string& placementId, ravo::ShowError error,
                              const std::string& message) override;
    void OnRavoAdsShowStart(const std::string& placementId) override;
    void OnRavoAdsShowClick(const std::string& placementId) override;
    void OnRavoAdsShowComplete(const std::string& placementId, ravo::ShowCompletionState state) override;

    // Addresses (settings): the publisher's service, the store's web pages and the publisher pages.
    std::string publisherUrl = "http://127.0.0.1:8080/";
    std::string cpUrl() const { return publisherUrl + "cp/cp_manager.php"; }
    std::string moreGamesUrl(::tb::StoreName s) const;
    std::string privacyUrl(::tb::StoreName s) const;

    // Capped backoff after consecutive load failures of the interstitial and the rewarded ad (seconds).
    static double RetryDelay(int consecutiveFailures);

private:
    // The log lines of a format that is kept loaded (the interstitial and the rewarded ad); a null line is
    // not written. `showFailed` is followed by the error's message.
    struct KeptFormat {
        const char* format;
        const char* loaded;
        const char* loadFailed;
        const char* opening;
        const char* impression;
        const char* showFailed;
        const char* paid;
    };
    void ReadSettings();
    // Which rewarded ad a show would play now: the first one, in decision order, that is loaded.
    enum class RewardedChoice { None, FirstRewarded, SecondRewarded, FirstRewardedInterstitial };
    RewardedChoice ReadyRewarded() const;
    // Subscribes the handlers of a format kept loaded, then loads it: a load failure, a close or a failed show
    // requests it again through `request` (repeated load failures after a growing wait).
    template <class Ad>
    void KeepLoaded(Ad& ad, const KeptFormat& f, int& failures, void (AdController::*request)());
    // The interstitial decision; without `houseAdsLast` it stops after the second network.
    void ShowInterstitial(bool houseAdsLast);
    static void TraceAd(const char* network, const char* format, const char* action);
    // Runs `fn` on the main loop, where every ad event is handled, unless this controller is gone by then.
    void OnMain(const char* network, const char* format, const char* action, std::function<void()> fn);
    void PaidLine(const std::string& text, const gads::AdValue& v);
    Routine RetryLater(double seconds, void (AdController::*request)());
    bool duplicate_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int interstitialFailures_ = 0, rewardedFailures_ = 0;
    nlohmann::json morePages_, privacyPages_;
};

}  // namespace tb
