/*
 * Keeps two parallel lists, one of poses and one of velocities, which LateUpdate fills and Update
 * plays back through _index. A shot empties them and starts the capture. Preparing a new turn
 * stops both modes but keeps the lists, so the last shot can still be replayed; shouldReplay must
 * therefore be set after that preparation, which clears it.
 */
#include "match/keeper/ShootRecord.h"

#include "match/shot/Kick.h"

namespace tb {

void ShootRecord::Awake() {
    share = this;
    ballRecordPosRot.clear();
    ballRecordSpeed.clear();
}

void ShootRecord::Start() {
    Kick::EventShoot.Add(this, "OnShoot", [this] { OnShoot(); });
    Kick::EventDidPrepareNewTurn.Add(this, "OnPreparedNextTurn", [this] { OnPreparedNextTurn(); });
}

void ShootRecord::OnDestroy() {
    Kick::EventShoot.Remove(this, "OnShoot");
    Kick::EventDidPrepareNewTurn.Remove(this, "OnPreparedNextTurn");
    if (share == this) share = nullptr;
}

void ShootRecord::OnShoot() {
    // A real shot ends any replay: the ball cannot be played back and recorded at once.
    shouldReplay = false;
    _index = 0;
    // Kept apart from the records, as the spot where ShotReplay lays the ball before playback.
    if (Kick::share && Kick::share->_ball) posBallReplay = Kick::share->_ball->position();
    ballRecordPosRot.clear();
    ballRecordSpeed.clear();
    shouldCapture = true;
}

void ShootRecord::OnPreparedNextTurn() {
    shouldCapture = false;
    shouldReplay = false;
    _index = 0;
    if (Kick::share) ballNearLimit = -0.5f * Kick::share->_ballControlLimit;
}

void ShootRecord::LateUpdate() {
    if (!shouldCapture || !Kick::share || !Kick::share->_ball) return;
    Rigidbody* ball = Kick::share->_ball;
    // In this list the field named speed holds the position and angularSpeed the Euler angles;
    // Update reads them back the same way.
    ballRecordPosRot.push_back({ball->position(), ball->transform().eulerAngles()});
    ballRecordSpeed.push_back({ball->velocity(), ball->angularVelocity()});
    // Tested after the push, so the first record at or beyond the limit is still kept.
    if (ball->position().z >= ballNearLimit && !fullRecord) shouldCapture = false;
}

void ShootRecord::Update() {
    if (!shouldReplay || !Kick::share || !Kick::share->_ball) return;
    if (static_cast<size_t>(_index) >= ballRecordPosRot.size()) return;
    Rigidbody* ball = Kick::share->_ball;
    const BallDataRecord& r = ballRecordPosRot[_index];
    ball->transform().SetEulerAngles(r.angularSpeed);
    ball->SetPosition(r.speed);
    // The recorded motion between frames too, so that the physics steps in between follow the same path.
    if (static_cast<size_t>(_index) < ballRecordSpeed.size()) {
        ball->SetVelocity(ballRecordSpeed[_index].speed);
        ball->SetAngularVelocity(ballRecordSpeed[_index].angularSpeed);
    }
    _index += 1;
    // With three records this holds once _index reaches 3, in the same call that showed the last
    // one; the ball then flies on from the last recorded velocity and spin.
    if (static_cast<size_t>(_index) >= ballRecordPosRot.size()) {
        if (!ballRecordSpeed.empty()) {
            ball->SetVelocity(ballRecordSpeed.back().speed);
            ball->SetAngularVelocity(ballRecordSpeed.back().angularSpeed);
        }
        shouldReplay = false;
        _index = 0;
    }
}

}  // namespace tb
