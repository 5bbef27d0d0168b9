/*
 * Runs timed changes of values and objects, beside the easing, curve and geometry helpers they
 * share a file with. ValueTo, MoveTo, ScaleTo and MovePath fill a Tween and pass it to Add, which
 * returns its handle. AfterUpdate advances the list by Time::deltaTime and eases the elapsed
 * fraction, then Apply writes the result and calls the update callbacks. Those callbacks can
 * reenter the system and change the list, so the loop goes by index and finds its tween again by
 * id.
 */
#include "platform/tween/Tween.h"

#include <algorithm>

#include "platform/core/Time.h"

namespace tb {

namespace {
TweenSystem* g_tweens = nullptr;
}

float EaseValue(Ease ease, float t) {
    t = Clamp01(t);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::EaseInQuad: return t * t;
        case Ease::EaseOutQuad: return -t * (t - 2);
        case Ease::EaseInOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::EaseInCubic: return t * t * t;
        case Ease::EaseOutCubic: {
            float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::EaseInOutCubic: return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
        // Passes 1 before settling back to it: at t = 0.5, u is -0.5 and the result is about
        // 1.088.
        case Ease::EaseOutBack: {
            const float s = 1.70158f;
            float u = t - 1;
            return u * u * ((s + 1) * u + s) + 1;
        }
    }
    return t;
}

TweenSystem::TweenSystem(Engine& engine) : engine_(engine) {
    engine_.AddSystem(this);
    g_tweens = this;
}
TweenSystem::~TweenSystem() {
    engine_.RemoveSystem(this);
    if (g_tweens == this) g_tweens = nullptr;
}
TweenSystem* TweenSystem::Current() { return g_tweens; }

TweenHandle TweenSystem::Add(Tween t) {
    t.id = next_++;
    tweens_.push_back(std::move(t));
    return tweens_.back().id;
}

TweenHandle TweenSystem::ValueTo(GameObject* owner, float from, float to, const TweenParams& p) {
    Tween t{};
    t.kind = Kind::Value;
    t.target = owner;
    t.p = p;
    t.from = from;
    t.to = to;
    return Add(std::move(t));
}

TweenHandle TweenSystem::MoveTo(GameObject* target, const Vector3& to, const TweenParams& p) {
    Tween t{};
    t.kind = Kind::Move;
    t.target = target;
    t.p = p;
    t.v1 = to;
    return Add(std::move(t));
}

TweenHandle TweenSystem::ScaleTo(GameObject* target, const Vector3& to, const TweenParams& p) {
    Tween t{};
    t.kind = Kind::Scale;
    t.target = target;
    t.p = p;
    t.v1 = to;
    return Add(std::move(t));
}

TweenHandle TweenSystem::MovePath(GameObject* target, const std::vector<Vector3>& points, const TweenParams& p,
                                  const Quaternion* endRotation) {
    Tween t{};
    t.kind = Kind::Path;
    t.target = target;
    t.p = p;
    t.path = points;
    if (endRotation) {
        t.rotate = true;
        t.r1 = *endRotation;
    }
    return Add(std::move(t));
}

// Only sets the flag, so the list AfterUpdate is walking keeps its shape. IsRunning turns false at
// once, while Count includes the tween until AfterUpdate sweeps it out.
void TweenSystem::Kill(TweenHandle h) {
    for (auto& t : tweens_)
        if (t.id == h) t.killed = true;
}

void TweenSystem::KillAll(GameObject* target) {
    for (auto& t : tweens_)
        if (t.target == target) t.killed = true;
}

bool TweenSystem::IsRunning(TweenHandle h) const {
    for (auto& t : tweens_)
        if (t.id == h && !t.killed) return true;
    return false;
}

// Unlike KillAll, this also matches tweens that merely report to the object, and it erases at once
// so that no entry keeps a pointer to it.
void TweenSystem::OnObjectDestroyed(GameObject* go) {
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(),
                                 [go](const Tween& t) { return t.target == go || t.p.callbackTarget == go; }),
                  tweens_.end());
}

// Value tweens hand their callbacks the computed value, the other kinds the eased fraction. Under
// EaseOutBack the fraction exceeds 1, so a move from 0 to 100 is near 109 halfway through, but
// PathPoint clamps it and a path stops at its last point.
void TweenSystem::Apply(Tween& t, float e) {
    Transform& tr = t.target->transform;
    switch (t.kind) {
        case Kind::Value: {
            float v = t.from + (t.to - t.from) * e;
            if (t.p.onUpdateFn) t.p.onUpdateFn(v);
            if (!t.p.onupdate.empty())
                (t.p.callbackTarget ? t.p.callbackTarget : t.target)->SendMessage(t.p.onupdate, v);
            return;
        }
        case Kind::Move: {
            Vector3 v = t.v0 + (t.v1 - t.v0) * e;
            if (t.p.worldSpace) tr.SetPosition(v);
            else tr.SetLocalPosition(v);
            break;
        }
        case Kind::Scale: tr.SetLocalScale(t.v0 + (t.v1 - t.v0) * e); break;
        case Kind::Path:
            tr.SetPosition(PathPoint(t.path, e));
            if (t.rotate) tr.SetRotation(glm::slerp(t.r0, t.r1, e));
            break;
    }
    if (!t.p.onupdate.empty()) (t.p.callbackTarget ? t.p.callbackTarget : t.target)->SendMessage(t.p.onupdate, e);
    if (t.p.onUpdateFn) t.p.onUpdateFn(e);
}

void TweenSystem::AfterUpdate() {
    const float dt = Time::deltaTime;
    // Counted up front so that tweens appended by callbacks ordinarily wait for the next frame;
    // the second bound holds if OnObjectDestroyed shortens the list meanwhile.
    const size_t n = tweens_.size();
    for (size_t i = 0; i < n && i < tweens_.size(); ++i) {
        if (tweens_[i].killed) continue;
        Tween* t = &tweens_[i];
        if (t->target->destroyed()) {
            t->killed = true;
            continue;
        }
        t->elapsed += dt;
        if (t->elapsed < t->p.delay) continue;
        if (!t->begun) {
            t->begun = true;
            Transform& tr = t->target->transform;
            // Start values are read after the delay, so a delayed move sets off from wherever the
            // object is by then. begun stays set across loops, so each replay starts from the same
            // place.
            if (t->kind == Kind::Move) t->v0 = t->p.worldSpace ? tr.position() : tr.localPosition();
            if (t->kind == Kind::Scale) t->v0 = tr.localScale();
            if (t->kind == Kind::Path) t->r0 = tr.rotation();
        }
        float local = t->elapsed - t->p.delay;
        float frac = t->p.time > 0 ? local / t->p.time : 1.f;
        bool finished = false;
        if (frac >= 1.f) {
            t->played++;
            if (t->p.loops > 0 && t->played >= t->p.loops) {
                frac = 1.f;
                finished = true;
            } else {
                // The excess carries into the next play and the delay is not repeated: with delay
                // 0.5, time 1 and elapsed 1.6, local is 1.1, elapsed becomes 0.6 and frac 0.1.
                t->elapsed = t->p.delay + (local - t->p.time);  // restart
                frac = t->p.time > 0 ? (t->elapsed - t->p.delay) / t->p.time : 0.f;
            }
        }
        TweenHandle id = t->id;
        Apply(*t, EaseValue(t->p.ease, frac));
        // Callbacks may have added tweens (reallocating) or killed this one.
        t = nullptr;
        for (auto& x : tweens_)
            if (x.id == id) t = &x;
        if (!t || t->killed) continue;
        if (finished) {
            // Marked before the completion callbacks, so IsRunning is already false inside them.
            // What they need is copied out first, because fn may add tweens and move the list's
            // storage.
            t->killed = true;
            std::string oncomplete = t->p.oncomplete;
            GameObject* cbTarget = t->p.callbackTarget ? t->p.callbackTarget : t->target;
            auto fn = t->p.onCompleteFn;
            if (fn) fn();
            if (!oncomplete.empty()) cbTarget->SendMessage(oncomplete);
        }
    }
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const Tween& t) { return t.killed; }),
                  tweens_.end());
}

Vector3 PathPoint(const std::vector<Vector3>& pts, float t) {
    if (pts.empty()) return Vector3(0.f);
    if (pts.size() == 1) return pts[0];
    t = Clamp01(t);
    const int segments = static_cast<int>(pts.size()) - 1;
    float ft = t * segments;
    // Each segment gets an equal share of t whatever its length: with 3 points, t = 0.75 gives ft
    // 1.5, so segment 1 at u 0.5. The min keeps t = 1 in the last segment, with u = 1.
    int i = std::min(static_cast<int>(ft), segments - 1);
    float u = ft - i;
    auto at = [&](int k) { return pts[std::clamp(k, 0, segments)]; };
    // The curve needs a neighbour on each side; at either end one is made by extending the end
    // segment straight outward.
    Vector3 p0 = i == 0 ? pts[0] + (pts[0] - pts[1]) : at(i - 1);
    Vector3 p1 = at(i), p2 = at(i + 1);
    Vector3 p3 = i + 2 > segments ? p2 + (p2 - p1) : at(i + 2);
    float u2 = u * u, u3 = u2 * u;
    return 0.5f * ((2.f * p1) + (-p0 + p2) * u + (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * u2 +
                   (-p0 + 3.f * p1 - 3.f * p2 + p3) * u3);
}

Vector3 QuadraticBezier(const Vector3& p0, const Vector3& p1, const Vector3& p2, float t) {
    float u = 1 - t;
    return u * u * p0 + 2 * u * t * p1 + t * t * p2;
}

bool LinePlaneIntersection(Vector3& out, const Vector3& point, const Vector3& direction, const Vector3& planeNormal,
                           const Vector3& planePoint) {
    float denom = glm::dot(direction, planeNormal);
    if (std::fabs(denom) < 1e-9f) return false;
    // Measured in multiples of direction, which need not be unit length; negative values count
    // too, as this is a line and not a ray.
    float len = glm::dot(planePoint - point, planeNormal) / denom;
    out = point + direction * len;
    return true;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

// Evaluate relies on ascending times. Sorting here keeps that, while the constructor takes its
// keys in the order given.
void AnimationCurve::AddKey(Keyframe k) {
    keys_.push_back(k);
    std::sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

float AnimationCurve::Evaluate(float t) const {
    if (keys_.empty()) return 0;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    size_t i = 1;
    while (i < keys_.size() && keys_[i].time < t) ++i;
    const Keyframe& a = keys_[i - 1];
    const Keyframe& b = keys_[i];
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    float s = (t - a.time) / dt, s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    // Tangents are slopes per unit of time, so dt scales them to s, which runs from 0 to 1. With
    // EaseInOut(0, 0, 1, 1) both are zero and t = 0.25 yields 0.15625.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

void SmoothLookAt::LateUpdate() {
    if (!target) return;
    Vector3 d = target->position() - transform().position();
    if (glm::length(d) < 1e-6f) return;
    Quaternion want = LookRotation(d);
    // Covers a share of the remaining turn each frame: damping 6 at 1/60 s gives a tenth. The
    // clamp makes a long frame land on the wanted direction instead of beyond it.
    if (smooth) transform().SetRotation(glm::slerp(transform().rotation(), want, Clamp01(Time::deltaTime * damping)));
    else transform().SetRotation(want);
}

}  // namespace tb
