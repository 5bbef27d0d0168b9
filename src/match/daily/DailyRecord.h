#pragma once
// The record of one daily-challenge run: the date, the simulation version, the seed, the screen size, the
// number of fixed steps, every pointer event with its step, and the score the game saw. The game writes it,
// the verifier reads it back and plays it again.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/Math.h"

namespace tb {

// Bumped whenever the results of a recorded run may change: physics, the daily rules, scoring, the keeper.
inline constexpr const char* kDailySimVersion = "topbins-sim-1";
inline constexpr const char* kDailyRecordKind = "topbins-daily-run";
inline constexpr int kDailyRecordVersion = 1;

// Limits a record must keep before it is played: ten kicks of at most a minute each at 60 steps a second.
inline constexpr size_t kDailyRecordMaxBytes = 256 * 1024;
inline constexpr long kDailyMaxFrames = 60L * 60 * 10;
inline constexpr size_t kDailyMaxEvents = 20000;
inline constexpr int kDailyMinSize = 240, kDailyMaxSize = 4096;

// A UTC calendar date "YYYY-MM-DD" (years 2000 to 2999). False for anything else, 2023-02-29 included.
bool ParseDailyDate(const std::string& text, int& year, int& month, int& day);
bool IsDailyDate(const std::string& text);
// 0 = Monday ... 6 = Sunday, of a valid date.
int DailyWeekday(int year, int month, int day);
// Today's date in UTC.
std::string TodayUtc();

struct DailyPointer {
    long frame = 0;  // the fixed step (from 1) before which the event was handed to the game
    enum class Kind { Down, Move, Up } kind = Kind::Down;
    Vector2 pos{0.f};
};

// Hands a recorded pointer event to the game, routed as the window's pointer is.
void HandPointer(const DailyPointer& e);

// What the readers of the daily run's record and of the duel's half-turn share: the checks and refusal
// texts of the recorded input, which differ only in the words that name what is read.
// The envelope: `text` no larger than `maxBytes`, one JSON object with every key of `keys`, of this kind and
// version, made by this build's simulation. `noun` names it in the refusals ("record", "half-turn").
struct RecordEnvelope {
    const char* noun;
    size_t maxBytes;
    const char* kind;
    int version;
    std::vector<const char*> keys;
};
// False with `reason` (one line) when it is refused; else `j` holds the object and `sim` its simulation.
bool ParseRecordEnvelope(const std::string& text, const RecordEnvelope& envelope, nlohmann::json& j, std::string& sim,
                         std::string& reason);

// A list of pointer events, each [frame, "down"|"move"|"up", x, y] with frames in order from 1 to
// `lastFrame` and points on the `width` x `height` screen. The refusal of a malformed event reads
// `malformedBefore` + "<event> N" + `malformedAfter` + "must be [...]"; one of a frame out of range names
// the frames as the `span`'s ("the run's 3600 frames").
struct PointerEventsReading {
    const char* event;
    const char* malformedBefore;
    const char* malformedAfter;
    const char* span;
    long lastFrame;
    int width, height;
};
// False with `reason` (one line) at the first event refused; the list is not checked for its length.
bool ParsePointerEvents(const nlohmann::json& events, const PointerEventsReading& reading,
                        std::vector<DailyPointer>& out, std::string& reason);

struct DailyRecord {
    std::string sim = kDailySimVersion;
    std::string date;
    uint64_t seed = 1;
    int width = 540, height = 960;
    long frames = 0;
    std::vector<DailyPointer> events;
    long long score = 0;

    // The record as JSON text (one line).
    std::string ToJson() const;
    // Reads and checks a record against every limit; false with `reason` (one line) when it is refused.
    static bool Parse(const std::string& text, DailyRecord& out, std::string& reason);
};

}  // namespace tb
