#pragma once
// Tweens (value, position, scale, a smooth path) with easing, delay, update and completion callbacks,
// kill, and removal on completion; easing, curves, Bezier sampling, line-plane intersection and the
// smooth look-at follower.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

namespace tb {

enum class Ease {
    Linear,
    EaseInQuad,
    EaseOutQuad,
    EaseInOutQuad,
    EaseInCubic,
    EaseOutCubic,
    EaseInOutCubic,
    EaseOutBack
};
float EaseValue(Ease ease, float t);  // t in 0..1

struct TweenParams {
    float time = 1.f;
    float delay = 0.f;
    Ease ease = Ease::Linear;
    int loops = 1;  // plays this many times (restart loop); <= 0 loops forever
    // Callbacks by name, sent to the callback target (default: the tweened object).
    std::string onupdate;
    std::string oncomplete;
    GameObject* callbackTarget = nullptr;
    // Callbacks as functions, for engine-side users.
    std::function<void(float)> onUpdateFn;
    std::function<void()> onCompleteFn;
    bool worldSpace = true;  // position tweens move the world position
};

using TweenHandle = int;

class TweenSystem : public EngineSystem {
public:
    explicit TweenSystem(Engine& engine);
    ~TweenSystem() override;
    static TweenSystem* Current();

    TweenHandle ValueTo(GameObject* owner, float from, float to, const TweenParams& p);
    TweenHandle MoveTo(GameObject* target, const Vector3& to, const TweenParams& p);
    TweenHandle ScaleTo(GameObject* target, const Vector3& to, const TweenParams& p);
    // Moves through the points on a smooth curve (Catmull-Rom through each point); optionally turns the
    // object to `endRotation` along the way.
    TweenHandle MovePath(GameObject* target, const std::vector<Vector3>& points, const TweenParams& p,
                         const Quaternion* endRotation = nullptr);

    void Kill(TweenHandle h);
    void KillAll(GameObject* target);
    bool IsRunning(TweenHandle h) const;
    size_t Count() const { return tweens_.size(); }

    void AfterUpdate() override;
    void OnObjectDestroyed(GameObject* go) override;

private:
    enum class Kind { Value, Move, Scale, Path };
    struct Tween {
        TweenHandle id;
        Kind kind;
        GameObject* target;
        TweenParams p;
        float from = 0, to = 0;
        Vector3 v0{0.f}, v1{0.f};
        std::vector<Vector3> path;
        bool rotate = false;
        Quaternion r0{1, 0, 0, 0}, r1{1, 0, 0, 0};
        float elapsed = 0;
        int played = 0;
        bool begun = false;
        bool killed = false;
    };
    TweenHandle Add(Tween t);
    void Apply(Tween& t, float eased);

    Engine& engine_;
    std::vector<Tween> tweens_;
    TweenHandle next_ = 1;
};

// Point on a Catmull-Rom curve through `pts` at t in 0..1.
Vector3 PathPoint(const std::vector<Vector3>& pts, float t);

// Quadratic Bezier point at t.
Vector3 QuadraticBezier(const Vector3& p0, const Vector3& p1, const Vector3& p2, float t);

// Intersection of the line through `point` along `direction` with the plane; false when parallel.
bool LinePlaneIntersection(Vector3& out, const Vector3& point, const Vector3& direction, const Vector3& planeNormal,
                           const Vector3& planePoint);

// A curve of keys with tangents, evaluated as a cubic Hermite spline; clamped outside the first and last key.
struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
};
class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {}
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    float Evaluate(float t) const;
    const std::vector<Keyframe>& keys() const { return keys_; }
    void AddKey(Keyframe k);

private:
    std::vector<Keyframe> keys_;
};

// Turns its object smoothly toward a target after every frame's updates.
class SmoothLookAt : public Component {
public:
    Transform* target = nullptr;
    float damping = 6.f;
    bool smooth = true;
    void LateUpdate() override;
};

}  // namespace tb
