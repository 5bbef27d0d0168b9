/*
 * Simulates an ad network whose latency, fill rate, rewards and failures come from one configured
 * Behaviour. A load decides at once whether it fills, then posts the result to the network thread
 * with the configured delay. Showing a full-screen ad opens an AdOverlay directly and posts the
 * ad's events to the same thread. Handlers that need the main loop can pass work to
 * MobileAdsEventExecutor, whose queue is run by whoever calls Drain. MobileAds::Update must be
 * called with the current time to advance the network's clock.
 */
#include "platform/ads/MobileAds.h"

#include <random>

#include "platform/core/Random.h"

#include "platform/ads/AdOverlay.h"
#include "platform/ads/NetworkThread.h"

namespace tb::gads {

namespace {
// State shared by the ads of this network, created on first use. The generator starts from seed 1
// until Configure gives it another.
struct Network {
    ads::NetworkThread thread;
    std::mutex mutex;
    Behaviour behaviour;
    std::mt19937 rng{1};
    bool pauseOnBackground = false;
    RequestConfiguration config;
};
Network& Net() {
    static Network n;
    return n;
}

// Decided on the main loop, in call order, so a seed gives the same fills.
bool Fills() {
    auto& n = Net();
    std::lock_guard lock(n.mutex);
    // One number is drawn per load whatever the rate, so changing fillRate alone does not shift
    // the draws of later loads.
    return UnitDouble(n.rng()) < n.behaviour.fillRate;
}
double LoadLatency() {
    std::lock_guard lock(Net().mutex);
    return Net().behaviour.loadLatency;
}
AdError NoFill() { return {3, "sim.ads", "No fill."}; }

struct ExecutorQueue {
    std::mutex mutex;
    std::vector<std::function<void()>> actions;
};
ExecutorQueue& Executor() {
    static ExecutorQueue q;
    return q;
}
}  // namespace

const char* AppStateName(AppState s) { return s == AppState::Background ? "Background" : "Foreground"; }

std::string AdError::ToString() const {
    return "Code: " + std::to_string(code) + ", Message: " + message + ", Domain: " + domain;
}

// ---- network ----

void MobileAds::Configure(const Behaviour& b) {
    auto& n = Net();
    std::lock_guard lock(n.mutex);
    n.behaviour = b;
    // Reseeding restarts the sequence: the same seed and the same order of loads give the same
    // fills again.
    n.rng.seed(b.seed);
}
const Behaviour& MobileAds::behaviour() { return Net().behaviour; }

void MobileAds::Initialize(std::function<void(InitializationStatus)> onComplete) {
    double latency;
    {
        // The value is copied in a scope of its own, so the lock is free again before anything is
        // posted.
        std::lock_guard lock(Net().mutex);
        latency = Net().behaviour.initLatency;
    }
    Net().thread.Post(latency, [onComplete] {
        if (onComplete) onComplete(InitializationStatus{});
    });
}

void MobileAds::SetiOSAppPauseOnBackground(bool pause) { Net().pauseOnBackground = pause; }
bool MobileAds::iOSAppPauseOnBackground() { return Net().pauseOnBackground; }
void MobileAds::SetRequestConfiguration(const RequestConfiguration& c) { Net().config = c; }
RequestConfiguration MobileAds::GetRequestConfiguration() { return Net().config; }
void MobileAds::Update(double now) { Net().thread.Advance(now); }
void MobileAds::Shutdown() { Net().thread.Stop(); }
size_t MobileAds::Pending() { return Net().thread.Pending(); }
bool MobileAds::OnNetworkThread() { return Net().thread.OnThisThread(); }

void MobileAdsEventExecutor::ExecuteInUpdate(std::function<void()> action) {
    auto& q = Executor();
    std::lock_guard lock(q.mutex);
    q.actions.push_back(std::move(action));
}
void MobileAdsEventExecutor::Drain() {
    std::vector<std::function<void()>> run;
    {
        auto& q = Executor();
        std::lock_guard lock(q.mutex);
        // The actions are taken out under the lock and run without it. An action may therefore
        // call ExecuteInUpdate, which would otherwise deadlock on this mutex, and what it adds
        // waits for the next Drain.
        run.swap(q.actions);
    }
    for (auto& a : run) a();
}
void MobileAdsEventExecutor::Clear() {
    auto& q = Executor();
    std::lock_guard lock(q.mutex);
    q.actions.clear();
}

// ---- full-screen formats ----

namespace {
// Posts an event of an ad. Whether the ad is destroyed is asked when the event comes due, not when
// it is posted, so events still on their way are dropped after a destroy. The captured pointer
// keeps the object alive until then.
template <class Ad>
void Deliver(const std::shared_ptr<Ad>& ad, std::function<void()> fn, double delay = 0) {
    Net().thread.Post(delay, [ad, fn = std::move(fn)] {
        if (!ad->destroyed()) fn();
    });
}
}  // namespace

// `keep` is the ad itself, held by the posted events and the overlay's callbacks, so the caller
// may let go of it while it is on screen. Refusals are reported through the failure event, not to
// the caller.
void FullScreenAd::ShowFullScreen(std::shared_ptr<FullScreenAd> keep, const std::string& caption, bool rewarded,
                                  std::function<void(Reward)> onReward) {
    if (keep->destroyed_ || !keep->loaded_ || keep->shown_) {
        AdError e{1, "sim.ads", keep->shown_ ? "The ad has already been shown." : "The ad is not ready."};
        // For a destroyed ad Deliver drops this event too, so that case ends silently.
        Deliver(keep, [keep, e] {
            if (keep->OnAdFullScreenContentFailed) keep->OnAdFullScreenContentFailed(e);
        });
        return;
    }
    Behaviour b;
    {
        std::lock_guard lock(Net().mutex);
        b = Net().behaviour;
    }
    // Checked before shown_ is set, so an ad that failed this way is still loaded and can be tried
    // again.
    if (b.failToShow) {
        AdError e{2, "sim.ads", "The ad failed to show."};
        Deliver(keep, [keep, e] {
            if (keep->OnAdFullScreenContentFailed) keep->OnAdFullScreenContentFailed(e);
        });
        return;
    }
    // Uses the ad up. LoadThroughEvents sets loaded_ but leaves this flag alone, so loading the
    // same object again does not make it showable.
    keep->shown_ = true;
    // Unrewarded ads pass 0 and can be closed at once; -1 means no skip button. With a
    // rewardSeconds of 0 a rewarded ad has no count-down either, and so gives no reward.
    ads::AdOverlay* overlay = ads::AdOverlay::Open(caption, rewarded ? b.rewardSeconds : 0, -1);
    Deliver(keep, [keep] {
        if (keep->OnAdFullScreenContentOpened) keep->OnAdFullScreenContentOpened();
    });
    Deliver(keep, [keep] {
        if (keep->OnAdImpressionRecorded) keep->OnAdImpressionRecorded();
    });
    AdValue value{"USD", b.paidMicros, 1};
    Deliver(keep, [keep, value] {
        if (keep->OnAdPaid) keep->OnAdPaid(value);
    });
    if (rewarded) {
        Reward r{"Reward", b.rewardAmount};
        // The reward hangs on the end of the count-down, not on closing. The close button appears
        // only then, so the reward is posted before the closed event.
        overlay->onCountdownDone = [keep, r, onReward] {
            Deliver(keep, [r, onReward] {
                if (onReward) onReward(r);
            });
        };
    }
    overlay->onClose = [keep](bool) {
        Deliver(keep, [keep] {
            if (keep->OnAdFullScreenContentClosed) keep->OnAdFullScreenContentClosed();
        });
    };
}

template <class Ad>
void FullScreenAd::LoadThroughEvents(const std::shared_ptr<Ad>& self) {
    // Drawn here and not in the posted function, which runs later on another thread and would make
    // the order of draws depend on timing.
    bool fills = Fills();
    Deliver(
        self,
        [self, fills] {
            if (fills) {
                // Set before the event, so a handler that calls Show straight away finds the ad
                // ready.
                self->loaded_ = true;
                if (self->OnAdLoaded) self->OnAdLoaded();
            } else if (self->OnAdFailedToLoad) {
                self->OnAdFailedToLoad(NoFill());
            }
        },
        LoadLatency());
}

// Hands the ad over only when the load fills. Until then the caller has no object to destroy, so
// this posts directly and needs no check for it.
template <class Ad>
void FullScreenAd::LoadThroughCallback(const std::shared_ptr<Ad>& ad, typename Ad::LoadCallback callback) {
    bool fills = Fills();
    Net().thread.Post(LoadLatency(), [ad, fills, callback] {
        if (!callback) return;
        if (fills) {
            ad->loaded_ = true;
            callback(ad, nullptr);
        } else {
            // The error lives on this stack frame: the callback must copy what it wants to keep.
            AdError e = NoFill();
            callback(nullptr, &e);
        }
    });
}

void InterstitialAd::LoadAd(const AdRequest&) { LoadThroughEvents(shared_from_this()); }

void InterstitialAd::Show() { ShowFullScreen(shared_from_this(), "Interstitial", false, nullptr); }

void RewardedAd::LoadAd(const AdRequest&) { LoadThroughEvents(shared_from_this()); }

void RewardedAd::Show() {
    auto self = shared_from_this();
    // The handler is looked up when the reward arrives, so one assigned after Show still gets it.
    ShowFullScreen(self, "Rewarded", true, [self](Reward r) {
        if (self->OnUserEarnedReward) self->OnUserEarnedReward(r);
    });
}

void RewardedInterstitialAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback callback) {
    auto ad = std::make_shared<RewardedInterstitialAd>();
    ad->adUnitId_ = adUnitId;
    LoadThroughCallback(ad, std::move(callback));
}

void RewardedInterstitialAd::Show(std::function<void(Reward)> onReward) {
    ShowFullScreen(shared_from_this(), "Rewarded Interstitial", true, std::move(onReward));
}

void AppOpenAd::Load(const std::string& adUnitId, ScreenOrientation, const AdRequest&, LoadCallback callback) {
    auto ad = std::make_shared<AppOpenAd>();
    ad->adUnitId_ = adUnitId;
    LoadThroughCallback(ad, std::move(callback));
}

void AppOpenAd::Show() { ShowFullScreen(shared_from_this(), "App Open", false, nullptr); }

// ---- banner ----

namespace {
// Keeps a banner's strip in step with the banner; goes when the banner is destroyed or released.
class BannerStripHolder : public Component {
public:
    // Weak, because a shared pointer here would keep a released banner alive and its strip on
    // screen.
    std::weak_ptr<BannerView> banner;
    GameObject* strip = nullptr;
    void Update() override {
        auto b = banner.lock();
        if (!b || b->destroyed()) {
            Engine::Current().Destroy(gameObject());
            return;
        }
        // Asked anew at each Update, because loading finishes on the network thread while scene
        // objects belong to the main loop.
        if (strip) strip->SetActive(b->IsLoaded() && b->visible());
    }
};
}  // namespace

BannerView::BannerView(std::string adUnitId, AdSize, AdPosition position)
    : adUnitId_(std::move(adUnitId)), position_(position) {}

void BannerView::LoadAd(const AdRequest&) {
    // One strip serves the banner however often it is loaded. Without an engine the load and its
    // events still work, and a later load can make the strip.
    if (!stripMade_ && Engine::HasCurrent()) {
        stripMade_ = true;
        GameObject* holder = Engine::Current().CreateObject("AdBannerHolder");
        Engine::Current().DontDestroyOnLoad(holder);
        auto* h = holder->AddComponent<BannerStripHolder>();
        h->banner = weak_from_this();
        h->strip = ads::BannerStrip::Create("Test Banner", position_ == AdPosition::Top);
        h->strip->SetParent(holder, false);
    }
    bool fills = Fills();
    auto self = shared_from_this();
    long long micros;
    {
        std::lock_guard lock(Net().mutex);
        // A tenth of the amount a full-screen ad reports, as a whole number: 25 gives 2. It is
        // fixed when the load starts, so a later Configure does not alter it.
        micros = Net().behaviour.paidMicros / 10;
    }
    Net().thread.Post(LoadLatency(), [self, fills, micros] {
        // Checked on arrival, so a banner destroyed during the latency neither becomes loaded nor
        // raises an event.
        if (self->destroyed_) return;
        if (fills) {
            self->loaded_ = true;
            if (self->OnBannerAdLoaded) self->OnBannerAdLoaded();
            if (self->OnAdPaid) self->OnAdPaid(AdValue{"USD", micros, 1});
        } else if (self->OnBannerAdLoadFailed) {
            self->OnBannerAdLoadFailed(NoFill());
        }
    });
}

}  // namespace tb::gads
