#pragma once
// The first ad network: banner, interstitial, rewarded, rewarded interstitial and app-open ads, a
// main-thread executor and an application-state notifier. It behaves like the real thing: loads take time
// and sometimes fail to fill (both set by Configure), full-screen ads are drawn over the game with a close
// button, and every event is delivered on the network's own thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Event.h"

namespace tb::gads {

struct AdError {
    int code = 0;
    std::string domain = "sim.ads";
    std::string message;
    std::string GetMessage() const { return message; }
    std::string ToString() const;
};
using LoadAdError = AdError;

struct AdValue {
    std::string CurrencyCode = "USD";
    long long Value = 0;  // micros
    int Precision = 0;
};
struct Reward {
    std::string Type = "Reward";
    double Amount = 1;
};
struct AdRequest {
    std::vector<std::string> Keywords;
};
struct AdSize {
    int width = 320, height = 50;
    static AdSize Banner() { return {}; }
};
enum class AdPosition { Top, Bottom };
enum class ScreenOrientation { Portrait, Landscape };
enum class AppState { Background, Foreground };
const char* AppStateName(AppState s);

enum class TagForChildDirectedTreatment { Unspecified = -1, False = 0, True = 1 };
struct RequestConfiguration {
    TagForChildDirectedTreatment tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
    std::vector<std::string> TestDeviceIds;
};
struct InitializationStatus {
    bool ready = true;
};
// The network's published test ad-unit ids.
struct TestAdUnits {
    static constexpr const char* Banner = "sim-app-pub-3940256099942544/6300978111";
    static constexpr const char* Interstitial = "sim-app-pub-3940256099942544/1033173712";
    static constexpr const char* Rewarded = "sim-app-pub-3940256099942544/5224354917";
    static constexpr const char* RewardedInterstitial = "sim-app-pub-3940256099942544/5354046379";
    static constexpr const char* AppOpen = "sim-app-pub-3940256099942544/3419835294";
    static constexpr const char* EmulatorDevice = "EMULATOR";
};

// How the simulated network behaves. Read from the settings object of the first network.
struct Behaviour {
    double initLatency = 0.3;  // seconds of real time
    double loadLatency = 1.0;
    double fillRate = 1.0;     // share of loads that fill
    bool failToShow = false;   // every show fails
    double rewardSeconds = 5;  // rewarded formats: count-down before the reward and the close button
    double rewardAmount = 1;
    long long paidMicros = 1500;
    unsigned seed = 1;
    static Behaviour FromJson(const nlohmann::json& j);
    // Reads the fields present in `j` into `b` with their types and ranges checked; false with the
    // wrong field in `key` (empty when `j` itself is wrong) and the reason in `why`.
    static bool Read(const nlohmann::json& j, Behaviour& b, std::string& key, std::string& why);
};

class MobileAds {
public:
    static void Configure(const Behaviour& b);
    static const Behaviour& behaviour();
    static void Initialize(std::function<void(InitializationStatus)> onComplete);
    static void SetiOSAppPauseOnBackground(bool pause);
    static bool iOSAppPauseOnBackground();
    static void SetRequestConfiguration(const RequestConfiguration& c);
    static RequestConfiguration GetRequestConfiguration();
    // Main loop, once a frame: feeds the network its clock and keeps the banner strips up to date.
    static void Update(double unscaledTime);
    // Joins the network's thread and forgets everything pending.
    static void Shutdown();
    // Deliveries not yet made (tests).
    static size_t Pending();
    // Whether the calling thread is the network's.
    static bool OnNetworkThread();
};

// Runs actions on the main loop: ExecuteInUpdate queues from any thread, Drain (main loop) runs them.
class MobileAdsEventExecutor {
public:
    static void ExecuteInUpdate(std::function<void()> action);
    static void Drain();
    static void Clear();
};

// Tells the game when the application goes to the background and comes back (fed by the window's focus
// and minimise through the engine's application pause). Raised on the main loop.
class AppStateEventNotifier {
public:
    static inline Event<AppState> AppStateChanged;
    static void Notify(AppState s) { AppStateChanged.Raise(s); }
};

// Common to the full-screen formats.
class FullScreenAd {
public:
    virtual ~FullScreenAd() = default;
    std::function<void()> OnAdFullScreenContentOpened, OnAdFullScreenContentClosed, OnAdImpressionRecorded;
    std::function<void(AdError)> OnAdFullScreenContentFailed;
    std::function<void(AdValue)> OnAdPaid;
    void Destroy() { destroyed_ = true; }
    bool destroyed() const { return destroyed_; }
    const std::string& adUnitId() const { return adUnitId_; }
    // Filled, not shown yet and not destroyed: a show now plays it.
    bool IsLoaded() const { return loaded_ && !shown_ && !destroyed_; }

protected:
    // Main loop: the overlay; events on the network thread.
    static void ShowFullScreen(std::shared_ptr<FullScreenAd> self, const std::string& caption, bool rewarded,
                               std::function<void(Reward)> onReward);
    // Loading as the network does it: whether the ad fills is decided now and delivered after the load
    // latency on the network's thread, through the ad's own events or through a load callback.
    template <class Ad>
    static void LoadThroughEvents(const std::shared_ptr<Ad>& ad);
    template <class Ad>
    static void LoadThroughCallback(const std::shared_ptr<Ad>& ad, typename Ad::LoadCallback callback);
    std::string adUnitId_;
    std::atomic<bool> destroyed_{false};
    std::atomic<bool> loaded_{false};
    std::atomic<bool> shown_{false};
};

class BannerView : public std::enable_shared_from_this<BannerView> {
public:
    BannerView(std::string adUnitId, AdSize size, AdPosition position);
    std::function<void()> OnBannerAdLoaded, OnAdFullScreenContentOpened, OnAdFullScreenContentClosed;
    std::function<void(LoadAdError)> OnBannerAdLoadFailed;
    std::function<void(AdValue)> OnAdPaid;
    // Main loop. The strip is drawn while the banner is loaded, shown and not destroyed.
    void LoadAd(const AdRequest& request);
    void Show() { visible_ = true; }
    void Hide() { visible_ = false; }
    void Destroy() { destroyed_ = true; }
    bool IsLoaded() const { return loaded_; }
    bool visible() const { return visible_; }
    bool destroyed() const { return destroyed_; }
    AdPosition position() const { return position_; }
    const std::string& adUnitId() const { return adUnitId_; }

private:
    std::string adUnitId_;
    AdPosition position_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> visible_{true};
    std::atomic<bool> destroyed_{false};
    bool stripMade_ = false;
};

class InterstitialAd : public FullScreenAd, public std::enable_shared_from_this<InterstitialAd> {
public:
    explicit InterstitialAd(std::string adUnitId) { adUnitId_ = std::move(adUnitId); }
    std::function<void()> OnAdLoaded;
    std::function<void(LoadAdError)> OnAdFailedToLoad;
    void LoadAd(const AdRequest& request);
    bool CanShowAd() const { return IsLoaded(); }
    void Show();
};

class RewardedAd : public FullScreenAd, public std::enable_shared_from_this<RewardedAd> {
public:
    explicit RewardedAd(std::string adUnitId) { adUnitId_ = std::move(adUnitId); }
    std::function<void()> OnAdLoaded;
    std::function<void(LoadAdError)> OnAdFailedToLoad;
    std::function<void(Reward)> OnUserEarnedReward;
    void LoadAd(const AdRequest& request);
    void Show();
};

class RewardedInterstitialAd : public FullScreenAd, public std::enable_shared_from_this<RewardedInterstitialAd> {
public:
    using LoadCallback = std::function<void(std::shared_ptr<RewardedInterstitialAd>, const AdError*)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);
    void Show(std::function<void(Reward)> onReward);
};

class AppOpenAd : public FullScreenAd, public std::enable_shared_from_this<AppOpenAd> {
public:
    using LoadCallback = std::function<void(std::shared_ptr<AppOpenAd>, const AdError*)>;
    static void Load(const std::string& adUnitId, ScreenOrientation orientation, const AdRequest& request,
                     LoadCallback callback);
    void Show();
};

}  // namespace tb::gads
