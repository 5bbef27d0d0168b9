/*
 * Projects the ball's motion onto the goal plane between the shoot and finish events, which switch
 * the prediction on and off through one flag. Each physics step extends a straight line along the
 * current velocity, so the marker shifts as the flight bends.
 */
#include "match/setpiece/BallTarget.h"

#include <algorithm>

#include "match/goal/GoalDetermine.h"
#include "match/shot/Kick.h"
#include "platform/tween/Tween.h"

namespace tb {

void BallTarget::Awake() { share = this; }

void BallTarget::Start() {
    if (_ball) _ballRigidBody = _ball->GetComponent<Rigidbody>();
    Kick::EventShoot.Add(this, "event_shoot", [this] { event_shoot(); });
    GoalDetermine::EventFinishShoot.Add(this, "shootFinish", [this](bool g, Area a) { shootFinish(g, a); });
}

void BallTarget::OnDestroy() {
    Kick::EventShoot.Remove(this, "event_shoot");
    GoalDetermine::EventFinishShoot.Remove(this, "shootFinish");
    if (share == this) share = nullptr;
}

void BallTarget::FixedUpdate() {
    if (!_isShoot || !_ballRigidBody || !_ballTarget || !_endPoint) return;
    const Vector3 v = _ballRigidBody->velocity();
    const Vector3 p = _ball->transform.position();
    // Compares squared speed, so below roughly 0.03 units per second the ball counts as still and
    // no near-zero vector is normalised.
    if (glm::dot(v, v) <= 0.001f) {
        _ballTarget->transform.SetPosition(Vector3(0.f));
    } else {
        Vector3 hit;
        const Vector3 planePoint = _endPoint->transform.position();
        if (LinePlaneIntersection(hit, p, Normalized(v), _endPoint->transform.up(), planePoint)) {
            // Keeps the marker near the goal: a hit at x 7, y -1 is shown at x 5, y 0.
            hit.y = std::clamp(hit.y, 0.f, 3.f);
            hit.x = std::clamp(hit.x, -5.f, 5.f);
            _ballTarget->transform.SetPosition(hit);
        } else {
            _ballTarget->transform.SetPosition(Vector3(p.x, p.y, planePoint.z));
        }
    }
    _previousPos = p;
    if (_ballTargetPrevious) _ballTargetPrevious->transform.SetPosition(p);
}

}  // namespace tb
