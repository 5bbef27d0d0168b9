#pragma once
#include <string>
#include <vector>

#include "app/runner/GameHost.h"
#include "app/runner/Script.h"

namespace tb {

struct HeadlessOptions {
    GameOptions game;
    std::string scriptFile;
    std::string traceTarget;  // empty: no trace
    float dt = 1.f / 60.f;
    double until = 0;
    std::string runRecord;  // with --scene Daily: where the record of the run that ended goes
    // An online duel's shooting half, played turn by turn: "a" or "b", and where its five shots go.
    std::string onlineRole;
    std::string duelRecord;
    std::string duelKeep;  // a file {"turn": t, "shot": {...}}: keep that one shot instead of shooting five
};

// Plays the game with no window at a fixed frame step, driven by the script. Returns the exit status;
// on bad input writes one error line to stderr and returns 2.
int RunHeadless(const HeadlessOptions& options);

// Applies script actions frame by frame (also used by tests on their own host).
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}
    // Feeds the actions due by the end of the coming frame; call before each Frame.
    void BeforeFrame(double frameEndTime);
    bool finished() const { return next_ >= actions_.size() && steps_.empty(); }
    bool quitRequested() const { return quit_; }

private:
    struct Step {
        long frame;
        enum class Kind { Down, Move, Up } kind;
        Vector2 pos;
    };
    void Apply(const ScriptAction& a);
    std::vector<ScriptAction> actions_;
    size_t next_ = 0;
    std::vector<Step> steps_;
    long frame_ = 0;
    bool quit_ = false;
};

}  // namespace tb
