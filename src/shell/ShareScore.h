#pragma once
// The player's score as a line to pass on, with the game's link: the level completion panel's SHARE
// (and any board that shares a result) calls ShareScore with its line.
#include <string>

namespace tb {

// "I completed level 3 of TopBins with 10 goals and 45 coins!"
std::string LevelScoreLine(int level, int goals, int coins);
// Shares `line` with the link to the game's web page (the publisher's /play/).
void ShareScore(const std::string& line);
// The game's web page: /play/ at the publisher's address.
std::string GameLink();

}  // namespace tb
