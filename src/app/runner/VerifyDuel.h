#pragma once
// `topbins verify-duel FILE`: plays one half-turn of an online duel headless, on the fixed step, from the
// shooter's recorded pointer and the keeper's recorded keys, and says whether it is a goal.
#include <string>

#include "match/goal/Area.h"
#include "match/setpiece/DuelHalf.h"

namespace tb {

struct DuelVerdict {
    bool accepted = false;
    bool goal = false;
    Area area = Area::None;
    long strikeFrame = 0;   // the step in which the ball was struck (0: never)
    long decidedFrame = 0;  // the step in which the shot was judged
    std::string line;       // "goal area NAME", "no goal area NAME" or "refused: <reason>"
};

// Plays a parsed half-turn. The keeper's keys are taken in only from the step after the one in which the
// ball is struck: before it he cannot have seen the aim.
DuelVerdict PlayDuelHalf(const DuelHalf& half);
// Checks and plays a half-turn's text.
DuelVerdict VerifyDuelText(const std::string& text);
// Reads FILE (refused unread past the size limit), verifies it, prints the one line; 0 decided, 1 refused.
int RunVerifyDuel(const std::string& file);

}  // namespace tb
