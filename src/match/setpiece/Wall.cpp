#include "match/setpiece/Wall.h"

#include <algorithm>
#include <cmath>

#include "match/keeper/GoalKeeper.h"
#include "platform/core/Random.h"
#include "platform/core/Trace.h"

namespace tb {

void Wall::Awake() {
    share = this;
    _bodies.clear();
    _isWall = false;
    for (GameObject* body : _bodiesEditor)
        if (body && body->activeInHierarchy()) body->SetActive(false);
}

void Wall::OnDestroy() {
    if (share == this) share = nullptr;
}

void Wall::SetIsWall(bool value) {
    const bool was = _isWall;
    _isWall = value;
    SetActiveWall(value);
    if (!value && Trace::Active()) Trace::Emit("wall", {{"count", 0}});
    // A wall taken away leaves the keeper's stance beside it: he goes back to the middle of the angle.
    if (was && !value && GoalKeeper::share) GoalKeeper::share->placeGK();
}

void Wall::SetActiveWall(bool active) {
    for (auto* list : {&_bodies, &_bodiesEditor})
        for (GameObject* body : *list)
            if (body && body->activeInHierarchy() != active) body->SetActive(active);
}

// The goal centre is the world origin, so the negated ball position points at it. A ball at (-10,
// 0, -20) gives atan2(20, 10) = 63.4 degrees and a heading of 26.6, for which PlayersFor answers
// 4.
float Wall::Heading(const Vector3& ballPosition) {
    const Vector3 d = Normalized(-ballPosition);
    return std::atan2(d.z, d.x) * -57.29578f + 90;
}

int Wall::PlayersFor(float angle) {
    const float a = std::fabs(angle);
    if (a < 10) return 6;
    if (a < 20) return 5;
    if (a < 30) return 4;
    if (a < 40) return 3;
    return 2;
}

void Wall::setWall(const Vector3& ballPosition) {
    if (!_isWall) {
        SetActiveWall(false);
        return;
    }
    const float angle = Heading(ballPosition);
    const int n = PlayersFor(angle);

    // The previous wall goes back to the pool.
    for (GameObject* body : _bodies) _bodiesEditor.push_back(body);
    _bodies.clear();
    for (GameObject* body : _bodiesEditor)
        if (body) body->SetActive(false);

    for (int i = 0; i < n && !_bodiesEditor.empty(); ++i) {
        const int k = Random::Range(0, static_cast<int>(_bodiesEditor.size()));
        _bodies.push_back(_bodiesEditor[static_cast<size_t>(k)]);
        _bodiesEditor.erase(_bodiesEditor.begin() + k);
    }

    const Vector3 P = LinePoint(ballPosition);
    const float s = angle >= 0 ? 0.5f : -0.5f;
    float x = P.x - s;
    for (GameObject* body : _bodies) {
        if (!body) continue;
        body->transform.SetPosition(Vector3(x, 0, P.z));
        x += s;
        body->SetActive(true);
    }
    if (Trace::Active()) {
        Json xs = Json::array();
        for (GameObject* body : _bodies)
            if (body) xs.push_back(body->transform.position().x);
        Trace::Emit("wall", {{"count", _bodies.size()}, {"z", P.z}, {"x", xs}});
    }
    // The keeper was placed with the ball; now that the wall stands he takes his stance beside it.
    if (GoalKeeper::share) GoalKeeper::share->placeGK();
}

Vector3 Wall::LinePoint(const Vector3& ballPosition) const {
    // The line from the ball to the near post, where it crosses the plane 11 units in front of the ball.
    GameObject* pole = Heading(ballPosition) > 0 ? _poleLeft : _poleRight;
    const Vector3 post = pole ? pole->transform.position() : Vector3(0.f);
    const Vector3 dir = Normalized(post - ballPosition);
    Vector3 P(0.f);
    if (dir.z != 0) {
        const float planeZ = ballPosition.z + 11;
        const float t = (planeZ - ballPosition.z) / dir.z;
        P = ballPosition + dir * t;
        P.z = planeZ;
    }
    P.y = 0;
    return P;
}

float Wall::ShadowEdge(const Vector3& ballPosition) const {
    const float angle = Heading(ballPosition);
    const float s = angle >= 0 ? 0.5f : -0.5f;
    const Vector3 P = LinePoint(ballPosition);
    // The first player stands half a step short of the line, the last (n - 2) steps beyond it; the edge is
    // the side of the one farther from the near post (for a ball dead in front the wall runs outward from
    // the line, so that is the first).
    const float first = P.x - s, last = P.x + s * static_cast<float>(PlayersFor(angle) - 2);
    const float margin = _halfWidth + 0.11f;
    const float edge = angle > 0 ? std::max(first, last) + margin : std::min(first, last) - margin;
    const float depth = P.z - ballPosition.z;
    if (depth <= 0) return edge;
    return ballPosition.x + (edge - ballPosition.x) * (-ballPosition.z) / depth;
}

void Wall::setWallAlpha(bool isFront) {
    const float alpha = isFront ? 1.0f : 0.4f;
    for (WallRenderer& r : _renderers) {
        if (r.materials.size() < 3) continue;
        // The opaque shader ignores alpha, so the uniform has to change shader as well.
        if (r.materials[2]) r.materials[2]->shader = isFront ? "Diffuse" : "Transparent/Diffuse";
        for (int i = 0; i < 3; ++i)
            if (r.materials[static_cast<size_t>(i)]) r.materials[static_cast<size_t>(i)]->color.a = alpha;
    }
}

}  // namespace tb
