/*
 * Plays the game without a window at a constant step and turns the outcome into an exit status and
 * optional record files. RunHeadless reads the script and opens the trace, starts the host, then
 * loops: ScriptPlayer feeds the coming frame's input and the host runs that frame. Pointer actions
 * become steps stamped with a frame number, while the others act at once. Daily and duel results
 * are read from static members of the match classes, so the duel's settings must be in place
 * before the host starts and are put back at the end.
 */
#include "app/runner/Headless.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/Application.h"
#include "match/daily/DailyRun.h"
#include "match/setpiece/DuelHalf.h"
#include "match/setpiece/DuelOnline.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "match/keeper/ShotReplay.h"
#include "platform/core/JsonInput.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/net/Http.h"
#include "platform/render/Render.h"
#include "platform/render/Ui.h"
#include "platform/render/UiInput.h"
#include "platform/store/Store.h"

namespace tb {

// Counts the frame first, so a step that Apply queues for the current frame goes out in this same
// call. All due actions are applied before any queued step is sent, so a click or key takes effect
// ahead of a pointer-down from an earlier line due in the same frame. The 1e-9 keeps rounding in
// the summed clock from making an action one frame late. With a step of 1/60 s and the clock at 0,
// an action at t = 0.04 goes to the third frame, which ends near 0.05.
void ScriptPlayer::BeforeFrame(double frameEndTime) {
    ++frame_;
    while (next_ < actions_.size() && actions_[next_].t <= frameEndTime + 1e-9) Apply(actions_[next_++]);
    // The list is in the order of queueing, not of frames, because a long swipe may be followed by
    // a short action. So the whole list is scanned, and steps of the same frame keep their
    // queueing order.
    for (auto it = steps_.begin(); it != steps_.end();) {
        if (it->frame > frame_) {
            ++it;
            continue;
        }
        switch (it->kind) {
            case Step::Kind::Down: UiInput::PointerDown(it->pos); break;
            case Step::Kind::Move: UiInput::PointerMove(it->pos); break;
            case Step::Kind::Up: UiInput::PointerUp(it->pos); break;
        }
        it = steps_.erase(it);
    }
}

void ScriptPlayer::Apply(const ScriptAction& a) {
    using K = ScriptAction::Kind;
    switch (a.kind) {
        case K::PointerDown: steps_.push_back({frame_, Step::Kind::Down, a.a}); break;
        case K::PointerMove: steps_.push_back({frame_, Step::Kind::Move, a.a}); break;
        case K::PointerUp: steps_.push_back({frame_, Step::Kind::Up, a.a}); break;
        // A swipe takes frames + 2 frames in all. From (100, 200) to (100, 500) with frames = 3,
        // the down goes out in frame F, the moves to y = 300, 400 and 500 in F+1 to F+3, and the
        // up in F+4.
        case K::Swipe: {
            steps_.push_back({frame_, Step::Kind::Down, a.a});
            for (int i = 1; i <= a.frames; ++i)
                steps_.push_back(
                    {frame_ + i, Step::Kind::Move, a.a + (a.b - a.a) * (static_cast<float>(i) / a.frames)});
            steps_.push_back({frame_ + a.frames + 1, Step::Kind::Up, a.b});
            break;
        }
        case K::Kick: {
            Camera* cam = Camera::main();
            if (!cam) {
                Debug::LogWarning("script line " + std::to_string(a.line) +
                                  ": kick needs a main camera; none is active");
                break;
            }
            // The aim is projected once, when the action is applied; a camera that moves during
            // the next two frames does not change the stroke. If the aim lands on (270.4, 610.6)
            // and up is 300, the stroke runs from (270, 311) to (270, 611).
            Vector3 s = cam->WorldToScreenPoint(a.aim);
            // Whole pixels, as a real pointer reports them.
            Vector2 end(std::round(s.x), std::round(s.y));
            Vector2 start(end.x, end.y - a.up);
            steps_.push_back({frame_, Step::Kind::Down, start});
            steps_.push_back({frame_ + 1, Step::Kind::Move, end});
            steps_.push_back({frame_ + 2, Step::Kind::Up, end});
            break;
        }
        case K::Click: {
            if (Button* b = FindButton(a.name)) {
                if (UiInput::observer) {
                    // A recorded run keeps only pointer events: the click is a tap on the button's centre.
                    const Vector2 c = CanvasToScreen(Vector2(b->rect.x, b->rect.y));
                    const Vector2 p(std::round(c.x), std::round(c.y));
                    // Down and up are sent at once instead of being queued, so the tap is over
                    // before this frame runs, just as the direct Click is.
                    UiInput::PointerDown(p);
                    UiInput::PointerUp(p);
                } else {
                    b->Click();
                }
            } else
                Debug::LogWarning("script line " + std::to_string(a.line) + ": no active button named " +
                                  QuoteInput(a.name));
            break;
        }
        case K::Key: {
            // The parser admits only Escape, Back, Left and Right, so the last case covers both
            // Escape and Back. A new key name needs a case here as well, or it would act as
            // Escape.
            const KeyCode key = a.name == "Left" ? KeyCode::Left : a.name == "Right" ? KeyCode::Right : KeyCode::Escape;
            if (a.release) Input::KeyUpEvent(key);
            else Input::KeyDownEvent(key);
            break;
        }
        case K::Screen:
            // The cast drops a fraction: a width of 540.9 becomes 540. The parser's lower bound of
            // 1 keeps the result from reaching 0.
            Screen::width = static_cast<int>(a.a.x);
            Screen::height = static_cast<int>(a.a.y);
            break;
        // Only sets the flag. The caller looks at it before its next frame, so the frame being
        // prepared still runs, with any other actions due in it.
        case K::Quit: quit_ = true; break;
        case K::Slider: {
            // Moves the active slider of that name, as dragging its handle would.
            Slider* found = nullptr;
            // There is no break, so among several sliders of the same name the last one found is
            // moved.
            for (auto* s : Engine::Current().FindObjectsOfType<Slider>())
                if (s->gameObject()->name == a.name) found = s;
            if (found) found->SetValue(a.value);
            else
                Debug::LogWarning("script line " + std::to_string(a.line) + ": no active slider named " +
                                  QuoteInput(a.name));
            break;
        }
        case K::Replay:
            if (!ShotReplay::share || !ShotReplay::share->ReplayLastShot())
                Debug::LogWarning("script line " + std::to_string(a.line) + ": no shot to replay");
            break;
    }
}

// Status 2 means input or options that could not be used, or a failed start; 1 means that the data
// folder is in use or that a requested result is missing or could not be written. The script is
// read before the host exists, so a bad one ends the run before any store is opened.
int RunHeadless(const HeadlessOptions& o) {
    std::vector<ScriptAction> actions;
    std::string error;
    if (!o.scriptFile.empty() && !LoadScript(o.scriptFile, actions, error)) {
        std::fprintf(stderr, "topbins: %s\n", error.c_str());
        return 2;
    }
    // Declared before the host and so destroyed after it, since the host keeps a pointer to the
    // writer once it is attached.
    TraceWriter writer;
    if (!o.traceTarget.empty() && !writer.Open(o.traceTarget, error)) {
        std::fprintf(stderr, "topbins: %s\n", error.c_str());
        return 2;
    }
    GameHost host;
    // Attached before Start so that the loading of the first scene is traced too.
    if (!o.traceTarget.empty()) host.AttachTrace(&writer);
    const bool duelShots = !o.onlineRole.empty();
    // The default step is the float 1/60, which is about 0.87e-9 away from the double 1/60 and so
    // just within the tolerance of 1e-9. A tighter tolerance would refuse the default.
    if (duelShots) {
        // Each half-turn is played and recorded on the fixed step the verifier plays it on.
        if (std::fabs(o.dt - 1.0 / 60.0) > 1e-9 || o.game.scene != "DuelScene") {
            std::fprintf(stderr, "topbins: --online-role needs --scene DuelScene and the step of 1/60 s\n");
            return 2;
        }
        int turn = 0;
        if (!o.duelKeep.empty()) {
            std::ifstream in(o.duelKeep, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            nlohmann::json j;
            JsonInput reader;
            std::string reason;
            // The order of the conditions matters: each key is looked up only after contains has
            // found it. ParseDuelShot comes last and writes straight into the recording's shot, so
            // the turn has already been checked by then.
            if (!reader.Parse(ss.str(), j) || !j.is_object() || !j.contains("turn") ||
                !IsIntegerIn(j["turn"], 0, kDuelTurns - 1) || !j.contains("shot") ||
                !ParseDuelShot(j["shot"], DuelKeepRecording::shot, reason)) {
                std::fprintf(stderr, "topbins: %s must be {\"turn\": 0..4, \"shot\": {...}} %s\n",
                             o.duelKeep.c_str(), reason.c_str());
                return 2;
            }
            turn = j["turn"].get<int>();
            DuelKeepRecording::active = true;
            DuelKeepRecording::complete = false;
        } else {
            DuelShotsRecording::active = true;
            DuelShotsRecording::complete = false;
            DuelShotsRecording::shots.clear();
        }
        // Set before Start, because Start loads the duel scene.
        SimpleMatchLogic::onlineHalfTurn = turn;
        SimpleMatchLogic::onlineSeed = o.game.seed;
    }
    if (!host.Start(o.game, error)) {
        std::fprintf(stderr, "topbins: %s\n", error.c_str());
        return host.dataFolderInUse() ? 1 : 2;
    }
    ScriptPlayer player(std::move(actions));
    double until = o.until;
    // Without a script and without an end time the run lasts 10 simulated seconds, about 600
    // frames at the default step. With a script and no end time it stops once the last action and
    // its queued steps are done.
    if (o.scriptFile.empty() && until <= 0) until = 10;
    auto wallStart = std::chrono::steady_clock::now();
    const double dt = o.dt;
    // Clears a quit request left standing from before, which would otherwise end the loop before
    // its first frame.
    Application::ResetQuit();
    while (!player.quitRequested() && !Application::quitRequested()) {
        // Both conditions must hold: a script that runs past the end time is still played out, and
        // one that finishes early leaves the game running until then.
        if (player.finished() && Time::unscaledTime + 1e-9 >= until) break;
        // The online duel's request is answered before the next step, however long the service takes: the
        // run's steps and its trace do not depend on the network's speed.
        for (auto w = DuelOnline::Awaiting(); w && !w->isDone(); w = DuelOnline::Awaiting()) {
            WebRequest::Poll();
            if (!w->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The player is given the time at which the coming frame ends, so an action falls in the
        // frame whose span contains it.
        player.BeforeFrame(Time::unscaledTime + dt);
        host.Frame(static_cast<float>(dt));
    }
    PlayerPrefs::Save();
    // No further frame will take in finished saves, so the store is flushed here before the
    // results are written.
    PlayerPrefs::Store().Flush();
    int status = 0;
    if (!o.runRecord.empty()) {
        const DailyRecord& rec = DailyRun::lastCompleted();
        // The file is opened only when there is a run to write, so an earlier record at that path
        // is not truncated for nothing.
        std::FILE* f = rec.frames > 0 ? std::fopen(o.runRecord.c_str(), "wb") : nullptr;
        if (rec.frames <= 0) {
            std::fprintf(stderr, "topbins: no daily run ended; %s not written\n", o.runRecord.c_str());
            status = 1;
        } else if (!f) {
            std::fprintf(stderr, "topbins: run record %s cannot be written\n", o.runRecord.c_str());
            status = 1;
        } else {
            const std::string text = rec.ToJson() + "\n";
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    if (duelShots) {
        const bool keeping = DuelKeepRecording::active;
        const bool complete = keeping ? DuelKeepRecording::complete : DuelShotsRecording::complete;
        // The duel's step as the game sends it, without the secret.
        std::FILE* f = complete && !o.duelRecord.empty()
                           ? std::fopen(o.duelRecord.c_str(), "wb")
                           : nullptr;
        if (!complete) {
            std::fprintf(stderr, keeping ? "topbins: the shot to keep was not decided\n"
                                         : "topbins: the five shots were not all played\n");
            status = 1;
        } else if (!o.duelRecord.empty() && !f) {
            std::fprintf(stderr, "topbins: duel record %s cannot be written\n", o.duelRecord.c_str());
            status = 1;
        } else if (f) {
            // The ordered type writes the keys in the order they are added here; the plain one
            // would sort them.
            nlohmann::ordered_json step;
            step["role"] = o.onlineRole;
            if (keeping) {
                step["kind"] = "keep";
                step["index"] = SimpleMatchLogic::onlineHalfTurn;
                step["keep"] = DuelKeepJson(DuelKeepRecording::keep);
            } else {
                step["kind"] = "shots";
                step["shots"] = nlohmann::ordered_json::array();
                for (const DuelShot& s : DuelShotsRecording::shots) step["shots"].push_back(DuelShotJson(s));
            }
            const std::string text = step.dump() + "\n";
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        // These statics outlive the host, so they are reset for a later game in the same process.
        // This comes after the record is written, which still reads the shots and the half-turn.
        DuelShotsRecording::Stop();
        DuelShotsRecording::active = false;
        DuelKeepRecording::active = false;
        SimpleMatchLogic::onlineHalfTurn = -1;
    }
    // Measured from just before the loop, so it leaves out the start of the host but includes the
    // final save and the record files.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!o.traceTarget.empty())
        writer.Write("end", {{"frames", Time::frameCount},
                             {"sim_time", std::round(Time::unscaledTime * 1e6) / 1e6},
                             {"wall_time", std::round(wall * 1e3) / 1e3}});
    return status;
}

}  // namespace tb
