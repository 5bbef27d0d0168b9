/*
 * Runs the keeper through one shot, driven by the shot events and the physics step. Each step
 * predicts the ball's pass point, derives the animation parameters from it and the target marker,
 * and then tests whether to dive; that order matters, because the dive picks its clip by the
 * distance just computed. The frame callbacks decide from the animator's state which parameters
 * may still change, and weight the hands. Between shots _isShootEnd halts all but the velocity
 * capture, and _isJumped limits a shot to one dive.
 */
#include "match/keeper/GoalKeeper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeperClone.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/setpiece/BallTarget.h"
#include "match/setpiece/Wall.h"
#include "match/shot/Kick.h"
#include "platform/core/Log.h"
#include "platform/core/Trace.h"

namespace tb {

namespace {
std::string VecText(const Vector3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}
}  // namespace

void GoalKeeper::Awake() {
    share = this;
    _cachedTrans = &transform();
    _animator = gameObject()->GetComponent<Animator>();
    RegisterMethod("onAnimEnd_Idle", [this] { onAnimEnd_Idle(); });
}

void GoalKeeper::Start() {
    Kick::EventShoot.Add(this, "eventShootBegin", [this] { eventShootBegin(); });
    GoalDetermine::EventFinishShoot.Add(this, "eventShootFinish", [this](bool g, Area a) { eventShootFinish(g, a); });
    if (BallTarget::share) _ballTarget = BallTarget::share->gameObject();
    if (GoalKeeperClone::share) _animatorSave = GoalKeeperClone::share->gameObject()->GetComponent<Animator>();
    if (Kick::share) _ball = Kick::share->gameObject();
    // Nothing is predicted or dived for until the first shot event clears this.
    _isShootEnd = true;
}

void GoalKeeper::OnDestroy() {
    Kick::EventShoot.Remove(this, "eventShootBegin");
    GoalDetermine::EventFinishShoot.Remove(this, "eventShootFinish");
    // Another keeper's Awake may have taken over the pointer, so it is cleared only while it is
    // still this one.
    if (share == this) share = nullptr;
}

Rigidbody* GoalKeeper::BallBody() const { return _ball ? _ball->GetComponent<Rigidbody>() : nullptr; }

// A dive that was still playing when the last shot ended leaves the flying keeper's dive flags set; left
// alone they read as "a dive has just ended" on the next shot and slide him away from a central ball.
static void ClearFlightFlags() {
    if (auto* fly = GoalKeeperHorizontalFly::share) {
        fly->isSaving = false;
        fly->previousIsSaving = false;
    }
}

// Rearms the dive and the catch announcement, but not _isTouchedTheBall: reset() does that, so it
// has to run between shots or the hands stay without weight.
void GoalKeeper::eventShootBegin() {
    _isJumped = false;
    _isShootEnd = false;
    _catchHeard = false;
    _ballTurned = false;
    ClearFlightFlags();
    UpdatePassPoint();
}

void GoalKeeper::eventShootFinish(bool, Area) { _isShootEnd = true; }

void GoalKeeper::reset() {
    _isTouchedTheBall = 1;
    // Counts as already dived, so he cannot jump before eventShootBegin clears it.
    _isJumped = true;
    _ballTurned = false;
    ClearFlightFlags();
    if (_animator) _animator->Play("idle", 0, 0.f);
    placeGK();
}

namespace {
// The point on the line from the ball P to the bisector of the angle A-P-B (where it meets the segment A-B)
// at depth z, or the line's nearer end when z lies outside it; all horizontal.
Vector3 OnBisector(const Vector3& P, const Vector3& A, const Vector3& B, float z) {
    auto flat = [](const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); };
    const float dA = flat(P, A), dB = flat(P, B);
    // The bisector splits A-B in the ratio of the distances to P. With dA 10 and dB 20, D lies a
    // third of the way from A to B, nearer the closer post. If both distances are zero, the
    // midpoint serves.
    Vector3 D = dA + dB > 0 ? (B * dA + A * dB) / (dA + dB) : (A + B) * 0.5f;
    float t = D.z != P.z ? (z - P.z) / (D.z - P.z) : 1.f;
    t = std::clamp(t, 0.f, 1.f);
    return Vector3(P.x + t * (D.x - P.x), 0.f, P.z + t * (D.z - P.z));
}
}  // namespace

void GoalKeeper::placeGK() {
    // The first turn is placed before this keeper's start: find the ball here rather than stand in the middle.
    if (!_ball && Kick::share) _ball = Kick::share->gameObject();
    if (!_ball || !GoalDetermine::share || !GoalDetermine::share->_poleLeft || !GoalDetermine::share->_poleRight)
        return;
    const Vector3 P = _ball->transform.position();
    const Vector3 A = GoalDetermine::share->_poleLeft->position();
    const Vector3 B = GoalDetermine::share->_poleRight->position();
    Vector3 pos = OnBisector(P, A, B, _goalKeeperZ);
    if (Wall* wall = Wall::share; wall && wall->IsWall() && _wallCover > 0) {
        // The wall hides the near post's side of the mouth from the ball: he moves toward the middle of the
        // angle that it leaves open, far enough that the open side is no free goal, not so far that a chip
        // over the wall finds the near post empty.
        const bool nearLeft = Wall::Heading(P) > 0;
        const Vector3& farPost = nearLeft ? B : A;
        // The shadow's edge is kept half a metre inside both posts, so the open angle never
        // shrinks to nothing at the far post.
        const float lo = std::min(A.x, B.x) + 0.5f, hi = std::max(A.x, B.x) - 0.5f;
        Vector3 edge(std::clamp(wall->ShadowEdge(P), lo, hi), farPost.y, farPost.z);
        const Vector3 open = nearLeft ? OnBisector(P, edge, B, _goalKeeperZ) : OnBisector(P, A, edge, _goalKeeperZ);
        pos += (open - pos) * _wallCover;
    }
    _cachedTrans->SetPosition(pos);
    Debug::Log("<color=#c3ff44>Place GK Pos = " + VecText(pos) + "</color>");
}

void GoalKeeper::CaptureBallVelocity() {
    if (Rigidbody* body = BallBody()) _ballVelocityBeforeStep = body->velocity();
}

void GoalKeeper::FixedUpdate() {
    // Comes before the early return, so the stored velocity stays current between shots as well.
    CaptureBallVelocity();
    if (_isShootEnd) return;
    updateFrame = true;
    UpdatePassPoint();
    if (isEvaluateTarget) evaluateTarget();
    if (updateParams && _ball && _ball->transform.position().z < 0) updateParamToAnimator();
    if (!_isJumped) checkJump();
}

void GoalKeeper::UpdatePassPoint() {
    Rigidbody* body = BallBody();
    if (!body) return;
    const Vector3 p = body->position(), v = body->velocity();
    const float depth = _cachedTrans->position().z;
    // A ball that is standing, going back or already level with him has no crossing ahead. Its own
    // position is used, which also avoids dividing by a speed near zero.
    if (v.z <= 1e-3f || p.z >= depth) {
        _passPoint = p;
        return;
    }
    // For a ball 10 m short of his depth, at height 0, with v.z 20 and v.y 5, t is 0.5 and the
    // height 2.5 - 1.23 = 1.27 m. The result is never below the ground.
    const float t = (depth - p.z) / v.z;
    _passPoint = Vector3(p.x + v.x * t, std::max(0.f, p.y + v.y * t - 0.5f * 9.81f * t * t), depth);
}

void GoalKeeper::evaluateTarget() {
    if (!_ballTarget) return;
    const Vector3 target = _ballTarget->transform.position();
    const float dx = target.x - _cachedTrans->position().x;
    const float h = _passPoint.y;
    // Sideways offset comes from the marker, height from the pass point. With the default limits,
    // dx of -0.4, 0 and 0.4 gives direction 0, 0.5 and 1; an offset of 1.4 gives distance 0.5, and
    // a height of 1.05 gives 0.5.
    _direction = (std::clamp(dx, -_minDistance, _minDistance) + _minDistance) / (2 * _minDistance);
    _distance = (std::clamp(std::fabs(dx), _minDistance, _maxDistance) - _minDistance) / (_maxDistance - _minDistance);
    _height = (std::clamp(h, _minHeight, _maxHeight) - _minHeight) / (_maxHeight - _minHeight);
}

void GoalKeeper::updateParamToAnimator() {
    if (!_animator || !_animator->enabled()) return;
    auto both = [&](const char* name, float v) {
        _animator->SetFloat(name, v);
        if (_animatorSave) _animatorSave->SetFloat(name, v);
    };
    if (_updateDirection) both("direction", _direction);
    both("distance", _distance);
    // After a touch the height stays as it was, so a deflected ball does not reshape the dive
    // under way.
    if (_isTouchedTheBall == 1) both("height", _height);
}

void GoalKeeper::checkJump() {
    Rigidbody* body = BallBody();
    if (!_animatorSave || !body || !_ballTarget) return;
    _jumpDuration = _animatorSave->GetCurrentAnimatorStateInfo(0).length * _delayFactor;
    _speedBall = body->velocity().z;
    if (_speedBall <= 0) return;
    _timeLeftForBallToReachEndPoint = (_ballTarget->transform.position().z - body->position().z) / _speedBall;
    // A ball past the marker has negative time left and starts no dive.
    if (_timeLeftForBallToReachEndPoint < 0 || _timeLeftForBallToReachEndPoint > _jumpDuration) return;
    _isJumped = true;
    // The later the ball is noticed, the further into the clip he starts. With a window of 0.5,
    // 0.45 left and the default factor 2, the start is 0.1.
    _startTime = (_jumpDuration - _timeLeftForBallToReachEndPoint) * _predictFactor;
    doJump(_startTime);
}

void GoalKeeper::doJump(float startTime) {
    // With the default limits this means the marker is less than 0.6 m to his side.
    const char* state = _distance < 0.1f ? "save center" : "save";
    if (_animator) _animator->Play(state, 0, startTime);
    isShot = true;
    if (Trace::Active()) Trace::Emit("keeper_dive", {{"state", state}, {"start", std::round(startTime * 1e4) / 1e4}});
}

void GoalKeeper::Update() {
    if (!_animator) return;
    const AnimatorStateInfo info = _animator->GetCurrentAnimatorStateInfo(0);
    const std::string& state = info.name;
    if (state == "idle" || state == "move left" || state == "move right") {
        updateParams = true;
        _updateDirection = true;
    } else if (state == "save" || state == "save center") {
        updateParams = true;
        // The side is fixed once a dive plays, while distance and height may still follow the
        // ball.
        _updateDirection = false;
        if (isShot) isShot = false;
    } else {
        updateParams = false;
        _updateDirection = false;
    }
}

bool GoalKeeper::PlayingSave() const {
    if (!_animator) return false;
    const auto info = _animator->GetCurrentAnimatorStateInfo(0);
    return info.IsName("save") || info.IsName("save center");
}

float GoalKeeper::GetHitWeight(const AnimationCurve& curve) const {
    if (!PlayingSave() || !_ballTarget) return 0;
    const Vector3 target = _ballTarget->transform.position();
    if (_passPoint.y >= 2.5f) return 0;
    const float ballZ = _ball ? _ball->transform.position().z : 0.f;
    // Any zero factor releases the hands: the clip's curve, a touch already made, or the curve
    // over the depth left between ball and marker.
    return curve.Evaluate(_animator->GetCurrentAnimatorStateInfo(0).normalizedTime) * _isTouchedTheBall *
           distanceWeight.Evaluate(std::fabs(target.z - ballZ));
}

void GoalKeeper::OnAnimatorIK(int) {
    if (!_animator || !_ballTarget) return;
    hitWeight = GetHitWeight(ravoFreeHitWeight);
    const Vector3 goal = _passPoint;
    _animator->SetIKPosition(AvatarIKGoal::LeftHand, goal);
    _animator->SetIKPosition(AvatarIKGoal::RightHand, goal);
    // The doubling gives both hands full weight at direction 0.5; at 1 the left hand gets twice
    // the weight and the right none.
    _animator->SetIKPositionWeight(AvatarIKGoal::LeftHand, 2 * _direction * hitWeight * _weight);
    _animator->SetIKPositionWeight(AvatarIKGoal::RightHand, 2 * (1 - _direction) * hitWeight * _weight);
}

void GoalKeeper::LateUpdate() {
    // Refreshes the weight only in frames that followed an active physics step.
    if (updateFrame) {
        updateFrame = false;
        UpdateIK();
    }
}

void GoalKeeper::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || collision.gameObject->tag != "Ball") return;
    // Set even after the shot has ended or the catch was announced; only the event below is
    // limited to one per shot.
    _isTouchedTheBall = 0;
    // The body's fifteen colliders meet the ball several times in one save; it is one catch.
    if (!_isShootEnd && !_catchHeard) {
        _catchHeard = true;
        EventBallHitGK.Raise();
    }
}

}  // namespace tb
