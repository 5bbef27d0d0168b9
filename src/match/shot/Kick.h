#pragma once
// The shot controller on the ball: turns the player's upward swipe into the launch, bends the ball with
// further finger movement until the control line, holds the forward speed in flight, and prepares turns.
#include "match/goal/Area.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"

namespace tb {

class Kick : public Component {
public:
    static inline Kick* share = nullptr;
    static inline Event<> EventShoot = Event<>::WithEmptyHandler();
    static inline Event<float> EventChangeSpeedZ = Event<float>::WithEmptyHandler();
    static inline Event<float> EventChangeBallZ = Event<float>::WithEmptyHandler();
    static inline Event<float> EventChangeBallX = Event<float>::WithEmptyHandler();
    static inline Event<float> EventChangeBallLimit = Event<float>::WithEmptyHandler();
    static inline Event<const Collision&> EventOnCollisionEnter = Event<const Collision&>::WithEmptyHandler();
    static inline Event<> EventDidPrepareNewTurn = Event<>::WithEmptyHandler();

    float _ballControlLimit = 6.f;
    GameObject* _ballTarget = nullptr;
    Vector3 beginPos{0.f};
    bool _isShoot = false;
    float minDistance = 100;
    Rigidbody* _ball = nullptr;
    float factorUp = 0.012f;
    float factorDown = 0.003f;
    float factorLeftRight = 0.025f;
    float factorLeftRightMultiply = 0.8f;
    float _zVelocity = 24;
    Camera* _mainCam = nullptr;
    float factorUpConstant = 16.320002f;
    float factorDownConstant = 5.76f;
    float factorLeftRightConstant = 15.039999f;
    GameObject* _ballShadow = nullptr;
    float _speedMin = 18;
    float _speedMax = 30;
    float _distanceMinZ = 16.5f;
    float _distanceMaxZ = 35;
    bool _isShooting = false;
    bool _canControlBall = false;
    Transform* _cachedTrans = nullptr;
    bool _enableTouch = false;
    float screenWidth = 0;
    float screenHeight = 0;
    Vector3 _prePos{0.f};
    Vector3 _curPos{0.f};
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    Transform* _ballParent = nullptr;
    RaycastHit _hit;
    bool _isInTutorial = false;
    float _ballPostitionZ = -22;
    float _ballPostitionX = 0;
    TrailRenderer* _effect = nullptr;

    float BallPositionZ() const { return _ballPostitionZ; }
    void SetBallPositionZ(float z) { _ballPostitionZ = z; }
    float BallPositionX() const { return _ballPostitionX; }
    void SetBallPositionX(float x) { _ballPostitionX = x; }

    // Overridable steps and operations, as the computer shooter replaces them.
    void Awake() override;
    void Start() override;
    virtual void goalEvent(bool isGoal, Area area);
    void Update() override;
    virtual void reset();
    virtual void reset(float x, float z);

    void FixedUpdate() final;
    void LateUpdate() final;
    void OnCollisionEnter(const Collision& collision) final;
    void OnDestroy() final;

    void mouseBegin(const Vector3& pos);
    void mouseMove(const Vector3& pos);
    void mouseEnd();
    void calculateFactors();
    void enableTouch();
    void disableTouch();
    void enableEffect();

    // Ball velocity in the shot frame (the parent's axes) and back.
    Vector3 VelocityInShotFrame() const;
    void SetVelocityInShotFrame(const Vector3& local);

private:
    Routine DisableTouchAtEndOfFrame();
    // The scene's game manager, looked up once: it lives as long as this scene, as the ball does.
    class GameManager* gameManager_ = nullptr;
    class LevelManager* levelManager_ = nullptr;
    bool _pressed = false;      // a press that began on the match during a live turn is down
    bool _hitWoodwork = false;  // the ball met a post or the bar during this shot
    bool turnLive();
};

}  // namespace tb
