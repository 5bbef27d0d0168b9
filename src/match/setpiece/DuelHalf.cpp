/*
 * Turns a duel's half-turn into JSON and back, and records or replays the input behind it by step
 * number. Reading goes from the envelope through seed and turn to the shot and the keep; each
 * parser fills a local value and moves it to the output only at the end, so a refused input leaves
 * the output as it was. The recorders share static state: BeginShot installs a pointer observer
 * that stays until Stop, while BeforeStep has to run ahead of the engine step whose input it hands
 * over.
 */
#include "match/setpiece/DuelHalf.h"

#include <algorithm>

#include "platform/core/JsonInput.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/UiInput.h"

namespace tb {

namespace {
const char* PointerName(DailyPointer::Kind k) {
    switch (k) {
        case DailyPointer::Kind::Down: return "down";
        case DailyPointer::Kind::Move: return "move";
        case DailyPointer::Kind::Up: return "up";
    }
    // Reached only by a value outside the enum, which the cast from int in BeginShot's observer
    // can produce.
    return "down";
}
const char* DirName(int dir) { return dir < 0 ? "left" : dir > 0 ? "right" : "none"; }
}  // namespace

// Needs the keys in ascending frame order, as ParseDuelKeep enforces, because the search stops at
// the first later key. With left at 10 and none at 25, frame 9 gives 0, frame 24 gives -1 and
// frame 25 gives 0. Of two keys on one frame the later entry wins.
int DuelKeep::DirAt(long frame) const {
    int dir = 0;
    for (const DuelKey& k : keys) {
        if (k.frame > frame) break;
        dir = k.dir;
    }
    return dir;
}

nlohmann::ordered_json DuelShotJson(const DuelShot& shot) {
    nlohmann::ordered_json evs = nlohmann::ordered_json::array();
    // Coordinates as the doubles of the floats the game saw: they read back to the same floats.
    for (const DailyPointer& e : shot.events)
        evs.push_back({e.frame, PointerName(e.kind), static_cast<double>(e.pos.x), static_cast<double>(e.pos.y)});
    nlohmann::ordered_json j;
    j["events"] = std::move(evs);
    j["size"] = {shot.width, shot.height};
    return j;
}

nlohmann::ordered_json DuelKeepJson(const DuelKeep& keep) {
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (const DuelKey& k : keep.keys) keys.push_back({k.frame, DirName(k.dir)});
    nlohmann::ordered_json j;
    j["keys"] = std::move(keys);
    return j;
}

bool ParseDuelShot(const nlohmann::json& j, DuelShot& out, std::string& reason) {
    auto refuse = [&](const std::string& why) {
        reason = OneLine(why);
        return false;
    };
    // The members must be known to exist before the lookups below: indexing a const JSON object
    // with a missing key is undefined.
    if (!j.is_object() || !j.contains("events") || !j.contains("size"))
        return refuse("malformed shot: needs \"events\" and \"size\"");
    const auto& size = j["size"];
    if (!size.is_array() || size.size() != 2 || !IsIntegerIn(size[0], kDailyMinSize, kDailyMaxSize) ||
        !IsIntegerIn(size[1], kDailyMinSize, kDailyMaxSize))
        return refuse("shot size must be [W, H] in pixels, each from 240 to 4096");
    DuelShot s;
    s.width = size[0].get<int>();
    s.height = size[1].get<int>();
    const auto& events = j["events"];
    if (!events.is_array()) return refuse("malformed shot: \"events\" is not an array");
    if (events.size() > kDuelMaxEvents)
        return refuse("shot of " + std::to_string(events.size()) + " events, more than " +
                      std::to_string(kDuelMaxEvents));
    if (!ParsePointerEvents(events,
                            {"shot event", "malformed ", ": ", "half-turn's", kDuelMaxFrames, s.width, s.height},
                            s.events, reason))
        return false;
    out = std::move(s);
    return true;
}

bool ParseDuelKeep(const nlohmann::json& j, DuelKeep& out, std::string& reason) {
    auto refuse = [&](const std::string& why) {
        reason = OneLine(why);
        return false;
    };
    if (!j.is_object() || !j.contains("keys") || !j["keys"].is_array())
        return refuse("malformed keep: needs \"keys\", an array");
    const auto& keys = j["keys"];
    if (keys.size() > kDuelMaxKeys)
        return refuse("keep of " + std::to_string(keys.size()) + " keys, more than " + std::to_string(kDuelMaxKeys));
    DuelKeep k;
    // The lower bound for the next key's frame. Frames may repeat but not go back: 5, 5, 9 passes,
    // while 5, 4 is refused, as is a first frame of 0.
    long last = 1;
    size_t n = 0;
    for (const auto& e : keys) {
        const std::string at = "key " + std::to_string(++n);
        if (!e.is_array() || e.size() != 2 || !e[0].is_number_integer() || !e[1].is_string())
            return refuse("malformed " + at + ": must be [frame, \"left\"|\"right\"|\"none\"]");
        if (!IsIntegerIn(e[0], last, kDuelMaxFrames))
            return refuse(at + ": frame " + e[0].dump() + " out of order or outside the half-turn's " +
                          std::to_string(kDuelMaxFrames) + " frames");
        DuelKey key;
        key.frame = e[0].get<long>();
        last = key.frame;
        const std::string dir = e[1].get<std::string>();
        if (dir == "left") key.dir = -1;
        else if (dir == "right") key.dir = 1;
        else if (dir == "none") key.dir = 0;
        else return refuse(at + ": unknown key " + QuoteInput(dir));
        k.keys.push_back(key);
    }
    out = std::move(k);
    return true;
}

void DuelShotsRecording::BeginShot(int turn, int width, int height) {
    frame = 0;
    waited = 0;
    // Makes the new shot land at index `turn`. With four shots stored and turn 2, the last two are
    // dropped and the new one becomes shots[2]; if earlier turns are absent, default shots fill
    // the gap.
    shots.resize(static_cast<size_t>(turn));
    shots.push_back(DuelShot{width, height, {}});
    // An event handed to the game now is taken in by the coming step. Moves of a pointer that is not down
    // before the first press change nothing in the match and are not kept.
    UiInput::observer = [](int kind, const Vector2& p) {
        if (!active || complete || shots.empty()) return;
        DuelShot& shot = shots.back();
        const auto k = static_cast<DailyPointer::Kind>(kind);
        if (shot.events.empty()) {
            if (k != DailyPointer::Kind::Down) return;
            // Fixed once, at the first press. A press at frame 299 belongs to step 300, so waited
            // becomes 180 and the press is recorded at step 120; a press at frame 49 gives 0 and
            // stays at step 50.
            waited = std::max(0L, frame + 1 - kLatestStart);
        }
        const long step = frame + 1 - waited;
        // Keeps the recorded shot within the step and count limits beyond which ParseDuelShot
        // refuses it.
        if (step > kDuelMaxFrames || shot.events.size() >= kDuelMaxEvents) return;
        shot.events.push_back({step, k, p});
    };
}

void DuelKeepRecording::BeforeStep() {
    if (!active || !playing || complete) return;
    // The number of the step about to run, counted from 1: with base 100 and frameCount still 100,
    // f is 1.
    const long f = Time::frameCount + 1 - base;
    HandEvents(f);
    if (replay) HoldKeys(f);
}

void DuelKeepRecording::HandEvents(long f) {
    // The whole list is scanned at each step, so events sharing a step go out in recorded order
    // and there is no read position to reset between halves.
    for (const DailyPointer& e : shot.events)
        if (e.frame == f) HandPointer(e);
}

void HoldKeeperWay(int from, int to) {
    // An unchanged way sends nothing. On a change the old arrow is let go before the new one is
    // pressed, so going from left to right never holds both.
    if (from == to) return;
    if (from < 0) Input::KeyUpEvent(KeyCode::Left);
    if (from > 0) Input::KeyUpEvent(KeyCode::Right);
    if (to < 0) Input::KeyDownEvent(KeyCode::Left);
    if (to > 0) Input::KeyDownEvent(KeyCode::Right);
}

void DuelKeepRecording::HoldKeys(long f) {
    // A strike of 0 means the ball is not yet struck. With strike 40, step 40 still gives none and
    // step 41 is the first to follow the keys; a key recorded earlier then counts if it is the
    // latest.
    const int want = strike && f > strike ? replayKeep.DirAt(f) : 0;
    HoldKeeperWay(held, want);
    // Has to match the arrow last pressed, since the next change releases keys according to it.
    held = want;
}

void DuelShotsRecording::Stop() { UiInput::observer = nullptr; }

std::string DuelHalf::ToJson() const {
    // The ordered type keeps members in insertion order, so equal halves give the same text.
    nlohmann::ordered_json j;
    j["kind"] = kDuelHalfKind;
    j["version"] = kDuelHalfVersion;
    j["sim"] = sim;
    j["seed"] = seed;
    j["turn"] = turn;
    j["shot"] = DuelShotJson(shot);
    j["keep"] = DuelKeepJson(keep);
    return j.dump();
}

bool DuelHalf::Parse(const std::string& text, DuelHalf& out, std::string& reason) {
    auto refuse = [&](const std::string& why) {
        reason = OneLine(why);
        return false;
    };
    nlohmann::json j;
    DuelHalf h;
    if (!ParseRecordEnvelope(text,
                             {"half-turn",
                              kDuelHalfMaxBytes,
                              kDuelHalfKind,
                              kDuelHalfVersion,
                              {"kind", "version", "sim", "seed", "turn", "shot", "keep"}},
                             j, h.sim, reason))
        return false;
    // A negative number or a fraction is not of the unsigned type and is refused before the
    // conversion; 4294967295 is the largest seed accepted.
    if (!j["seed"].is_number_unsigned() || j["seed"].get<uint64_t>() > 0xffffffffull)
        return refuse("malformed half-turn: \"seed\" is not a 32-bit unsigned integer");
    h.seed = j["seed"].get<uint64_t>();
    if (!IsIntegerIn(j["turn"], 0, kDuelTurns - 1)) return refuse("malformed half-turn: \"turn\" must be 0 to 4");
    h.turn = j["turn"].get<int>();
    if (!ParseDuelShot(j["shot"], h.shot, reason)) return false;
    if (!ParseDuelKeep(j["keep"], h.keep, reason)) return false;
    out = std::move(h);
    return true;
}

}  // namespace tb
