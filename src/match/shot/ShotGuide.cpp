/*
 * Predicts the course of a shot that can still be bent and thins it into spaced points for a line.
 * LateUpdate asks showing() first; when it holds, Predict steps a copy of the ball's state
 * forward, and the result is kept in course_ and drawn from there. When it does not hold, both
 * course and line are emptied, so no old course stays on screen.
 */
#include "match/shot/ShotGuide.h"

#include "match/keeper/ShotReplay.h"
#include "match/shot/BallFlight.h"
#include "match/shot/Kick.h"
#include "platform/core/Time.h"
#include "platform/physics/Physics.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

ShotGuide::Course ShotGuide::Predict(const Kick& kick, float maxSeconds) {
    Course c;
    if (!kick._ball) return c;
    // The velocity the next physics step starts from: the forward speed as the controller holds it.
    const Vector3 local = BallFlight::HoldForwardSpeed(kick.VelocityInShotFrame(), kick._zVelocity);
    BallFlight::State s{kick._ball->position(), kick._ballParent ? kick._ballParent->TransformDirection(local) : local};
    const PhysicsWorld* world = PhysicsWorld::Current();
    const Vector3 gravity = world ? world->gravity() : Vector3(0, -9.81f, 0);
    const float dt = Time::fixedDeltaTime > 0 ? Time::fixedDeltaTime : 0.008f;
    float radius = 0;
    if (auto* sphere = kick._ball->gameObject()->GetComponent<SphereCollider>()) radius = sphere->radius;
    c.points.push_back(s.position);
    for (int i = 0, steps = static_cast<int>(maxSeconds / dt); i < steps; ++i) {
        const Vector3 before = s.position;
        BallFlight::Step(s, gravity, dt);
        if (s.position.z >= 0 && before.z < 0) {
            // The share of the step covered when z reaches 0: from z = -0.1 to 0.3 it is 0.1 / 0.4
            // = 0.25, so the crossing lies a quarter of the way along.
            const float f = -before.z / (s.position.z - before.z);
            c.crossing = before + (s.position - before) * f;
            // A centre lower than the radius here has already met the ground, so the point is kept
            // but does not count as a crossing in the air.
            c.crossesLine = c.crossing.y >= radius;
            c.points.push_back(c.crossing);
            return c;
        }
        c.points.push_back(s.position);
        // Where the ball would meet the ground the course is no longer free flight.
        if (s.position.y < radius) return c;
    }
    return c;
}

void ShotGuide::Awake() { share = this; }

void ShotGuide::OnDestroy() {
    if (share == this) share = nullptr;
}

void ShotGuide::Switch(bool value) {
    on = value;
    PlayerPrefs::SetInt(StoreKeys::kShotGuide, value ? 1 : 0);
    PlayerPrefs::Save();
}

bool ShotGuide::showing() const {
    const Kick* k = Kick::share;
    if (!on || !k || !k->_ball || ShotReplay::Busy()) return false;
    // The steering stops at the control line; the first movement past it only notes that.
    return k->_isShoot && k->_isShooting && k->_canControlBall && k->_ball->position().z < -k->_ballControlLimit;
}

void ShotGuide::LateUpdate() {
    if (!showing()) {
        course_ = Course{};
        if (line) line->points.clear();
        return;
    }
    course_ = Predict(*Kick::share);
    if (!line) return;
    line->points.clear();
    float along = 0;
    for (size_t i = 1; i < course_.points.size(); ++i) {
        along += glm::length(course_.points[i] - course_.points[i - 1]);
        if (along < clearOfBall) continue;
        // With the default spacing, points closer than 0.4 to the last one drawn are dropped,
        // except the course's final point, which goes in so that the line reaches its end.
        if (line->points.empty() || glm::length(course_.points[i] - line->points.back()) >= pointSpacing ||
            i + 1 == course_.points.size())
            line->points.push_back(course_.points[i]);
    }
}

}  // namespace tb
