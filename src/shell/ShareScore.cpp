/*
 * Words the result a player shares and joins it to the game's web address, built from the
 * publisher_url setting.
 */
#include "shell/ShareScore.h"

#include "platform/core/Settings.h"
#include "platform/core/Share.h"

namespace tb {

std::string LevelScoreLine(int level, int goals, int coins) {
    return "I completed level " + std::to_string(level) + " of TopBins with " + std::to_string(goals) +
           (goals == 1 ? " goal" : " goals") + " and " + std::to_string(coins) + (coins == 1 ? " coin!" : " coins!");
}

std::string GameLink() {
    std::string base = Settings::String("publisher_url", "http://127.0.0.1:8080/");
    // An address stored with or without its final slash gives the same link.
    if (base.empty() || base.back() != '/') base += '/';
    return base + "play/";
}

void ShareScore(const std::string& line) { Share::Line(line, GameLink()); }

}  // namespace tb
