/*
 * Simulates an ad network whose state sits in one shared object: the delivery thread, the
 * configured behaviour, a random generator and a state for each placement id. A placement goes
 * from Loading to Loaded or None, then to Showing, and back to None when the overlay closes.
 * Initialize, Load and Show decide under the mutex and post the answer to the thread, where
 * listeners are called with the mutex released. Update must keep feeding in the time, because the
 * posted delays are measured against it.
 */
#include "platform/ads/RavoAds.h"

#include <map>
#include <mutex>
#include <random>

#include "platform/core/Random.h"

#include "platform/ads/AdOverlay.h"
#include "platform/ads/NetworkThread.h"

namespace tb::ravo {

namespace {
// None also stands for an id that was never loaded, a load that did not fill and a video that has
// been used up.
enum class PlacementState { None, Loading, Loaded, Showing };
struct Network {
    ads::NetworkThread thread;
    std::mutex mutex;
    Behaviour behaviour;
    std::mt19937 rng{2};
    bool initialized = false, initializing = false, test = false;
    std::string gameId;
    std::map<std::string, PlacementState> placements;
};
// Built on first use and then shared by the main loop and the network thread, so fields both sides
// touch are accessed under its mutex.
Network& Net() {
    static Network n;
    return n;
}
}  // namespace

const char* Name(InitializationError e) {
    switch (e) {
        case InitializationError::UNKNOWN: return "UNKNOWN";
        case InitializationError::INTERNAL_ERROR: return "INTERNAL_ERROR";
        case InitializationError::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case InitializationError::AD_BLOCKER_DETECTED: return "AD_BLOCKER_DETECTED";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer; the other
    // overloads end the same way.
    return "UNKNOWN";
}
const char* Name(LoadError e) {
    switch (e) {
        case LoadError::UNKNOWN: return "UNKNOWN";
        case LoadError::INITIALIZE_FAILED: return "INITIALIZE_FAILED";
        case LoadError::INTERNAL_ERROR: return "INTERNAL_ERROR";
        case LoadError::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case LoadError::NO_FILL: return "NO_FILL";
        case LoadError::TIMEOUT: return "TIMEOUT";
    }
    return "UNKNOWN";
}
const char* Name(ShowError e) {
    switch (e) {
        case ShowError::UNKNOWN: return "UNKNOWN";
        case ShowError::NOT_INITIALIZED: return "NOT_INITIALIZED";
        case ShowError::NOT_READY: return "NOT_READY";
        case ShowError::VIDEO_PLAYER_ERROR: return "VIDEO_PLAYER_ERROR";
        case ShowError::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case ShowError::NO_CONNECTION: return "NO_CONNECTION";
        case ShowError::ALREADY_SHOWING: return "ALREADY_SHOWING";
        case ShowError::INTERNAL_ERROR: return "INTERNAL_ERROR";
    }
    return "UNKNOWN";
}
const char* Name(ShowCompletionState s) {
    switch (s) {
        case ShowCompletionState::SKIPPED: return "SKIPPED";
        case ShowCompletionState::COMPLETED: return "COMPLETED";
        case ShowCompletionState::UNKNOWN: return "UNKNOWN";
    }
    return "UNKNOWN";
}

// Reseeding restarts the random sequence, so the same seed followed by the same loads gives the
// same fills.
void Advertisement::Configure(const Behaviour& b) {
    std::lock_guard lock(Net().mutex);
    Net().behaviour = b;
    Net().rng.seed(b.seed);
}

bool Advertisement::isSupported() {
    std::lock_guard lock(Net().mutex);
    return Net().behaviour.supported;
}
bool Advertisement::isInitialized() {
    std::lock_guard lock(Net().mutex);
    return Net().initialized;
}
bool Advertisement::testMode() {
    std::lock_guard lock(Net().mutex);
    return Net().test;
}
const std::string& Advertisement::gameId() { return Net().gameId; }

// A call made while initialization is running or after it has succeeded does nothing, and its
// listener is not called. After a failure both flags are false again, so a new call starts another
// attempt.
void Advertisement::Initialize(const std::string& gameId, bool testMode, IInitializationListener* listener) {
    auto& n = Net();
    double latency;
    bool fails;
    {
        std::lock_guard lock(n.mutex);
        if (n.initialized || n.initializing) return;
        n.initializing = true;
        n.gameId = gameId;
        n.test = testMode;
        latency = n.behaviour.initLatency;
        // The outcome is fixed here, so a Configure during the latency does not change an attempt
        // already under way.
        fails = n.behaviour.initFails || gameId.empty() || !n.behaviour.supported;
    }
    n.thread.Post(latency, [listener, fails, gameId] {
        auto& n = Net();
        {
            // The flags change before the listener is told, and the lock ends with this block, so
            // a listener that calls Load or isInitialized from its callback sees the new state and
            // does not deadlock on the mutex.
            std::lock_guard lock(n.mutex);
            n.initializing = false;
            n.initialized = !fails;
        }
        if (!listener) return;
        if (fails)
            listener->OnInitializationFailed(
                gameId.empty() ? InitializationError::INVALID_ARGUMENT : InitializationError::INTERNAL_ERROR,
                gameId.empty() ? "Game id is empty" : "Initialization failed");
        else listener->OnInitializationComplete();
    });
}

// Whether the ad fills is drawn at the call and not at delivery. Until the answer arrives the
// placement is Loading and cannot be shown.
void Advertisement::Load(const std::string& placementId, ILoadListener* listener) {
    auto& n = Net();
    bool fills, ready;
    double latency;
    {
        std::lock_guard lock(n.mutex);
        ready = n.initialized;
        // A number is drawn even when the network is not ready, so a rejected load also moves the
        // random sequence on by one.
        fills = UnitDouble(n.rng()) < n.behaviour.fillRate;
        latency = n.behaviour.loadLatency;
        if (ready) n.placements[placementId] = PlacementState::Loading;
    }
    // Readiness is the value seen at the call: a load made before initialization finishes fails
    // with no latency, even if initialization completes before the answer is delivered.
    n.thread.Post(ready ? latency : 0, [placementId, listener, fills, ready] {
        auto& n = Net();
        if (!ready) {
            if (listener) listener->OnRavoAdsFailedToLoad(placementId, LoadError::INITIALIZE_FAILED, "Not initialized");
            return;
        }
        {
            // The state is stored before the listener runs, so OnRavoAdsAdLoaded can already find
            // IsLoaded true.
            std::lock_guard lock(n.mutex);
            n.placements[placementId] = fills ? PlacementState::Loaded : PlacementState::None;
        }
        if (!listener) return;
        if (fills) listener->OnRavoAdsAdLoaded(placementId);
        else listener->OnRavoAdsFailedToLoad(placementId, LoadError::NO_FILL, "No fill for placement " + placementId);
    });
}

bool Advertisement::IsLoaded(const std::string& placementId) {
    std::lock_guard lock(Net().mutex);
    auto it = Net().placements.find(placementId);
    return it != Net().placements.end() && it->second == PlacementState::Loaded;
}

// The check and the move to Showing happen under one lock, so of two calls for the same loaded
// placement only the first opens an overlay and the second gets ALREADY_SHOWING. Refusals are also
// posted to the thread, so the listener is never called from inside Show.
void Advertisement::Show(const std::string& placementId, IShowListener* listener) {
    auto& n = Net();
    ShowError error = ShowError::UNKNOWN;
    bool ok = false;
    Behaviour b;
    {
        std::lock_guard lock(n.mutex);
        // Copied so that the overlay can be opened after the lock is released.
        b = n.behaviour;
        auto it = n.placements.find(placementId);
        PlacementState st = it == n.placements.end() ? PlacementState::None : it->second;
        if (!n.initialized) error = ShowError::NOT_INITIALIZED;
        else if (st == PlacementState::Showing) error = ShowError::ALREADY_SHOWING;
        else if (st != PlacementState::Loaded) error = ShowError::NOT_READY;
        else {
            ok = true;
            n.placements[placementId] = PlacementState::Showing;
        }
    }
    if (!ok) {
        // Only three errors can arrive here, so the last branch stands for ALREADY_SHOWING.
        std::string message = error == ShowError::NOT_READY ? "Placement " + placementId + " is not ready"
                              : error == ShowError::NOT_INITIALIZED
                                  ? "Advertisement is not initialized"
                                  : "Placement " + placementId + " is already showing";
        n.thread.Post(0, [listener, placementId, error, message] {
            if (listener) listener->OnRavoAdsShowFailure(placementId, error, message);
        });
        return;
    }
    ads::AdOverlay* overlay = ads::AdOverlay::Open("Video " + placementId, b.videoSeconds, b.skipAfter);
    // Posted before the close handler is attached, so the start is queued ahead of the completion.
    n.thread.Post(0, [listener, placementId] {
        if (listener) listener->OnRavoAdsShowStart(placementId);
    });
    // The placement is cleared before the completion is posted, so a listener that loads it again
    // from OnRavoAdsShowComplete does not have its new Loading state overwritten.
    overlay->onClose = [listener, placementId](bool skipped) {
        {
            std::lock_guard lock(Net().mutex);
            // A shown video is used up: the placement has to be loaded again.
            Net().placements[placementId] = PlacementState::None;
        }
        Net().thread.Post(0, [listener, placementId, skipped] {
            if (listener)
                listener->OnRavoAdsShowComplete(
                    placementId, skipped ? ShowCompletionState::SKIPPED : ShowCompletionState::COMPLETED);
        });
    };
}

void Advertisement::Update(double now) { Net().thread.Advance(now); }

void Advertisement::Shutdown() {
    auto& n = Net();
    // The thread is joined before the mutex is taken, because a delivery in progress may need that
    // mutex to finish; the other order could deadlock. Behaviour, random generator and test flag
    // keep their values.
    n.thread.Stop();
    std::lock_guard lock(n.mutex);
    n.initialized = n.initializing = false;
    n.placements.clear();
    n.gameId.clear();
}

size_t Advertisement::Pending() { return Net().thread.Pending(); }
bool Advertisement::OnNetworkThread() { return Net().thread.OnThisThread(); }

}  // namespace tb::ravo
