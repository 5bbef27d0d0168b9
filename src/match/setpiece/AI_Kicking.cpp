/*
 * Takes computer shots by planning a curved path from ball to goal and bending the ball's velocity
 * toward it in flight. The shot goes into the goal at z = 0 from negative z. shoot has createPath
 * pick random end, middle and curve values and sample them into points stored from goal to ball,
 * so _index starts at the last point and falls as the ball advances. Update then calls steer until
 * the last point is passed, or hands the frame to Kick when the user shoots.
 */
#include "match/setpiece/AI_Kicking.h"

#include <cmath>

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/setpiece/MyMultiSelection.h"
#include "match/setpiece/Wall.h"
#include "platform/core/Random.h"
#include "platform/core/Trace.h"

namespace tb {

// Rows must stay in order of rising distance, because createPath stops at the first pair whose far
// row reaches the ball.
AI_Kicking::AI_Kicking()
    : dataShootAI{
          DataShootAI(16.5f, 2.6f, 2.1f, 2.4f, 4.3f, 0.145f, 0.76f),
          DataShootAI(19.f, 2.8f, 2.2f, 2.4f, 4.3f, 0.145f, 1.5f),
          DataShootAI(21.f, 2.8f, 2.2f, 2.4f, 4.3f, 0.145f, 1.8f),
          DataShootAI(23.f, 2.8f, 2.3f, 2.55f, 4.3f, 0.145f, 2.2f),
          DataShootAI(27.f, 3.0f, 1.8f, 2.6f, 4.3f, 0.145f, 2.6f),
          DataShootAI(35.f, 3.2f, 1.6f, 2.8f, 4.3f, 0.145f, 2.8f),
      } {}

AI_Kicking::~AI_Kicking() {
    // Another instance may have taken over the shared pointer by now, and it must not be cleared.
    if (shareAI == this) shareAI = nullptr;
}

void AI_Kicking::Awake() {
    Kick::Awake();
    shareAI = this;
    _ballPath.clear();
    _shootDirection = Direction::Both;
}

void AI_Kicking::Start() {
    Kick::Start();
    _isShootByAI = false;
    _multiSelection = gameObject()->GetComponent<MyMultiSelection>();
    if (_multiSelection) _multiSelection->_gos.clear();
}

void AI_Kicking::goalEvent(bool isGoal, Area area) { Kick::goalEvent(isGoal, area); }

void AI_Kicking::reset() {
    Kick::reset();
    _isShootByAI = false;
}

void AI_Kicking::reset(float x, float z) {
    Kick::reset(x, z);
    _isShootByAI = false;
    // Stops the crossing trace of the previous shot, so that moving the ball is not recorded as a
    // crossing.
    _watchCrossing = false;
}

void AI_Kicking::shoot() { shoot(_shootDirection, _curveLevel, _difficulty); }

void AI_Kicking::shoot(Direction shootDirection, float curveLevel, float difficulty) {
    EventShoot.Raise();
    _isShootByAI = true;
    _ballPath = createPath(shootDirection, curveLevel, difficulty, transform().position());
    // The last point is the one nearest the ball. An empty path gives -1, which steer takes as
    // nothing to follow.
    _index = static_cast<int>(_ballPath.size()) - 1;
    _watchCrossing = true;
    // Starts the crossing check from this shot's position rather than one left over from an
    // earlier shot.
    _previousBallPosition = transform().position();
    if (Trace::Active() && _controlPoints.size() == 3) {
        auto vec = [](const Vector3& v) { return Json::array({v.x, v.y, v.z}); };
        Trace::Emit("ai_shot", {{"end", vec(_controlPoints[0])},
                                {"mid", vec(_controlPoints[1])},
                                {"ball", vec(_controlPoints[2])},
                                {"points", _ballPath.size()},
                                {"curveLevel", curveLevel},
                                {"difficulty", difficulty}});
    }
    if (_multiSelection) {
        _multiSelection->count = static_cast<int32_t>(_ballPath.size());
        // The markers of the previous path are destroyed before the list is cleared, since the
        // list is what finds them again.
        for (GameObject* go : _multiSelection->_gos)
            if (go) Engine::Current().Destroy(go);
        _multiSelection->_gos.clear();
        for (const Vector3& p : _ballPath) {
            GameObject* marker = Engine::Current().CreateObject("PathPoint");
            marker->transform.SetPosition(p);
            _multiSelection->_gos.push_back(marker);
        }
    }
}

void AI_Kicking::Update() {
    WatchCrossing();
    // The player shoots while the computer keeps goal (a scene without a flying keeper plays as the player's).
    const bool keeperByComputer = !GoalKeeperHorizontalFly::share || GoalKeeperHorizontalFly::share->IsAIControl();
    if ((keeperByComputer || _personAgainstPerson) && willBeShootByUser) {
        Kick::Update();
        return;
    }
    if (_isShooting && _isShootByAI) steer();
}

void AI_Kicking::WatchCrossing() {
    // Where a computer shot crosses the goal line, for the trace.
    if (!_watchCrossing || !_ball) return;
    const Vector3 p = _ball->position();
    if (p.z >= 0 && _previousBallPosition.z < 0) {
        // Interpolates to z = 0 between two frames: from z = -0.4 to 0.6 the fraction is 0.4. The
        // divisor is positive because the old z is below zero and the new one is not.
        const Vector3 at =
            glm::mix(_previousBallPosition, p, -_previousBallPosition.z / (p.z - _previousBallPosition.z));
        if (Trace::Active()) Trace::Emit("ai_cross", {{"x", at.x}, {"y", at.y}});
        _watchCrossing = false;
    }
    _previousBallPosition = p;
}

void AI_Kicking::steer() {
    if (!_ball || _ballPath.empty() || _index < 0 || _index >= static_cast<int>(_ballPath.size())) {
        _isShootByAI = false;
        return;
    }
    const float z = _ball->position().z;
    while (z > _ballPath[_index].z && _index > 0) --_index;
    // True only when the loop stopped at index 0 with the ball already beyond that point, so the
    // decrement gives -1 and steering ends.
    if (z > _ballPath[_index].z) {
        --_index;
        if (_index < 0) {
            _isShootByAI = false;  // past the release point the ball flies free
            return;
        }
    }
    const Vector3 point = _ballPath[_index];
    // Target and ball must be in the same local frame before their difference gives the angles.
    const Vector3 pointLocal = _ballParent ? _ballParent->InverseTransformPoint(point) : point;
    const Vector3 ballLocal = transform().localPosition();
    const Vector3 d = Normalized(pointLocal - ballLocal);
    const float a = std::atan2(d.x, d.z);
    const float e = std::atan2(d.y, d.z);
    const float v = _zVelocity;
    // With forward speed v, the sideways speed that meets the point is v times the
    // sideways-to-forward ratio: at v = 20 and a ratio of 0.1 it is 2. The vertical speed is found
    // the same way.
    const float vxTarget = v * std::tan(a);
    yVelocityTarget = v * std::tan(e);
    const Vector3 world = _ball->velocity();
    // Standing still (the first frame of the shot) the time to the point is unbounded: full correction.
    _remainTimeToNextPointZ = world.z > 1e-6f ? std::fabs(point.z - z) / world.z : 1e6f;
    // The remaining seconds, capped at 1, serve as the share of the correction applied: 0.25
    // seconds left moves the velocity a quarter of the way to its target. Close to a point the
    // forward distance shrinks and the tangents grow, and the small share damps them.
    const float T = Clamp01(_remainTimeToNextPointZ);
    const Vector3 vl = VelocityInShotFrame();
    SetVelocityInShotFrame(Vector3(vl.x + (vxTarget - vl.x) * T, vl.y + (yVelocityTarget - vl.y) * T, v));
}

std::vector<Vector3> AI_Kicking::SampleCurve(Ease ease, const std::vector<Vector3>& points, int samples) {
    std::vector<Vector3> out;
    // A quadratic curve needs three control points, and fewer than two samples would divide by
    // zero below. Callers get an empty list.
    if (points.size() < 3 || samples < 2) return out;
    out.reserve(static_cast<size_t>(samples));
    for (int k = 0; k < samples; ++k) {
        // Easing changes how the samples are spread along the curve; the first and last fractions
        // are 0 and 1.
        const float s = EaseValue(ease, static_cast<float>(k) / static_cast<float>(samples - 1));
        // De Casteljau: two rounds of linear interpolation.
        const Vector3 a = glm::mix(points[0], points[1], s);
        const Vector3 b = glm::mix(points[1], points[2], s);
        out.push_back(glm::mix(a, b, s));
    }
    return out;
}

// Here slide counts the inner samples, so 10 gives 12 in all. The walk runs from goal to ball and
// interpolates between the first sample below z and the one before it. If no sample lies below z,
// the result is the origin.
Vector3 AI_Kicking::findPointInPathAtZ(Ease ease, const std::vector<Vector3>& points, int slide, float z) const {
    const std::vector<Vector3> s = SampleCurve(ease, points, slide + 2);
    for (size_t j = 0; j < s.size(); ++j) {
        if (!(s[j].z < z)) continue;
        if (j == 0) return s[0];
        const float span = s[j - 1].z - s[j].z;
        const float t = span != 0 ? Clamp01((z - s[j].z) / span) : 0.f;
        return glm::mix(s[j], s[j - 1], t);
    }
    return Vector3(0.f);
}

float AI_Kicking::MouthTop() const {
    // The highest ball centre that still passes under the bar, with a little room for the free flight.
    if (!GoalDetermine::share || !GoalDetermine::share->_pointUp) return 1e9f;
    return GoalDetermine::share->_pointUp->position().y - _mouthTopMargin;
}

std::vector<Vector3> AI_Kicking::createPath(Direction direction, float curveLevel, float difficulty, Vector3 b) {
    const float dist = std::hypot(std::fabs(b.x), std::fabs(b.z));
    // The integer range leaves out its upper end, so this is an even choice between 0 and 1.
    if (direction == Direction::Both) direction = Random::Range(0, 2) == 0 ? Direction::Left : Direction::Right;

    // Heights by distance: blended between the two rows around the ball's distance.
    DataShootAI row = dataShootAI.empty() ? DataShootAI(0, 2.8f, 2.2f, 2.4f, 4.3f, 0.145f, 1.5f) : dataShootAI.back();
    for (size_t i = 0; i + 1 < dataShootAI.size(); ++i) {
        const DataShootAI& r0 = dataShootAI[i];
        const DataShootAI& r1 = dataShootAI[i + 1];
        if (dist <= r1._distance) {
            const float span = r1._distance - r0._distance;
            // A ball at 20 between rows at 19 and 21 gives 0.5. Closer than the first row the
            // clamp holds that row's values; beyond the last row no pair matches and the last row
            // stays in use.
            const float t = span != 0 ? Clamp01((dist - r0._distance) / span) : 0.f;
            auto mix = [t](float x, float y) { return x + (y - x) * t; };
            row._distance = dist;
            row._yMid_Min = mix(r0._yMid_Min, r1._yMid_Min);
            row._yMid_Max = mix(r0._yMid_Max, r1._yMid_Max);
            row._yEnd_Min_When_Mid_Min = mix(r0._yEnd_Min_When_Mid_Min, r1._yEnd_Min_When_Mid_Min);
            row._yEnd_Max_When_Mid_Min = mix(r0._yEnd_Max_When_Mid_Min, r1._yEnd_Max_When_Mid_Min);
            row._yEnd_Min_When_Mid_Max = mix(r0._yEnd_Min_When_Mid_Max, r1._yEnd_Min_When_Mid_Max);
            row._yEnd_Max_When_Mid_Max = mix(r0._yEnd_Max_When_Mid_Max, r1._yEnd_Max_When_Mid_Max);
            break;
        }
    }

    // A high middle point forces a low end point.
    float midY = Random::Range(row._yMid_Min, row._yMid_Max);
    const float midSpan = std::fabs(row._yMid_Max - row._yMid_Min);
    // How far the middle height lies from _yMid_Min toward _yMid_Max, from 0 to 1. It blends the
    // end limits between their two sets; equal heights give 0 instead of a division by zero.
    const float u = midSpan > 0 ? std::fabs(midY - row._yMid_Min) / midSpan : 0.f;
    // The far rows reach above the crossbar; the end height stays under the mouth's top.
    const float top = MouthTop();
    const float endYmin = std::min(Lerp(row._yEnd_Min_When_Mid_Min, row._yEnd_Min_When_Mid_Max, u), top);
    const float endYmax = std::min(Lerp(row._yEnd_Max_When_Mid_Min, row._yEnd_Max_When_Mid_Max, u), top);
    float endY = Random::Range(endYmin, endYmax);

    // Across the goal: a higher difficulty aims nearer the post.
    const float inner = 3.3f * Clamp01(difficulty);
    const float endX = direction == Direction::Right ? Random::Range(inner, 3.45f) : Random::Range(-3.45f, -inner);

    // Curve limits: near a post the curve toward its outside is limited by distance.
    if (std::fabs(b.z) > 32) {
        _maxLeft = -3.5f;
        _maxRight = 3.5f;
    } else {
        // Maps a distance of 16.5 to 0 and 32 to 1, so a ball at 24.25 reads the curve at 0.5.
        const float c = _animationCurve.Evaluate(Clamp01((std::fabs(b.z) - 16.5f) / 15.5f));
        const float lim = 3.5f * c;
        // If c is 0.4, lim is 1.4, and an end halfway to 3.4 allows a right curve of up to 2.45.
        // An end in the centre keeps the full 3.5.
        _maxRight = Lerp(3.5f, lim, endX / 3.4f);
        _maxLeft = Lerp(-3.5f, -lim, endX / -3.4f);
    }

    // Raises the least curve: at level 0 the offset lies between 0 and the limit, at level 1
    // between 95% of the limit and the limit, or 3.325 to 3.5 when the limit is 3.5.
    const float f = 0.95f * Clamp01(curveLevel);
    const float left = Random::Range(_maxLeft, f * _maxLeft);
    const float right = Random::Range(f * _maxRight, _maxRight);
    const float offset = Random::Range(0, 2) == 0 ? left : right;
    EventChangeCurveRange.Raise(offset);

    // The middle point stands in the wall's plane for a far ball, else halfway to the goal line.
    float midZ = b.z < -22 ? b.z + 11 : b.z * 0.5f;
    // With no wall to clear, the heights are drawn afresh without the distance rows, and the
    // middle point returns to halfway.
    if (Wall::share && !Wall::share->IsWall()) {
        endY = Random::Range(0.145f, std::min(2.8f, top));
        midY = Random::Range(0.145f, 4.3f);
        midZ = b.z * 0.5f;
    }

    // The order goal, middle, ball sets the order of the samples and so the direction of _index.
    // The curve is only pulled toward its middle point: at its halfway parameter an offset of 3
    // moves it 1.5 off the straight line.
    const std::vector<Vector3> control = {Vector3(endX, endY, 0), Vector3((b.x + endX) / 2 + offset, midY, midZ), b};
    _controlPoints = control;
    const std::vector<Vector3> samples = SampleCurve(easeType, control, 12);
    std::vector<Vector3> path;
    // This point at z = -3 becomes index 0, the last one steered to before the ball flies free. It
    // also means pop_back below always has an element to remove.
    path.push_back(findPointInPathAtZ(easeType, control, 10, -3.0f));
    for (const Vector3& s : samples)
        if (s.z < -_ballControlLimit) path.push_back(s);
    // A ball already inside the control limit adds no samples, so this removes the only point; the
    // path is then empty and steer ends at once.
    path.pop_back();  // the ball's own position
    return path;
}

}  // namespace tb
