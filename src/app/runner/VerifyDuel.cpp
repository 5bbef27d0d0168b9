/*
 * Replays one half-turn of a duel in a game host and reads the result off the scene's match logic.
 * The shooter's pointer events and the keeper's keys are fed in before each fixed step, until the
 * half is decided or the frame limit is reached. The half-turn and its seed reach the scene
 * through statics, which are set before the host starts.
 */
#include "app/runner/VerifyDuel.h"

#include "app/runner/GameHost.h"
#include "app/runner/Verify.h"
#include "match/daily/DailyRun.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "match/shot/Kick.h"
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"

namespace tb {

DuelVerdict PlayDuelHalf(const DuelHalf& h) {
    DuelVerdict out;
    GameOptions o;
    o.scene = "DuelScene";
    o.sealed = true;
    o.seed = h.seed;
    o.width = h.shot.width;
    o.height = h.shot.height;
    // Cleans up on every return path, after the host is destroyed. Its own address is the key
    // under which the strike listener is added, so Remove must be given the same pointer and name;
    // the listener refers to locals of this call and must not outlive it.
    struct Restore {
        ~Restore() {
            SimpleMatchLogic::onlineHalfTurn = -1;
            Kick::EventShoot.Remove(this, "verify-duel");
            Input::Reset();
        }
    } restore;
    SimpleMatchLogic::onlineHalfTurn = h.turn;
    SimpleMatchLogic::onlineSeed = h.seed;
    long frame = 0;
    Kick::EventShoot.Add(&restore, "verify-duel", [&] {
        // Only the first strike counts. Steps are numbered from 1, which leaves 0 free to mean not
        // struck.
        if (!out.strikeFrame) out.strikeFrame = frame;
    });
    Input::Reset();
    GameHost host;
    std::string error;
    if (!host.Start(o, error)) {
        out.line = "refused: the game cannot start: " + error;
        return out;
    }
    Application::ResetQuit();
    SimpleMatchLogic* logic = host.engine.FindObjectOfType<SimpleMatchLogic>();
    if (!logic) {
        out.line = "refused: the duel scene has no half-turn";
        return out;
    }
    size_t next = 0;
    int held = 0;
    // Each step takes in the events handed to the game before it, as the play did.
    for (frame = 1; frame <= kDuelMaxFrames && !logic->halfDecided(); ++frame) {
        HandRecordedPointer(h.shot.events, frame, next);
        // Read before the step runs: a strike during step 40 is first seen here at step 41, so the
        // keeper's keys up to step 40 have no effect.
        const int want = out.strikeFrame ? h.keep.DirAt(frame) : 0;
        HoldKeeperWay(held, want);
        held = want;
        host.engine.Frame(DailyRun::kStep);
    }
    if (!out.strikeFrame) {
        out.line = "refused: the shot is never struck within " + std::to_string(kDuelMaxFrames) + " frames";
        return out;
    }
    if (!logic->halfDecided()) {
        out.line = "refused: the shot is not judged within " + std::to_string(kDuelMaxFrames) + " frames";
        return out;
    }
    out.accepted = true;
    // The loop counts up before it tests again: a shot judged in step 90 leaves `frame` at 91. One
    // judged in the very last step is still accepted.
    out.decidedFrame = frame - 1;
    out.goal = logic->halfGoal();
    out.area = logic->halfArea();
    out.line = std::string(out.goal ? "goal" : "no goal") + " area " + AreaName(out.area);
    return out;
}

DuelVerdict VerifyDuelText(const std::string& text) {
    DuelHalf h;
    std::string reason;
    if (!DuelHalf::Parse(text, h, reason)) {
        DuelVerdict out;
        out.line = "refused: " + reason;
        return out;
    }
    return PlayDuelHalf(h);
}

// The exit code tells whether the shot was judged, not whether it went in: "no goal" also gives 0.
int RunVerifyDuel(const std::string& file) {
    std::string text, refusal;
    if (!ReadBoundedRecord(file, kDuelHalfMaxBytes, "half-turn", text, refusal)) return PrintVerdict(refusal, false);
    // The one line on stdout is the answer; the game's own log lines stay out of it.
    Debug::SetEcho(false, false);
    const DuelVerdict v = VerifyDuelText(text);
    return PrintVerdict(v.line, v.accepted);
}

}  // namespace tb
