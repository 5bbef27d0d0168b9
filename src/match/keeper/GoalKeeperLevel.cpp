/*
 * Holds the table of keeper strengths and applies one record at a time. setLevel checks the index,
 * remembers the level it leaves, hands the delay factor, flying distance and animator controllers
 * to the live components, and raises EventChangeLevel last, so listeners find the switch already
 * made. Other modules reach it through two hooks that Awake installs and OnDestroy clears.
 */
#include "match/keeper/GoalKeeperLevel.h"

#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperClone.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/level/LevelManager.h"
#include "match/setpiece/DemoShoot.h"
#include "platform/core/Log.h"
#include "platform/core/Trace.h"

namespace tb {

// Position in the list is the level number. The human record must stay last, at 13: setLevel(13)
// is written out in callers, and getMaxLevel takes the last index as the level not to remember.
GoalKeeperLevel::GoalKeeperLevel()
    : _levels{
          LevelGK(1.2f, 0.5f, 0.2f), LevelGK(1.5f, 0.9f, 0.5f), LevelGK(1.8f, 1.1f, 0.8f), LevelGK(2.1f, 1.2f, 1.1f),
          LevelGK(2.4f, 1.3f, 1.4f), LevelGK(2.7f, 1.4f, 1.7f), LevelGK(3.0f, 1.5f, 2.0f), LevelGK(3.0f, 1.6f, 2.3f),
          LevelGK(3.2f, 1.7f, 2.6f), LevelGK(3.4f, 1.8f, 2.9f), LevelGK(3.6f, 1.9f, 3.0f), LevelGK(3.8f, 2.0f, 3.0f),
          LevelGK(4.0f, 2.1f, 3.0f), LevelGK(3.0f, 1.1f, 2.6f),  // 13: the human-controlled keeper
      } {}

void GoalKeeperLevel::Awake() {
    share = this;
    _level = 0;
    _previousLevel = 0;
    // The level game and the next-turn routine reach the difficulty through these hooks.
    LevelManager::SetKeeperDifficulty = [](int level) {
        if (share) share->setLevel(level);
    };
    DemoShoot::SetKeeperLevel = [](int level) {
        if (share) share->setLevel(level);
    };
}

void GoalKeeperLevel::Start() {
    if (GoalKeeperClone::share) _animatorClone = GoalKeeperClone::share->gameObject()->GetComponent<Animator>();
}

void GoalKeeperLevel::OnDestroy() {
    if (share != this) return;
    share = nullptr;
    LevelManager::SetKeeperDifficulty = nullptr;
    DemoShoot::SetKeeperLevel = nullptr;
}

const LevelGK* GoalKeeperLevel::getLevelGK(int level) const {
    if (level >= 0 && static_cast<int>(_levels.size()) > level) return &_levels[level];
    Debug::LogWarning("Level " + std::to_string(level) + " excceed tha max level : " + std::to_string(_levels.size()));
    return nullptr;
}

void GoalKeeperLevel::setLevel(int level) {
    const LevelGK* record = getLevelGK(level);
    if (!record) return;
    // The human level is never stored as the one to return to: going from 4 to 13 stores 4, and
    // the way back, or a repeated switch to 13, leaves that 4 in place.
    if (_level != getMaxLevel()) _previousLevel = _level;
    _level = level;
    if (GoalKeeper::share) GoalKeeper::share->_delayFactor = level == 0 ? 0.3f : (level == 1 ? 0.7f : 1.0f);
    if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->setFlyDistance(record->_flyDistance);
    // The controller lists may be shorter than the level table or hold null entries; the animator
    // then keeps its current controller while the rest of the level still applies.
    if (_animator && level < static_cast<int>(_animatorControllers.size()) && _animatorControllers[level])
        _animator->SetController(_animatorControllers[level]);
    if (_animatorClone && level < static_cast<int>(_animatorControllerClones.size()) &&
        _animatorControllerClones[level])
        _animatorClone->SetController(_animatorControllerClones[level]);
    if (Trace::Active()) Trace::Emit("keeper_level", {{"level", level}});
    EventChangeLevel.Raise(*record, level);
}

}  // namespace tb
