#pragma once
// The ball's flight between touches, one rule for the ball and for anything that looks ahead at it. The ball
// keeps its forward speed along the shot frame (the shot controller holds it every frame of a flight), and each
// physics step adds gravity to its velocity and then moves it by that velocity, in the physics world's order.
// Spin does not bend it: a bent shot is the sideways speed the finger added.
#include "platform/core/Math.h"

namespace tb::BallFlight {

// A shot-frame velocity with its forward part held at the turn's speed.
inline Vector3 HoldForwardSpeed(Vector3 local, float forwardSpeed) {
    local.z = forwardSpeed;
    return local;
}

// The ball's centre and velocity in the world.
struct State {
    Vector3 position{0.f};
    Vector3 velocity{0.f};
};

// One physics step of free flight.
inline void Step(State& s, const Vector3& gravity, float dt) {
    s.velocity += gravity * dt;
    s.position += s.velocity * dt;
}

}  // namespace tb::BallFlight
