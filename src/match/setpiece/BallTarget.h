#pragma once
// Predicts, every physics step of a shot, where the ball will cross the goal plane and moves a marker there.
#include "match/goal/Area.h"
#include "platform/physics/Physics.h"

namespace tb {

class BallTarget : public Component {
public:
    static inline BallTarget* share = nullptr;
    GameObject* _ball = nullptr;
    GameObject* _ballTarget = nullptr;
    Vector3 _previousPos{0.f};
    GameObject* _ballTargetPrevious = nullptr;
    GameObject* _endPoint = nullptr;
    Rigidbody* _ballRigidBody = nullptr;
    bool _isShoot = false;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;
    void event_shoot() { _isShoot = true; }
    void shootFinish(bool, Area) { _isShoot = false; }
};

}  // namespace tb
