#pragma once
// The daily challenge's rules (assets/daily.json): per weekday the ranges its kicks are drawn from, and the
// scoring; and the generator that makes a date's ten kicks from them, the same on every machine.
#include <array>
#include <string>
#include <vector>

#include "match/daily/DailyRun.h"
#include "scenes/LevelData.h"

namespace tb {

struct DailyDayRules {
    float distanceMin = 18, distanceMax = 22;  // metres from the goal's centre
    float angleMin = -20, angleMax = 20;       // degrees off the line straight in front of the goal
    int hurdlesMin = 0, hurdlesMax = 0;
    float wallChance = 0;  // 0 to 1
    int keeperMin = 1, keeperMax = 1;
};

struct DailyRules {
    std::array<DailyDayRules, 7> days;  // Monday first
    DailyScoring scoring;
};

struct DailyKick {
    Vector2 spot{0.f};
    bool wall = false;
    int keeper = 1;
    std::vector<HurdleData> hurdles;
};

// Parses the rules; false with `error` naming the file, the line and the key at fault.
bool ParseDailyRules(const std::string& text, const std::string& fileName, DailyRules& out, std::string& error);
bool LoadDailyRules(const std::string& path, DailyRules& out, std::string& error);
// The ten kicks of a valid date.
std::vector<DailyKick> MakeDailyKicks(const DailyRules& rules, const std::string& date);

// The date the next daily run plays (set from --date; empty: today's UTC date).
std::string& DailyDateSetting();
// The random sequence of a date's runs: everyone plays the same challenge, its keeper and all, and a record
// cannot be passed off as another run by changing its seed.
uint64_t DailySeedFor(const std::string& date);
// Set while a record is played again: the scene then has no board client (no store, no network).
bool& DailyReplaySetting();

}  // namespace tb
