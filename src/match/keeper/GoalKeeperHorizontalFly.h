#pragma once
// Carries the keeper's body sideways: decides while a shot flies whether the computer keeper must walk
// toward the crossing point, flies the body along a curve during the sideways dive so that the reaching
// hand ends where the ball will cross (up to the level's extra distance), lets it slide on after the dive,
// and holds the switch between computer and human control.
#include "match/goal/Area.h"
#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/render/Ui.h"
#include "platform/tween/Tween.h"

namespace tb {

class GoalKeeper;

class GoalKeeperHorizontalFly : public Component {
public:
    static inline GoalKeeperHorizontalFly* share = nullptr;
    static inline Event<float> EventChangeFlyDistance = Event<float>::WithEmptyHandler();
    static inline Event<bool> EventChangeIsAIControl = Event<bool>::WithEmptyHandler();

    GoalKeeper* _goalKeeper = nullptr;
    Animator* _animator = nullptr;
    float _deltaDistance = 1.0f;
    bool _isShoot = false;
    AnimationCurve _curve;
    Transform* _cachedTrans = nullptr;
    float deltaX = 0;
    float beginX = 0;
    float endX = 0;
    float _postSaveMoveSpeed = 1.0f;
    float _postSaveMoveDuration = 1.0f;
    float _postSaveMoveDurationDeltaTime = 0;
    float _sign = 1;
    bool previousIsSaving = false;
    bool isSaving = false;
    bool justFinishSaving = false;
    // The on-screen controls of a human keeper: while one is held the keeper walks that way, and it stands
    // when neither is. Without them the keeper stands whenever no finger touches the screen.
    Button* _buttonLeft = nullptr;
    Button* _buttonRight = nullptr;

    bool IsAIControl() const { return _isAIControl; }
    void SetIsAIControl(bool value);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void MoveGKToLeft();
    void MoveGKToRight();
    void setFlyDistance(float distance);
    void calculateFlyingDistance();
    void moveAfterSave();
    void reset();
    void eventShoot() { _isShoot = true; }
    void finishShoot(bool, Area) { _isShoot = false; }

private:
    Routine Opening();
    bool _isAIControl = false;
};

}  // namespace tb
