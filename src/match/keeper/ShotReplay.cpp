#include "match/keeper/ShotReplay.h"

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperRecord.h"
#include "match/keeper/ShootRecord.h"
#include "match/level/ToAndFroMotion.h"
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

void ShotReplay::Start() {
    // The ball is recorded to the end of the turn: past the near limit the physics would meet the replayed
    // keeper at another phase of its fixed step, and a touch of the glove could end otherwise than it did.
    if (ShootRecord::share) ShootRecord::share->fullRecord = true;
    Kick::EventShoot.Add(this, "ShotReplay", [this] { OnShoot(); });
    Kick::EventDidPrepareNewTurn.Add(this, "ShotReplay", [this] { OnNewTurn(); });
    GoalDetermine::EventFinishShoot.Add(this, "ShotReplay", [this](bool, Area) { OnFinishShoot(); });
}

void ShotReplay::OnDestroy() {
    Kick::EventShoot.Remove(this, "ShotReplay");
    Kick::EventDidPrepareNewTurn.Remove(this, "ShotReplay");
    GoalDetermine::EventFinishShoot.Remove(this, "ShotReplay");
    if (share == this) share = nullptr;
}

bool ShotReplay::ReplayLastShot() {
    if (!ShootRecord::share || !GoalKeeperRecord::share || !Kick::share ||
        ShootRecord::share->ballRecordPosRot.empty()) {
        Debug::Log("Replay: no shot recorded yet");
        return false;
    }
    Kick* k = Kick::share;
    if (k->_isShoot && !_shotFinished && !_replaying) {
        Debug::Log("Replay: a shot is in flight");
        return false;
    }
    StopAllCoroutines();
    if (!_replaying) {
        // A replay asked for during another keeps the turn that the first one interrupted.
        _turnX = k->BallPositionX();
        _turnZ = k->BallPositionZ();
        _nextSpot = k->_isShoot && _shotFinished;
    }
    if (!_replaying) _liveTurn = Capture();
    _replaying = true;
    k->SetBallPositionX(ShootRecord::share->posBallReplay.x);
    k->SetBallPositionZ(ShootRecord::share->posBallReplay.z);
    _preparingTurn = true;
    NewTurnSameSpot();
    // The turn's set-up from the spot follows the goals scored since; the recorded turn's own comes back.
    Apply(_shotTurn);
    _preparingTurn = false;
    // The ball lies on its spot but no turn is live until the hand-back.
    k->_isShooting = false;
    if (Trace::Active()) Trace::Emit("replay", {{"state", "start"}});
    StartCoroutine(Run());
    return true;
}

Routine ShotReplay::Run() {
    co_await WaitForSeconds{1};
    if (CameraManager::share) CameraManager::share->MoveCameraWhenShoot();
    ShootRecord::share->shouldReplay = true;
    // The ball plays its first record in the coming frame's update; the keeper plays its first one in that
    // frame's late update, so both start in the same frame, as they were recorded.
    co_await NextFrame{};
    GoalKeeperRecord::share->Replay();
    co_await WaitUntil{[] {
        return (!ShootRecord::share || !ShootRecord::share->shouldReplay) &&
               (!GoalKeeperRecord::share || !GoalKeeperRecord::share->shouldReplay);
    }};
    if (Trace::Active()) Trace::Emit("replay", {{"state", "end"}});
    co_await WaitForSeconds{handBackAfter};
    HandBack();
}

void ShotReplay::HandBack() {
    _preparingTurn = true;
    if (_nextSpot && DemoShoot::share) {
        // The shot the replay interrupted was over: the next turn, as the automatic next turn would have run it.
        DemoShoot::share->Reset(true);
    } else if (Kick* k = Kick::share) {
        k->SetBallPositionX(_turnX);
        k->SetBallPositionZ(_turnZ);
        NewTurnSameSpot();
        Apply(_liveTurn);
    }
    _preparingTurn = false;
    _replaying = false;
    _nextSpot = false;
}

void ShotReplay::StopReplay() {
    StopAllCoroutines();
    if (ShootRecord::share) ShootRecord::share->shouldReplay = false;
    if (GoalKeeperRecord::share) GoalKeeperRecord::share->StopReplay();
    if (_replaying) HandBack();
}

// Someone else took the turn over (a new turn, or the computer shooter's kick): the replay is over.
void ShotReplay::Abandon() {
    StopAllCoroutines();
    _replaying = false;
    _nextSpot = false;
    if (Trace::Active()) Trace::Emit("replay", {{"state", "stop"}});
}

std::vector<ShotReplay::TurnState> ShotReplay::Capture() const {
    std::vector<TurnState> turn;
    turn.reserve(turnObjects.size());
    for (GameObject* go : turnObjects)
        if (go) {
            auto* motion = go->GetComponent<ToAndFroMotion>();
            turn.push_back({go, go->activeSelf(), go->transform.localPosition(), motion && motion->MoveRight});
        }
    return turn;
}

void ShotReplay::Apply(const std::vector<TurnState>& turn) {
    for (const TurnState& s : turn) {
        s.object->SetActive(s.active);
        s.object->transform.SetLocalPosition(s.localPosition);
        // A moving hurdle goes on the way it was going.
        if (auto* motion = s.object->GetComponent<ToAndFroMotion>()) motion->MoveRight = s.moveRight;
    }
}

void ShotReplay::OnShoot() {
    _shotFinished = false;
    if (!_replaying) {
        _shotTurn = Capture();
        return;
    }
    Abandon();
    if (Kick::share) Kick::share->_isShooting = true;
    _shotTurn = Capture();
}

void ShotReplay::OnNewTurn() {
    _shotFinished = false;
    if (_replaying && !_preparingTurn) Abandon();
}

}  // namespace tb
