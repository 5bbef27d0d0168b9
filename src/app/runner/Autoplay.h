#pragma once
// The bot: plays the match headless by itself, as a person does: it picks a point of the goal as a player
// would (corners more often), misses it by as much as a finger does, swipes a length that varies, and bends
// some shots, early or late. A second profile, "casual", plays as a newcomer who looks at each turn: with a
// wall standing it goes for the side the wall leaves open three times in four and chips over the wall
// otherwise, and it bends two shots in five in from outside the post. Three tables: per keeper difficulty level (the
// shots at a visible keeper), per game level (completion, goals per shot, saves), and the duel's computer shooter
// against a bot keeper that walks with a human's reaction time. Every share comes with its 95% interval.
#include <cstdint>
#include <string>
#include <vector>

namespace tb {

// How the bot picks and strikes its shots.
enum class AutoplayProfile { Default, Casual };
// "default" or "casual"; false for any other name.
bool ParseAutoplayProfile(const std::string& name, AutoplayProfile& out);
const char* AutoplayProfileName(AutoplayProfile profile);

struct AutoplayOptions {
    uint64_t seed = 1;
    AutoplayProfile profile = AutoplayProfile::Default;
    int shotsPerLevel = 400;  // keeper table: shots at a visible keeper per keeper level
    std::vector<int> keeperLevels{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    std::vector<int> gameLevels{1, 2, 3, 4, 5, 6};  // played in turn, so every keeper level meets the same spots
    int runsPerLevel = 200;                         // levels table: plays of each game level
    int duelShots = 200;                            // duel table: computer shots per computer level
    std::string traceTarget;                        // every session's trace, one after another (file or -)
};

// A share k of n with its 95% interval (Wilson's).
struct Share {
    int k = 0, n = 0;
    double Value() const { return n > 0 ? double(k) / n : 0; }
    double Low() const;
    double High() const;
    std::string Text() const;  // "62% [57-66]"
};

struct AutoplayRow {
    int keeperLevel = 0;
    int shots = 0, goals = 0, saves = 0, missed = 0, blocked = 0;  // shots at a visible keeper only
    int hidden = 0;                       // shots of turns that hide the keeper, left out of the counts
    int atKeeper = 0, atKeeperSaved = 0;  // crossing within 1.0 sideways of the keeper
    int corners = 0, cornersGoals = 0;    // crossing 2.5 or more from the goal centre
    int touched = 0, touchedGoals = 0;    // shots the keeper touched, and those of them that went in
};

struct LevelRow {
    int gameLevel = 0;
    int runs = 0, completed = 0;
    int shots = 0, goals = 0, saves = 0;  // shots at a visible keeper
    int touched = 0, touchedGoals = 0;    // of them, touched by the keeper, and of those, goals
    int openSide = 0, openSideGoals = 0;  // of them, against a wall and crossing on the side it leaves open
    int stars[4] = {0, 0, 0, 0};          // completed runs by the stars they earned (index 1 to 3)
    double simSeconds = 0;
};

struct DuelRow {
    int computerLevel = 0;
    int shots = 0, goals = 0, saves = 0, missed = 0;
};

// Plays and returns one row per keeper level; the same seed gives the same table.
std::vector<AutoplayRow> RunAutoplay(const AutoplayOptions& options);
std::string FormatAutoplayTable(const std::vector<AutoplayRow>& rows);
std::vector<LevelRow> RunLevels(const AutoplayOptions& options);
std::string FormatLevelsTable(const std::vector<LevelRow>& rows);
std::vector<DuelRow> RunDuel(const AutoplayOptions& options);
std::string FormatDuelTable(const std::vector<DuelRow>& rows);
// Simulated seconds of the last Run* call (for the benchmark).
double AutoplaySimulatedSeconds();

// The command: plays, prints the table on standard output, returns the exit status.
enum class AutoplayMode { Keeper, Levels, Duel };
int RunAutoplayCommand(const AutoplayOptions& options, AutoplayMode mode = AutoplayMode::Keeper);

}  // namespace tb
