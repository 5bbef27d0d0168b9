#pragma once
// The computer goalkeeper: stands on the bisector of the goal angle before each shot, turns the predicted
// crossing point into the animation parameters "direction", "distance" and "height", dives when the ball's
// remaining time has shrunk to its reaction window, pulls its hands to the crossing point in the IK pass,
// and notices the ball touching its body.
#include "match/goal/Area.h"
#include "match/keeper/ArmSystem.h"
#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/physics/Physics.h"
#include "platform/tween/Tween.h"

namespace tb {

class GoalKeeper : public Component {
public:
    static inline GoalKeeper* share = nullptr;
    static inline Event<> EventBallHitGK = Event<>::WithEmptyHandler();

    GameObject* _ball = nullptr;
    GameObject* _ballTarget = nullptr;
    float _weight = 1.0f;
    Animator* _animator = nullptr;
    Animator* _animatorSave = nullptr;
    AnimationCurve ravoFreeHitWeight;
    AnimationCurve distanceWeight;
    ArmSystem armLeft;
    ArmSystem armRight;
    bool isShot = false;
    bool isEvaluateTarget = true;
    bool updateParams = true;
    float hitWeight = 0;
    float _height = 0;
    float _distance = 0;
    float _direction = 0;
    float _minDistance = 0.4f;
    float _maxDistance = 2.4f;
    float _minHeight = 0.3f;
    float _maxHeight = 1.8f;
    Transform* _cachedTrans = nullptr;
    float _predictFactor = 2.0f;
    float _startTime = 0;
    float _delayFactor = 1.0f;
    float _goalKeeperZ = -0.5f;
    // With a wall standing: how far he moves from the middle of the whole angle toward the middle of the
    // angle the wall leaves open (0 stays, 1 all the way).
    float _wallCover = 0.6f;
    bool updateFrame = false;
    float _speedBall = 0;
    float _jumpDuration = 1.0f;
    float _timeLeftForBallToReachEndPoint = 0;
    bool _isJumped = false;
    bool _updateDirection = false;
    bool _isShootEnd = false;
    int _isTouchedTheBall = 1;
    // The keeper's body or a firm hand has turned the ball away from the goal in this shot (a fingertip does
    // not count: what it tips may still be kept by the hand or the body behind it).
    bool _ballTurned = false;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;
    void OnAnimatorIK(int layer) override;
    void OnDestroy() override;

    virtual void reset();
    void onAnimEnd_Idle() { reset(); }
    void placeGK();
    float GetHitWeight(const AnimationCurve& curve) const;
    void UpdateIK() { hitWeight = GetHitWeight(ravoFreeHitWeight); }
    void doJump(float startTime);

    void eventShootBegin();
    void eventShootFinish(bool isGoal, Area area);
    void evaluateTarget();
    void updateParamToAnimator();
    void checkJump();

    // The ball's velocity at the start of the current physics step, before the contact solver touched it; the
    // body's parry reads it. Taken in every physics step: by the keeper itself, and by the keeper's recorder
    // while a replay has the keeper switched off.
    Vector3 BallVelocityBeforeStep() const { return _ballVelocityBeforeStep; }
    void CaptureBallVelocity();
    // Where the ball will pass the keeper's own depth, on its present course with gravity: the point his
    // hands reach for and his dive's height is read from. The marker's crossing point lies on the goal line
    // behind him and on a straight line, which for a rising ball is far above where it really comes.
    Vector3 PassPoint() const { return _passPoint; }
    void UpdatePassPoint();

private:
    Vector3 _ballVelocityBeforeStep{0.f};
    Vector3 _passPoint{0.f, 1.f, 0.f};
    bool _catchHeard = false;  // the catch of this shot has been announced (one sound per save)
    Rigidbody* BallBody() const;
    bool PlayingSave() const;
};

}  // namespace tb
