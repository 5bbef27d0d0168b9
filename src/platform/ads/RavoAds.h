#pragma once
// The second ad network: video placements, loaded and shown by id, answered through listener interfaces on
// the network's own thread. Initialisation and loads take time, loads can fail to fill (Configure), and a
// shown video is drawn over the game with a count-down, a close button when it ends and a skip button.
#include <string>

#include <nlohmann/json.hpp>

namespace tb::ravo {

enum class InitializationError { UNKNOWN, INTERNAL_ERROR, INVALID_ARGUMENT, AD_BLOCKER_DETECTED };
enum class LoadError { UNKNOWN, INITIALIZE_FAILED, INTERNAL_ERROR, INVALID_ARGUMENT, NO_FILL, TIMEOUT };
enum class ShowError {
    UNKNOWN,
    NOT_INITIALIZED,
    NOT_READY,
    VIDEO_PLAYER_ERROR,
    INVALID_ARGUMENT,
    NO_CONNECTION,
    ALREADY_SHOWING,
    INTERNAL_ERROR
};
enum class ShowCompletionState { SKIPPED, COMPLETED, UNKNOWN };
const char* Name(InitializationError e);
const char* Name(LoadError e);
const char* Name(ShowError e);
const char* Name(ShowCompletionState s);

class IInitializationListener {
public:
    virtual ~IInitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(InitializationError error, const std::string& message) = 0;
};
class ILoadListener {
public:
    virtual ~ILoadListener() = default;
    virtual void OnRavoAdsAdLoaded(const std::string& placementId) = 0;
    virtual void OnRavoAdsFailedToLoad(const std::string& placementId, LoadError error, const std::string& message) = 0;
};
class IShowListener {
public:
    virtual ~IShowListener() = default;
    virtual void OnRavoAdsShowFailure(const std::string& placementId, ShowError error, const std::string& message) = 0;
    virtual void OnRavoAdsShowStart(const std::string& placementId) = 0;
    virtual void OnRavoAdsShowClick(const std::string& placementId) = 0;
    virtual void OnRavoAdsShowComplete(const std::string& placementId, ShowCompletionState state) = 0;
};

struct Behaviour {
    bool supported = true;  // the running platform is supported
    bool initFails = false;
    double initLatency = 0.5;  // seconds of real time
    double loadLatency = 1.0;
    double fillRate = 1.0;
    double videoSeconds = 5;  // count-down of a shown video
    double skipAfter = 2;     // the skip button appears after this; < 0: never
    unsigned seed = 2;
    static Behaviour FromJson(const nlohmann::json& j);
    // Reads the fields present in `j` into `b` with their types and ranges checked; false with the
    // wrong field in `key` (empty when `j` itself is wrong) and the reason in `why`.
    static bool Read(const nlohmann::json& j, Behaviour& b, std::string& key, std::string& why);
};

class Advertisement {
public:
    static void Configure(const Behaviour& b);
    static bool isSupported();
    static bool isInitialized();
    static void Initialize(const std::string& gameId, bool testMode, IInitializationListener* listener);
    static void Load(const std::string& placementId, ILoadListener* listener);
    // Main loop: draws the video (when loaded) and answers on the network's thread.
    static void Show(const std::string& placementId, IShowListener* listener);
    static bool IsLoaded(const std::string& placementId);
    static bool testMode();
    static const std::string& gameId();
    static void Update(double unscaledTime);
    // Joins the thread; listeners are not called after it returns. Forgets loads and initialisation.
    static void Shutdown();
    static size_t Pending();
    static bool OnNetworkThread();
};

}  // namespace tb::ravo
