/*
 * Moves the keeper sideways through a shot, driven by Update. Once eventShoot has set _isShoot,
 * calculateFlyingDistance renews the dive's start and end x in each frame the animator still
 * spends in idle or a move state; the "save" state then carries the body between them along
 * _curve. Leaving "save" hands over to moveAfterSave, which slides the body on and finally clears
 * _isShoot. The extra reach comes in through setFlyDistance, which GoalKeeperLevel calls when it
 * applies a level.
 */
#include "match/keeper/GoalKeeperHorizontalFly.h"

#include <algorithm>
#include <cmath>

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperClone.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/setpiece/DemoShoot.h"
#include "match/shot/Kick.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"

namespace tb {

void GoalKeeperHorizontalFly::Awake() {
    share = this;
    _isShoot = false;
    _cachedTrans = &transform();
    DemoShoot::ResetFlyingKeeper = [] {
        if (share) share->reset();
    };
}

void GoalKeeperHorizontalFly::Start() { StartCoroutine(Opening()); }

Routine GoalKeeperHorizontalFly::Opening() {
    _goalKeeper = gameObject()->GetComponent<GoalKeeper>();
    _animator = gameObject()->GetComponent<Animator>();
    setFlyDistance(0.5f);
    Kick::EventShoot.Add(this, "eventShoot", [this] { eventShoot(); });
    GoalDetermine::EventFinishShoot.Add(this, "finishShoot", [this](bool g, Area a) { finishShoot(g, a); });
    // The wait lets components that start later in this frame subscribe or cache their pointers
    // before the level switch and its events reach them.
    co_await WaitForEndOfFrame{};
    SetIsAIControl(true);
}

void GoalKeeperHorizontalFly::OnDestroy() {
    Kick::EventShoot.Remove(this, "eventShoot");
    GoalDetermine::EventFinishShoot.Remove(this, "finishShoot");
    // A newer instance may already own share and the hook, so only the current owner clears them.
    if (share != this) return;
    share = nullptr;
    DemoShoot::ResetFlyingKeeper = nullptr;
}

void GoalKeeperHorizontalFly::SetIsAIControl(bool value) {
    _isAIControl = value;
    if (GoalKeeperLevel::share) {
        if (value) GoalKeeperLevel::share->setLevel(GoalKeeperLevel::share->_previousLevel);
        else GoalKeeperLevel::share->setLevel(13);
    }
    EventChangeIsAIControl.Raise(_isAIControl);
}

void GoalKeeperHorizontalFly::MoveGKToLeft() {
    if (_animator) _animator->SetInteger("move", -1);
}

void GoalKeeperHorizontalFly::MoveGKToRight() {
    if (_animator) _animator->SetInteger("move", 1);
}

void GoalKeeperHorizontalFly::setFlyDistance(float distance) {
    _deltaDistance = distance;
    EventChangeFlyDistance.Raise(_deltaDistance * 0.25f);
}

void GoalKeeperHorizontalFly::reset() {
    _postSaveMoveDurationDeltaTime = 0;
    justFinishSaving = false;
    _isShoot = false;
}

void GoalKeeperHorizontalFly::calculateFlyingDistance() {
    if (!_goalKeeper || !_goalKeeper->_ballTarget) return;
    const float dx = _goalKeeper->_ballTarget->transform.position().x - _cachedTrans->position().x;
    _sign = dx >= 0 ? 1.f : -1.f;
    float r = 0;
    if (GoalKeeperClone::share)
        r = _goalKeeper->_direction == 0 ? GoalKeeperClone::share->nearDistanceRight
                                         : GoalKeeperClone::share->nearDistanceLeft;
    if (_isAIControl && _animator) {
        _animator->SetInteger("move", 0);
        // Walks only when the hand's reach plus 30% of the extra distance falls short: with r = 1
        // and _deltaDistance = 0.5 the limit is 1.15. A ball at greater x gives -1, the value
        // MoveGKToLeft sets.
        if (std::fabs(dx) > r + _deltaDistance - 0.7f * _deltaDistance)
            _animator->SetInteger("move", static_cast<int>(-_sign));
    }
    // The body's travel is what is left after the hand's reach r. With r = 1 and _deltaDistance =
    // 0.5, dx = 2 is capped to 1.5 and gives 0.5, while dx = 0.4 gives -0.6: the body moves away
    // from a ball that is nearer than the hand's reach.
    deltaX = std::clamp(std::fabs(dx), 0.f, r + _deltaDistance) - r;
    beginX = _cachedTrans->position().x;
    endX = beginX + deltaX * _sign;
    _postSaveMoveSpeed = 2 * deltaX;
}

void GoalKeeperHorizontalFly::moveAfterSave() {
    _postSaveMoveDurationDeltaTime += Time::deltaTime;
    if (_postSaveMoveDurationDeltaTime >= _postSaveMoveDuration) {
        _postSaveMoveDurationDeltaTime = 0;
        justFinishSaving = false;
        _isShoot = false;
    }
    Vector3 p = _cachedTrans->position();
    p.x += Time::deltaTime * _postSaveMoveSpeed * _sign;
    _cachedTrans->SetPosition(p);
}

void GoalKeeperHorizontalFly::Update() {
    if (!_animator) return;
    const AnimatorStateInfo info = _animator->GetCurrentAnimatorStateInfo(0);
    const bool preDive = info.IsName("idle") || info.IsName("move left") || info.IsName("move right");
    if (_isShoot) {
        if (preDive) {
            calculateFlyingDistance();
        } else if (info.IsName("save")) {
            Vector3 p = _cachedTrans->position();
            p.x = beginX + (endX - beginX) * Clamp01(_curve.Evaluate(info.normalizedTime));
            _cachedTrans->SetPosition(p);
            isSaving = true;
            justFinishSaving = false;
        } else {
            isSaving = false;
        }
        // Compares with the last frame's value before overwriting it, so the slide is triggered
        // only in the frame that leaves "save".
        if (previousIsSaving && !isSaving) justFinishSaving = true;
        previousIsSaving = isSaving;
    } else if (_isAIControl && _animator->enabled()) {
        _animator->SetInteger("move", 0);
    }
    // Stands outside the _isShoot branch so that a slide goes on after finishShoot has cleared the
    // flag.
    if (justFinishSaving) moveAfterSave();
    // With both directions held, left wins. Without on-screen controls, a held mouse button leaves
    // "move" at its last value.
    if (!_isAIControl && preDive && _animator->enabled()) {
        // A press on a control belongs to that control, not to the match: the finger on "<" or ">" is not
        // a finger on the screen for the rule below, so the held control sets the walk itself, every frame.
        const bool controls = _buttonLeft || _buttonRight;
        // The arrow keys steer him as the controls do (a second player at the keyboard while the
        // shooter has the mouse).
        if ((_buttonLeft && _buttonLeft->held) || Input::GetKey(KeyCode::Left)) MoveGKToLeft();
        else if ((_buttonRight && _buttonRight->held) || Input::GetKey(KeyCode::Right)) MoveGKToRight();
        else if (controls || !Input::GetMouseButton(0)) _animator->SetInteger("move", 0);
    }
}

}  // namespace tb
