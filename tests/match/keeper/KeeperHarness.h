#pragma once
// A real match scene run headless for the keeper's tests: the match of MatchHarness.h on a level whose turns
// are played with the keeper's body, and a wait for the turn once the level has set its keeper.
#include "match/MatchHarness.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperClone.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/keeper/GoalKeeperRecord.h"
#include "match/keeper/GoalKeeperRootMotion.h"
#include "match/keeper/ShootRecord.h"
#include "match/keeper/ShotReplay.h"

namespace tb::test {

struct KeeperMatch : Match {
    // Level 2 by default: its first turn is played with the keeper's body (level 1 leaves it out).
    explicit KeeperMatch(int gameLevel = 2) : Match({{"CurrentLevel", gameLevel}, {"settingDone0001", 1}}) {}

    // The level has set its keeper level (a second in) and the turn is live.
    static bool Ready() {
        const Kick* k = Kick::share;
        return k && k->_isShooting && !k->_isShoot && Time::unscaledTime > 1.3;
    }
    void UntilReady() { StepUntil(Ready, 10); }
};

}  // namespace tb::test
