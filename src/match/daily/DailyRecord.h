#pragma once
// The record of one daily-challenge run: the date, the simulation version, the seed, the screen size, the
// number of fixed steps, every pointer event with its step, and the score the game saw. The game writes it,
// the verifier reads it back and plays it again.
#include <cstdint>
#include <string>
#include <vector>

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
