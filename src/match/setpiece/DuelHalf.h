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

// The shooting half of an online duel as the game records it: the player's five shots, each in a duel scene
// of its own (see SimpleMatchLogic::onlineHalfTurn), every pointer event with its step since that scene was
// built.
struct DuelShotsRecording {
    static inline bool active = false;  // set before the first half's scene
    static inline std::vector<DuelShot> shots;
    static inline long frame = 0;  // steps of the current half taken so far
    // The shooter may look at the spot as long as he likes: the steps waited past kLatestStart before his
    // first press are left out, so a shot starts by then in the record (the ball has long settled and the
    // keeper stands) and the half's steps are left for the swipe and the flight.
    static constexpr long kLatestStart = 120;
    static inline long waited = 0;
    static inline bool complete = false;
    // Starts the shot of `turn` on a screen of that size; events are taken from now on.
    static void BeginShot(int turn, int width, int height);
    static void Stop();
};

// A keeping half as the game plays and records it: the recorded shot is handed to the game at its steps
// while the keeper's held keys are recorded from the step after the strike (before it he stands).
struct DuelKeepRecording {
    static inline bool active = false;  // set, with `shot`, before the half's scene
    static inline DuelShot shot;
    static inline DuelKeep keep;
    static inline long base = 0;    // the engine's frame count before the half's first step
    static inline long strike = 0;  // the step the ball was struck in (0: not yet)
    static inline bool complete = false;
    // Showing a half again: the keeper holds `replayKeep`'s keys from the strike on, as the verifier plays
    // them, and nothing is recorded.
    static inline bool replay = false;
    static inline DuelKeep replayKeep;
    static inline int held = 0;          // the way the replayed keeper holds now
    static inline bool playing = false;  // the half's scene is built (the steps count from `base`)
    // Called by the host before each step of the engine: hands the game that step's shot events and, showing
    // a half again, the keeper's way, before the step as the verifier hands them.
    static void BeforeStep();
    // Hands the game the shot's events of step `f`.
    static void HandEvents(long f);
    // Replay: holds the recorded way of step `f` (none before the strike).
    static void HoldKeys(long f);
};

// The keeper's held way changes from `from` to `to` (-1 left, 0 none, 1 right), as arrow keys let go and
// pressed: how a recorded keep is played, in the verifier and shown again.
void HoldKeeperWay(int from, int to);

// The shot and the keep alone, as the duel's steps carry them.
nlohmann::ordered_json DuelShotJson(const DuelShot& shot);
nlohmann::ordered_json DuelKeepJson(const DuelKeep& keep);
bool ParseDuelShot(const nlohmann::json& j, DuelShot& out, std::string& reason);
bool ParseDuelKeep(const nlohmann::json& j, DuelKeep& out, std::string& reason);

}  // namespace tb
