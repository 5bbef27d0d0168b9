#pragma once
// The bot: plays the match headless by itself, with random aims over the whole goal mouth, against every
// keeper difficulty level in turn, and prints a table of shots, goals and saves per keeper level.
#include <cstdint>
#include <string>
#include <vector>

namespace tb {

struct AutoplayOptions {
    uint64_t seed = 1;
    int shotsPerLevel = 60;
    std::vector<int> keeperLevels{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<int> gameLevels{1, 2, 3, 4, 5, 6};  // played in turn, so every keeper level meets the same spots
};

struct AutoplayRow {
    int keeperLevel = 0;
    int shots = 0, goals = 0, saves = 0, missed = 0, blocked = 0;
    int atKeeper = 0, atKeeperSaved = 0;  // crossing within 1.0 sideways of the keeper
    int corners = 0, cornersGoals = 0;    // crossing 2.5 or more from the goal centre
};

// Plays and returns one row per keeper level; the same seed gives the same table.
std::vector<AutoplayRow> RunAutoplay(const AutoplayOptions& options);
std::string FormatAutoplayTable(const std::vector<AutoplayRow>& rows);
// The command: plays, prints the table on standard output, returns the exit status.
int RunAutoplayCommand(const AutoplayOptions& options);

}  // namespace tb
