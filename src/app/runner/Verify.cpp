/*
 * Replays a daily record in a real game host and accepts it only if the replay finishes on the
 * very frame and with the score the record claims. A file passes a size check, parsing and a seed
 * check before a game is started, and the first check that fails writes the refusal line and ends
 * the work. The replay runs on the static state of DailyRun, so two replays must not run at once.
 * Reading the file, handing over pointer events and printing the verdict are functions of their
 * own, which the duel verifier calls too.
 */
#include "app/runner/Verify.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner/GameHost.h"
#include "match/daily/DailyRun.h"
#include "platform/core/Application.h"
#include "platform/core/JsonInput.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "scenes/DailyData.h"

namespace tb {

VerifyOutcome PlayRecord(const DailyRecord& r) {
    VerifyOutcome out;
    GameOptions o;
    o.scene = "Daily";
    o.sealed = true;
    o.seed = r.seed;
    o.width = r.width;
    o.height = r.height;
    o.dailyDate = r.date;
    // A replay keeps nothing and sends nothing.
    auto keepHook = std::move(DailyRun::onRecorded);
    // A moved-from std::function holds an unspecified value, so the hook is emptied explicitly.
    DailyRun::onRecorded = nullptr;
    // Puts the hook back on every return path. It is declared before the host and so destroyed
    // after it: the replayed game is gone before the hook works again.
    struct Restore {
        std::function<void(const DailyRecord&)>& hook;
        std::function<void(const DailyRecord&)> kept;
        ~Restore() { hook = std::move(kept); }
    } restore{DailyRun::onRecorded, std::move(keepHook)};
    GameHost host;
    std::string error;
    if (!host.Start(o, error)) {
        out.line = "refused: the game cannot start: " + error;
        return out;
    }
    Application::ResetQuit();
    size_t next = 0;
    // Each step takes in the events handed to the game before it, as the play did.
    for (long f = 1; f <= r.frames && DailyRun::stepping; ++f) {
        HandRecordedPointer(r.events, f, next);
        host.DailyStep();
    }
    DailyRun* run = DailyRun::share;
    if (!run || !run->finished()) {
        out.line = "refused: the run does not end within its " + std::to_string(r.frames) + " frames (" +
                   std::to_string(run ? run->kicksJudged() : 0) + " of " + std::to_string(DailyRun::kKicks) +
                   " kicks judged)";
        return out;
    }
    // A run that finishes at frame 480 under a record of 500 frames is refused here, even when the
    // score agrees.
    if (DailyRun::record().frames != r.frames) {
        out.line = "refused: the run ends at frame " + std::to_string(DailyRun::record().frames) + ", the record at " +
                   std::to_string(r.frames);
        return out;
    }
    // Stored before the comparison, so a refused claim still carries the score the replay saw.
    out.score = run->score();
    if (out.score != r.score) {
        out.line = "refused: score " + std::to_string(r.score) + " claimed, " + std::to_string(out.score) + " played";
        return out;
    }
    out.accepted = true;
    out.line = "score " + std::to_string(out.score);
    return out;
}

VerifyOutcome VerifyRecordText(const std::string& text) {
    DailyRecord r;
    std::string reason;
    if (!DailyRecord::Parse(text, r, reason)) {
        VerifyOutcome out;
        out.line = "refused: " + reason;
        return out;
    }
    // Every run of a date plays the date's own random sequence.
    if (r.seed != DailySeedFor(r.date)) {
        VerifyOutcome out;
        out.line = "refused: seed " + std::to_string(r.seed) + " is not the one of " + r.date;
        return out;
    }
    return PlayRecord(r);
}

bool ReadBoundedRecord(const std::string& file, size_t maxBytes, const std::string& what, std::string& text,
                       std::string& refusal) {
    std::error_code ec;
    // The error_code overload reports a missing file through `ec` instead of throwing. A file of
    // exactly `maxBytes` passes.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        refusal = "refused: " + OneLine(file + " cannot be read");
        return false;
    }
    if (size > maxBytes) {
        refusal = "refused: " + what + " of " + std::to_string(size) + " bytes, more than " + std::to_string(maxBytes);
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // A failed open leaves the stream neither good nor at its end. An empty file passes with an
    // empty text, because the insertion of nothing marks `ss` as failed, not `in`.
    if (!in.good() && !in.eof()) {
        refusal = "refused: " + OneLine(file + " cannot be read");
        return false;
    }
    text = ss.str();
    return true;
}

// The caller keeps `next` from step to step, starting at 0, and the events must be in ascending
// frame order. With events at frames 3, 3 and 5, step 3 hands over two and leaves `next` at 2,
// step 4 none, step 5 the third. An event whose frame is already past would hold back all those
// behind it.
void HandRecordedPointer(const std::vector<DailyPointer>& events, long frame, size_t& next) {
    while (next < events.size() && events[next].frame == frame) { HandPointer(events[next++]); }
}

int PrintVerdict(const std::string& line, bool accepted) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return accepted ? 0 : 1;
}

int RunVerify(const std::string& file) {
    std::string text, refusal;
    if (!ReadBoundedRecord(file, kDailyRecordMaxBytes, "record", text, refusal)) return PrintVerdict(refusal, false);
    // The one line on stdout is the answer; the game's own log lines stay out of it.
    Debug::SetEcho(false, false);
    const VerifyOutcome v = VerifyRecordText(text);
    return PrintVerdict(v.line, v.accepted);
}

}  // namespace tb
