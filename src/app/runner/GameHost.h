#pragma once
// Everything a running game needs: the engine with its physics and tweens, the scenes, the store and the
// trace glue. The headless runner, the window runner, the tests and the benchmarks all use it.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/core/DataDir.h"
#include "platform/core/Engine.h"
#include "platform/core/Trace.h"
#include "platform/physics/Physics.h"
#include "platform/tween/Tween.h"

namespace tb {

struct GameOptions {
    std::string scene;    // empty: the first registered scene
    std::string dataDir;  // empty: the user's data folder
    std::string settingsFile;
    std::vector<std::pair<std::string, int>> prefs;
    uint64_t seed = 1;
    int width = 540, height = 960;
    bool inMemoryStore = false;  // tests and benchmarks that need no file
    // Playing a record again: no data folder, no settings file, a store in memory.
    bool sealed = false;
    std::string dailyDate;  // the daily challenge's date (empty: today's UTC date)
};

// The user's data folder: $XDG_DATA_HOME/topbins, else ~/.local/share/topbins.
std::string DefaultDataDir();

// Writes trace lines (JSON Lines) to a file or stdout, stamped with frame and unscaled time.
class TraceWriter {
public:
    ~TraceWriter();
    bool Open(const std::string& target, std::string& error);  // "-" is stdout
    void Write(const std::string& event, const Json& fields);
    // A test can collect lines instead of writing them.
    std::vector<std::string>* capture = nullptr;

private:
    std::FILE* out_ = nullptr;
    bool ownsFile_ = false;
};

class GameHost {
public:
    GameHost();
    ~GameHost();

    // Opens the store and settings, applies --pref values, and loads the first scene. False with `error`.
    bool Start(const GameOptions& options, std::string& error);
    // One frame, then the store's finished saves are taken in (a failed one is kept for the next save).
    // While a daily run is loaded the engine steps 1/60 s at a time, as many steps as the frame's time holds.
    void Frame(float realDt);
    // One fixed step of a daily run (what Frame does for it, and what the verifier calls).
    void DailyStep();
    // The fixed steps of an online duel's half-turn that `realDt` holds.
    void DuelStep(float realDt);
    // Connects the trace: every log line and the game's events go to `writer`.
    void AttachTrace(TraceWriter* writer);
    // After a failed Start: another copy of the game holds the data folder.
    bool dataFolderInUse() const { return folderInUse_; }

    Engine engine;
    PhysicsWorld physics{engine};
    TweenSystem tweens{engine};
    AnimationSystem animation{engine};

private:
    void SubscribeTraceEvents();
    void UnsubscribeTraceEvents();
    TraceWriter* writer_ = nullptr;
    double dailyTime_ = 0;  // the frame time not stepped yet
    double duelTime_ = 0;
    long dailyGeneration_ = -1;
    int logHook_ = 0;
    DataFolderLock folderLock_;
    bool folderInUse_ = false;
};

}  // namespace tb
