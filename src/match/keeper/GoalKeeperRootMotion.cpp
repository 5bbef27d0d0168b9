/*
 * Moves the keeper along x from the "move" parameter, using a copy of the level record that
 * arrives by event; until the first level switch there is no record and the keeper does not walk.
 */
#include "match/keeper/GoalKeeperRootMotion.h"

#include "match/keeper/GoalKeeperLevel.h"
#include "platform/core/Time.h"

namespace tb {

void GoalKeeperRootMotion::Awake() {
    share = this;
    GoalKeeperLevel::EventChangeLevel.Add(this, "OnChangeLevel",
                                          [this](const LevelGK& r, int level) { OnChangeLevel(r, level); });
}

void GoalKeeperRootMotion::Start() { _animator = gameObject()->GetComponent<Animator>(); }

void GoalKeeperRootMotion::OnDestroy() {
    GoalKeeperLevel::EventChangeLevel.Remove(this, "OnChangeLevel");
    if (share == this) share = nullptr;
}

void GoalKeeperRootMotion::OnChangeLevel(const LevelGK& newLevel, int) { _levelGK = newLevel; }

void GoalKeeperRootMotion::OnAnimatorMove() {
    if (!_animator || !_levelGK || !_shouldMove) return;
    Vector3 p = transform().position();
    // The minus makes -1 walk toward +x: at _moveSpeed 3.0 and baseSpeed 0.4 that is 1.2 units a
    // second.
    p.x += _levelGK->_moveSpeed * baseSpeed * Time::deltaTime * -static_cast<float>(_animator->GetInteger("move"));
    transform().SetPosition(p);
}

}  // namespace tb
