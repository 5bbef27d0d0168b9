#include "match/keeper/GoalKeeperRecord.h"

#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperRootMotion.h"
#include "match/shot/Kick.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace tb {

void GoalKeeperRecord::Awake() {
    share = this;
    positionGK.clear();
    boneLeftRecord.clear();
    boneRightRecord.clear();
    _deltaTimeRecord.clear();
}

void GoalKeeperRecord::Start() {
    Kick::EventShoot.Add(this, "OnShoot", [this] { OnShoot(); });
    Kick::EventDidPrepareNewTurn.Add(this, "OnPreparedNextTurn", [this] { OnPreparedNextTurn(); });
    if (GoalKeeper* gk = GoalKeeper::share) {
        _animatorGK = gk->_animator;
        _transGK = &gk->transform();
        armLeft = gk->armLeft;
        armRight = gk->armRight;
    }
}

void GoalKeeperRecord::OnDestroy() {
    Kick::EventShoot.Remove(this, "OnShoot");
    Kick::EventDidPrepareNewTurn.Remove(this, "OnPreparedNextTurn");
    if (share == this) share = nullptr;
}

void GoalKeeperRecord::OnShoot() {
    // A real shot ends any replay first: the keeper's own components take it again.
    if (shouldReplay) StopReplay();
    shouldCapture = true;
    positionGK.clear();
    boneLeftRecord.clear();
    boneRightRecord.clear();
    _deltaTimeRecord.clear();
    if (!_animatorGK) return;
    _animatorGK->StartRecording(0);
    Debug::Log("Start Record time : " + FormatFloat(_animatorGK->recorderStartTime()));
}

void GoalKeeperRecord::OnPreparedNextTurn() {
    shouldCapture = false;
    if (_animatorGK) {
        _animatorGK->StopRecording();
        Debug::Log("End Record time : " + FormatFloat(_animatorGK->recorderStopTime()));
    }
    StopReplay();
}

void GoalKeeperRecord::FixedUpdate() {
    // The replay switches the keeper off, but the ball still meets its body: the parry needs the ball's
    // velocity of this step, not the one from before the replay.
    if (shouldReplay && GoalKeeper::share && !GoalKeeper::share->isActiveAndEnabled())
        GoalKeeper::share->CaptureBallVelocity();
}

void GoalKeeperRecord::LateUpdate() {
    if (shouldCapture && _transGK) {
        positionGK.push_back(_transGK->position());
        boneLeftRecord.emplace_back(armLeft);
        boneRightRecord.emplace_back(armRight);
        _deltaTimeRecord.push_back(Time::deltaTime);
    }
    if (shouldReplay) ReplayFrame();
}

void GoalKeeperRecord::Replay() {
    if (GoalKeeper::share) GoalKeeper::share->SetEnabled(false);
    if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->SetEnabled(false);
    if (GoalKeeperRootMotion::share) GoalKeeperRootMotion::share->_shouldMove = false;
    if (_animatorGK) _animatorGK->StartPlayback();
    shouldReplay = true;
    _timer = 0;
    _index = 0;
}

void GoalKeeperRecord::ReplayFrame() {
    const size_t i = static_cast<size_t>(_index);
    if (i < positionGK.size() && _transGK) _transGK->SetPosition(positionGK[i]);
    if (i < boneLeftRecord.size()) ApplyBoneRecordedData(armLeft, boneLeftRecord[i]);
    if (i < boneRightRecord.size()) ApplyBoneRecordedData(armRight, boneRightRecord[i]);
    if (i < _deltaTimeRecord.size()) _timer += _deltaTimeRecord[i];
    // The controller poses the body in the next frame's animation step, which comes before that frame's late
    // update: it gets the time of the record the next frame shows, so that body, position and arms stay in
    // step (the first record was posed when the playback began).
    if (_animatorGK) _animatorGK->playbackTime = _timer;
    _index += 1;
    const float stop = _animatorGK ? _animatorGK->recorderStopTime() : 0.f;
    if (_timer >= stop) {
        _timer = stop;
        StopReplay();
    }
}

void GoalKeeperRecord::ApplyBoneRecordedData(const ArmSystem& solver, const BoneData& boneData) {
    if (solver.bone1) solver.bone1->SetLocalRotation(boneData.bone1.rot);
    if (solver.bone2) solver.bone2->SetLocalRotation(boneData.bone2.rot);
    if (solver.bone3) solver.bone3->SetLocalRotation(boneData.bone3.rot);
}

void GoalKeeperRecord::StopReplay() {
    if (_animatorGK) _animatorGK->StopPlayback();
    shouldReplay = false;
    if (GoalKeeper::share) GoalKeeper::share->SetEnabled(true);
    if (GoalKeeperRootMotion::share) GoalKeeperRootMotion::share->_shouldMove = true;
    if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->SetEnabled(true);
    StartCoroutine(RestartAnimator());
}

// Off for one frame and on again: the controller starts over from its default state.
Routine GoalKeeperRecord::RestartAnimator() {
    co_await WaitForEndOfFrame{};
    if (_animatorGK) _animatorGK->SetEnabled(false);
    co_await NextFrame{};
    co_await WaitForEndOfFrame{};
    if (_animatorGK) _animatorGK->SetEnabled(true);
}

}  // namespace tb
