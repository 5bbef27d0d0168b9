#include "match/keeper/ShotReplay.h"

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperRecord.h"
#include "match/keeper/ShootRecord.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/DemoShoot.h"
#include "match/shot/Kick.h"
#include "platform/core/Log.h"
#include "platform/core/Trace.h"

namespace tb {

namespace {
// The next-turn routine on the same spot.
void NewTurnSameSpot() {
    if (DemoShoot::share) {
        DemoShoot::share->Reset(false);
        return;
    }
    if (Kick* k = Kick::share) k->reset(k->_ballPostitionX, k->_ballPostitionZ);
    if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->reset();
    if (GoalKeeper::share) GoalKeeper::share->reset();
    if (GoalDetermine::share) GoalDetermine::share->reset();
    if (CameraManager::share) CameraManager::share->reset();
}
}  // namespace

void ShotReplay::Awake() {
    share = this;
    RegisterMethod("ReplayLastShot", [this] { ReplayLastShot(); });
    RegisterMethod("StopReplay", [this] { StopReplay(); });
}

void ShotReplay::OnDestroy() {
    if (share == this) share = nullptr;
}

bool ShotReplay::ReplayLastShot() {
    if (!ShootRecord::share || !GoalKeeperRecord::share || !Kick::share || ShootRecord::share->ballRecordPosRot.empty()) {
        Debug::Log("Replay: no shot recorded yet");
        return false;
    }
    StopAllCoroutines();
    _replaying = true;
    _turnX = Kick::share->BallPositionX();
    _turnZ = Kick::share->BallPositionZ();
    Kick::share->SetBallPositionX(ShootRecord::share->posBallReplay.x);
    Kick::share->SetBallPositionZ(ShootRecord::share->posBallReplay.z);
    NewTurnSameSpot();
    if (Trace::Active()) Trace::Emit("replay", {{"state", "start"}});
    StartCoroutine(Run());
    return true;
}

Routine ShotReplay::Run() {
    co_await WaitForSeconds{1};
    if (CameraManager::share) CameraManager::share->MoveCameraWhenShoot();
    ShootRecord::share->shouldReplay = true;
    GoalKeeperRecord::share->Replay();
    // Wait for both recordings to run out (a new turn from elsewhere ends them too).
    co_await WaitUntil{[] {
        return (!ShootRecord::share || !ShootRecord::share->shouldReplay) &&
               (!GoalKeeperRecord::share || !GoalKeeperRecord::share->shouldReplay);
    }};
    if (Trace::Active()) Trace::Emit("replay", {{"state", "end"}});
    co_await WaitForSeconds{handBackAfter};
    _replaying = false;
    // The replayed ball ends the turn's flight handling when it meets the keeper or the net; the player gets
    // the interrupted turn's spot again, unless a shot has been taken meanwhile.
    if (Kick::share && !Kick::share->_isShoot) {
        Kick::share->SetBallPositionX(_turnX);
        Kick::share->SetBallPositionZ(_turnZ);
        NewTurnSameSpot();
    }
}

void ShotReplay::StopReplay() {
    StopAllCoroutines();
    _replaying = false;
    if (ShootRecord::share) ShootRecord::share->shouldReplay = false;
    if (GoalKeeperRecord::share) GoalKeeperRecord::share->StopReplay();
}

}  // namespace tb
