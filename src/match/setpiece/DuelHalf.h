#pragma once
// One half-turn of an online duel as both players' recorded input: the shooter's pointer events and the
// keeper's held keys, each with its fixed step counted from the turn's set-up. The game records them, the
// verifier plays them together and decides the half-turn.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "match/daily/DailyRecord.h"

namespace tb {

inline constexpr const char* kDuelHalfKind = "topbins-duel-half";
inline constexpr int kDuelHalfVersion = 1;
// A half-turn lasts at most 15 s at 60 steps a second.
inline constexpr long kDuelMaxFrames = 900;
inline constexpr size_t kDuelMaxEvents = 2000;
inline constexpr size_t kDuelMaxKeys = 900;
inline constexpr size_t kDuelHalfMaxBytes = 128 * 1024;
inline constexpr int kDuelTurns = 5;

// The shooter's pointer on a screen of width x height.
struct DuelShot {
    int width = 540, height = 960;
    std::vector<DailyPointer> events;
};

// From `frame` on the keeper holds `dir` (-1 left, 0 none, 1 right).
struct DuelKey {
    long frame = 1;
    int dir = 0;
};
struct DuelKeep {
    std::vector<DuelKey> keys;
    // The way held at a frame (none before the first key).
    int DirAt(long frame) const;
};

struct DuelHalf {
    std::string sim = kDailySimVersion;
    uint64_t seed = 1;
    int turn = 0;
    DuelShot shot;
    DuelKeep keep;

    std::string ToJson() const;
    // Reads and checks a half-turn against every limit; false with `reason` (one line) when it is refused.
    static bool Parse(const std::string& text, DuelHalf& out, std::string& reason);
};

// The shot and the keep alone, as the duel's steps carry them.
nlohmann::ordered_json DuelShotJson(const DuelShot& shot);
nlohmann::ordered_json DuelKeepJson(const DuelKeep& keep);
bool ParseDuelShot(const nlohmann::json& j, DuelShot& out, std::string& reason);
bool ParseDuelKeep(const nlohmann::json& j, DuelKeep& out, std::string& reason);

}  // namespace tb
