#include "match/setpiece/DemoShoot.h"

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/setpiece/AI_Kicking.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/SlowMotion.h"
#include "match/setpiece/Wall.h"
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
    // The first turn was placed by the shot controller's start: it gets the wall as the later turns do.
    SetIsWallKick(_isWallKick);
}

void DemoShoot::Reset(bool shouldRandomNewPos) {
    // The ball's shot controller: the computer shooter (a ball with the player's controller only still plays).
    Kick* k = AI_Kicking::shareAI ? static_cast<Kick*>(AI_Kicking::shareAI) : Kick::share;
    if (k) {
        if (shouldRandomNewPos) k->reset();
        else k->reset(k->_ballPostitionX, k->_ballPostitionZ);
    }
    if (SlowMotion::share) SlowMotion::share->reset();
    if (ResetFlyingKeeper) ResetFlyingKeeper();
    if (GoalKeeper::share) GoalKeeper::share->reset();
    if (GoalDetermine::share) GoalDetermine::share->reset();
    if (Wall* wall = Wall::share) {
        wall->SetIsWall(_isWallKick);
        if (_isWallKick && k && k->_ball) wall->setWall(k->_ball->position());
    }
    if (CameraManager::share) CameraManager::share->reset();
}

void DemoShoot::SetIsWallKick(bool value) {
    _isWallKick = value;
    if (Wall* wall = Wall::share) {
        wall->SetIsWall(value);
        Kick* k = AI_Kicking::shareAI ? static_cast<Kick*>(AI_Kicking::shareAI) : Kick::share;
        if (value && k && k->_ball) wall->setWall(k->_ball->position());
    }
}

}  // namespace tb
