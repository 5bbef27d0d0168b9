/*
 * Keeps the scene tree: placements are worked out lazily, activation flags eagerly. Writing a
 * local value marks a transform and its subtree stale, and the next world read recomputes it
 * through its parents and gives it a new version. SetActive and SetParent renew the activation
 * flags down the tree before the engine hears of the change. Timed calls and routines are handed
 * to the current Engine, which must exist for them, while activation and attachment also work
 * without one.
 */
#include "platform/core/Object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/core/Engine.h"
#include "platform/core/Trace.h"

namespace tb {

// ---- Transform ----

Transform* Transform::parent() const { return gameObject->parent() ? &gameObject->parent()->transform : nullptr; }

namespace {
// Shared by all transforms, so no two computed placements carry the same number; 0 is left for a
// cache never filled.
unsigned long long g_transformVersion = 0;

// Bit for bit, so that a write of the same value keeps the cache and any other write (a sign of zero, a NaN)
// renews it.
template <class T>
bool Same(const T& a, const T& b) {
    // A size that is not a multiple of four would leave trailing bytes uncompared. A Vector3 is
    // three words, a Quaternion four.
    static_assert(sizeof(T) % sizeof(std::uint32_t) == 0);
    constexpr size_t n = sizeof(T) / sizeof(std::uint32_t);
    std::uint32_t x[n], y[n];
    std::memcpy(x, &a, sizeof(T));
    std::memcpy(y, &b, sizeof(T));
    std::uint32_t d = 0;
    for (size_t i = 0; i < n; ++i) d |= x[i] ^ y[i];
    return d == 0;
}
}  // namespace

void Transform::SetLocalPosition(const Vector3& p) {
    if (Same(p, localPosition_)) return;
    localPosition_ = p;
    Moved();
}

void Transform::SetLocalRotation(const Quaternion& q) {
    if (Same(q, localRotation_)) return;
    localRotation_ = q;
    Moved();
}

void Transform::SetLocalScale(const Vector3& s) {
    if (Same(s, localScale_)) return;
    localScale_ = s;
    Moved();
}

void Transform::Moved() {
    // Everything below a stale transform is stale already, so the walk stops there.
    if (stale_) return;
    // World() refreshes the parents before it clears its own flag, so a fresh transform never sits
    // below a stale one. The early return above relies on that.
    stale_ = true;
    for (GameObject* ch : gameObject->children()) ch->transform.Moved();
}

// Const for callers, yet it fills the mutable cache. The reference points into that cache, so copy
// what has to outlast the next write.
const Transform::Cache& Transform::World() const {
    if (!stale_) return cache_;
    Cache& c = cache_;
    // Translation * rotation * scale, written out.
    Matrix4 local = glm::mat4_cast(localRotation_);
    // Scaling the columns equals multiplying by the scale matrix on the right: scale acts first,
    // then rotation.
    local[0] *= localScale_.x;
    local[1] *= localScale_.y;
    local[2] *= localScale_.z;
    local[3] = Vector4(localPosition_, 1.f);
    if (const Transform* p = parent()) {
        // This call climbs to the first fresh ancestor and refreshes each level on the way back.
        const Cache& pc = p->World();
        // Both are affine: the bottom row stays 0 0 0 1.
        const Matrix4& m = pc.matrix;
        // Axis columns have w = 0, so only the position column below adds m[3]. With an unrotated
        // parent at x = 10 and scale 2, a child at local x = 1 lands at 10 + 2 * 1 = 12.
        for (int i = 0; i < 3; ++i) c.matrix[i] = m[0] * local[i].x + m[1] * local[i].y + m[2] * local[i].z;
        c.matrix[3] = m[0] * local[3].x + m[1] * local[3].y + m[2] * local[3].z + m[3];
        c.rotation = pc.rotation * localRotation_;
        c.scale = pc.scale * localScale_;
    } else {
        c.matrix = local;
        c.rotation = localRotation_;
        c.scale = localScale_;
    }
    c.position = Vector3(c.matrix[3]);
    c.version = ++g_transformVersion;
    stale_ = false;
    return c;
}

Matrix4 Transform::LocalToWorld() const { return World().matrix; }

// World rotation and scale are composed level by level (a non-uniform scale under a rotated child is not
// sheared there, which no scene here uses); points go through the full matrix.
Vector3 Transform::position() const { return World().position; }

void Transform::SetPosition(const Vector3& pos) {
    if (auto* p = parent()) SetLocalPosition(p->InverseTransformPoint(pos));
    else SetLocalPosition(pos);
}

Quaternion Transform::rotation() const { return World().rotation; }

void Transform::SetRotation(const Quaternion& q) {
    // World rotation is parent * local, so local is inverse(parent) * q. Normalizing keeps
    // rounding errors from building up over repeated writes.
    if (auto* p = parent()) SetLocalRotation(glm::normalize(glm::inverse(p->rotation()) * q));
    else SetLocalRotation(glm::normalize(q));
}

Vector3 Transform::lossyScale() const { return World().scale; }

Vector3 Transform::TransformPoint(const Vector3& p) const { return Vector3(World().matrix * Vector4(p, 1.f)); }

// Undoes each level from the root down: translation, then rotation, then scale. In the case of a
// parent at x = 10 with scale 2, world x = 12 gives (12 - 10) / 2 = 1. An axis with scale 0 is
// divided by 1 instead, which keeps the result finite.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    Vector3 inParent = parent() ? parent()->InverseTransformPoint(p) : p;
    Vector3 d = glm::inverse(localRotation_) * (inParent - localPosition_);
    auto safe = [](float v) { return v != 0 ? v : 1.f; };
    return Vector3(d.x / safe(localScale_.x), d.y / safe(localScale_.y), d.z / safe(localScale_.z));
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 d = target - position();
    // A target at the transform's own position gives no direction, so the rotation stays.
    if (glm::length(d) < 1e-6f) return;
    SetRotation(LookRotation(d, worldUp));
}

// ---- Component ----

Transform& Component::transform() const { return gameObject_->transform; }

// The flag changes before either notification, so both see the new state. A component not yet
// attached skips the hook, since it has no object to be active on.
void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (gameObject_) OnActiveAndEnabledChanged();
    if (Engine::HasCurrent()) Engine::Current().OnEnabledChanged(this);
}

// Registering a name again replaces the earlier function. Plain and float methods live in separate
// maps, so one name may have both, and the argument of CallMethod picks between them.
void Component::RegisterMethod(const std::string& name, std::function<void()> fn) { methods_[name] = std::move(fn); }
void Component::RegisterMethod(const std::string& name, std::function<void(float)> fn) {
    floatMethods_[name] = std::move(fn);
}

bool Component::CallMethod(const std::string& name) {
    auto it = methods_.find(name);
    if (it == methods_.end()) return false;
    auto fn = it->second;  // the call may register methods
    fn();
    return true;
}

bool Component::CallMethod(const std::string& name, float value) {
    auto it = floatMethods_.find(name);
    if (it == floatMethods_.end()) return false;
    // Copied here too: registering the same name from inside the call would otherwise replace the
    // function while it runs.
    auto fn = it->second;
    fn(value);
    return true;
}

bool Component::HasMethod(const std::string& name) const {
    return methods_.count(name) > 0 || floatMethods_.count(name) > 0;
}

void Component::Invoke(const std::string& name, float delay) {
    Engine::Current().ScheduleInvoke(this, name, delay, -1);
}
void Component::Invoke(std::function<void()> call, float delay) {
    Engine::Current().ScheduleInvoke(this, std::move(call), delay);
}
void Component::InvokeRepeating(const std::string& name, float delay, float rate) {
    Engine::Current().ScheduleInvoke(this, name, delay, rate);
}
// A null name means all of this component's timed calls, including the typed ones that have no
// name.
void Component::CancelInvoke() { Engine::Current().CancelInvokes(this, nullptr); }
void Component::CancelInvoke(const std::string& name) { Engine::Current().CancelInvokes(this, &name); }
bool Component::IsInvoking(const std::string& name) const { return Engine::Current().IsInvoking(this, name); }
void Component::StartCoroutine(Routine routine) { Engine::Current().StartRoutine(this, std::move(routine)); }
void Component::StopAllCoroutines() { Engine::Current().StopRoutines(this); }

// ---- GameObject ----

namespace {
// Both counters are raised before use, so the first serial is 1 and a component with serial 0 has
// not been attached.
unsigned long long g_objectSerial = 0;
unsigned long long g_componentSerial = 0;
}  // namespace

GameObject::GameObject(std::string n) : name(std::move(n)), serial_(++g_objectSerial) {}
GameObject::~GameObject() = default;

// Renews the flag here and below, where it changed. Every flag is right before any step call runs, as
// walking the parents on every question was.
void GameObject::UpdateHierarchyFlags() {
    bool now = active_ && (!parent_ || parent_->activeInHierarchy_);
    // Children depend on this object only through this flag, so if it is unchanged nothing below
    // can change. Activating the parent of an object that is itself switched off stops here.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // The hooks run before the children are renewed, so a hook that looks at objects below still
    // sees their old flags. It must not attach components to this object, as that would invalidate
    // the loop.
    for (auto& c : components_) c->OnActiveAndEnabledChanged();
    for (auto* ch : children_) ch->UpdateHierarchyFlags();
}

void GameObject::SetActive(bool value) {
    if (active_ == value) return;
    bool wasActive = activeInHierarchy_;
    active_ = value;
    // The whole subtree gets its flags before the engine is told, so code it runs in response sees
    // a consistent tree. Under an inactive parent the object's own flag changes and may be traced,
    // but nothing is propagated.
    UpdateHierarchyFlags();
    if (traceActivation && Trace::Active()) Trace::Emit("active", {{"name", name}, {"active", value}});
    bool nowActive = activeInHierarchy_;
    if (wasActive != nowActive) PropagateActivation(nowActive);
}

void GameObject::PropagateActivation(bool nowActive) {
    if (Engine::HasCurrent()) Engine::Current().OnActivationChanged(this, nowActive);
    for (auto* ch : children_)
        if (ch->active_) ch->PropagateActivation(nowActive);
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // The world placement has to be read before the links change; afterwards it would be computed
    // against the new parent.
    Vector3 wp = transform.position();
    Quaternion wr = transform.rotation();
    Vector3 ws = transform.lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    // The local values have not changed, so no setter would notice that the cached placement
    // belongs to the old parent.
    transform.Moved();
    // Moving under another parent changes what is active without any enable call, as it always has; the
    // engine only learns that components waiting for activation may now wake.
    bool wasActive = activeInHierarchy_;
    UpdateHierarchyFlags();
    if (!wasActive && activeInHierarchy_ && Engine::HasCurrent()) Engine::Current().OnHierarchyActivated();
    if (worldPositionStays) {
        transform.SetPosition(wp);
        transform.SetRotation(wr);
        // Scale is divided per axis: world scale 6 under a parent of scale 2 becomes local 3.
        // Where the parent's scale is 0, the world value is taken as it is.
        Vector3 ps = parent_ ? parent_->transform.lossyScale() : Vector3(1.f);
        transform.SetLocalScale(
            Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z));
    }
}

// The object itself is not tested. A match deep below an earlier child wins over a later direct
// child.
GameObject* GameObject::FindChild(const std::string& childName) const {
    for (auto* ch : children_) {
        if (ch->name == childName) return ch;
        if (auto* g = ch->FindChild(childName)) return g;
    }
    return nullptr;
}

bool GameObject::SendMessage(const std::string& method) {
    bool any = false;
    // Indexed because a called method may attach a component and reallocate the list; one added
    // this way is visited too.
    for (size_t i = 0; i < components_.size(); ++i)
        if (!components_[i]->destroyed_) any = components_[i]->CallMethod(method) || any;
    return any;
}

bool GameObject::SendMessage(const std::string& method, float value) {
    bool any = false;
    // The call stands left of ||, so a component is still called after an earlier one has
    // answered.
    for (size_t i = 0; i < components_.size(); ++i)
        if (!components_[i]->destroyed_) any = components_[i]->CallMethod(method, value) || any;
    return any;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    // Owner and serial are set before the hook and the engine see the component, since both may
    // ask for them. The raw pointer is kept because the move empties `c`.
    c->gameObject_ = this;
    c->serial_ = ++g_componentSerial;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    raw->OnActiveAndEnabledChanged();
    if (Engine::HasCurrent()) Engine::Current().OnComponentAttached(raw);
}

}  // namespace tb
