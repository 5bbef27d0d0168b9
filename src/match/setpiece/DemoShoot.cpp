#include "match/setpiece/DemoShoot.h"

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/SlowMotion.h"
#include "match/shot/Kick.h"

namespace tb {

void DemoShoot::Awake() { share = this; }

void DemoShoot::OnDestroy() {
    if (share == this) share = nullptr;
}

void DemoShoot::Start() { StartCoroutine(ApplyInitialKeeperLevel()); }

Routine DemoShoot::ApplyInitialKeeperLevel() {
    co_await WaitForEndOfFrame{};
    if (SetKeeperLevel) SetKeeperLevel(initialGKLevel);
}

void DemoShoot::Reset(bool shouldRandomNewPos) {
    // The ball's shot controller (the computer shooter when the ball carries one: its overrides run).
    if (Kick* k = Kick::share) {
        if (shouldRandomNewPos)
            k->reset();
        else
            k->reset(k->_ballPostitionX, k->_ballPostitionZ);
    }
    if (SlowMotion::share) SlowMotion::share->reset();
    if (ResetFlyingKeeper) ResetFlyingKeeper();
    if (GoalKeeper::share) GoalKeeper::share->reset();
    if (GoalDetermine::share) GoalDetermine::share->reset();
    if (ResetWall && Kick::share && Kick::share->_ball) ResetWall(_isWallKick, Kick::share->_ball->position());
    if (CameraManager::share) CameraManager::share->reset();
}

void DemoShoot::SetIsWallKick(bool value) {
    _isWallKick = value;
    if (ResetWall && Kick::share && Kick::share->_ball) ResetWall(value, Kick::share->_ball->position());
}

}  // namespace tb
