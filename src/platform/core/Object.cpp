#include "platform/core/Object.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Trace.h"

namespace tb {

// ---- Transform ----

Transform* Transform::parent() const { return gameObject->parent() ? &gameObject->parent()->transform : nullptr; }

Matrix4 Transform::LocalToWorld() const {
    Matrix4 local = glm::translate(Matrix4(1.f), localPosition) * glm::mat4_cast(localRotation) *
                    glm::scale(Matrix4(1.f), localScale);
    if (auto* p = parent()) return p->LocalToWorld() * local;
    return local;
}

// World placement is composed from position, rotation and scale directly (cheaper than matrices); a
// non-uniform scale under a rotated child is not sheared, which no scene here uses.
Vector3 Transform::position() const {
    if (auto* p = parent()) return p->TransformPoint(localPosition);
    return localPosition;
}

void Transform::SetPosition(const Vector3& pos) {
    if (auto* p = parent())
        localPosition = p->InverseTransformPoint(pos);
    else
        localPosition = pos;
}

Quaternion Transform::rotation() const {
    if (auto* p = parent()) return p->rotation() * localRotation;
    return localRotation;
}

void Transform::SetRotation(const Quaternion& q) {
    if (auto* p = parent())
        localRotation = glm::normalize(glm::inverse(p->rotation()) * q);
    else
        localRotation = glm::normalize(q);
}

Vector3 Transform::lossyScale() const {
    if (auto* p = parent()) return p->lossyScale() * localScale;
    return localScale;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    Vector3 local = localPosition + localRotation * (localScale * p);
    if (auto* par = parent()) return par->TransformPoint(local);
    return local;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    Vector3 inParent = parent() ? parent()->InverseTransformPoint(p) : p;
    Vector3 d = glm::inverse(localRotation) * (inParent - localPosition);
    auto safe = [](float v) { return v != 0 ? v : 1.f; };
    return Vector3(d.x / safe(localScale.x), d.y / safe(localScale.y), d.z / safe(localScale.z));
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 d = target - position();
    if (glm::length(d) < 1e-6f) return;
    SetRotation(LookRotation(d, worldUp));
}

// ---- Component ----

Transform& Component::transform() const { return gameObject_->transform; }

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (Engine::HasCurrent()) Engine::Current().OnEnabledChanged(this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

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
    auto fn = it->second;
    fn(value);
    return true;
}

bool Component::HasMethod(const std::string& name) const {
    return methods_.count(name) > 0 || floatMethods_.count(name) > 0;
}

void Component::Invoke(const std::string& name, float delay) { Engine::Current().ScheduleInvoke(this, name, delay, -1); }
void Component::InvokeRepeating(const std::string& name, float delay, float rate) {
    Engine::Current().ScheduleInvoke(this, name, delay, rate);
}
void Component::CancelInvoke() { Engine::Current().CancelInvokes(this, nullptr); }
void Component::CancelInvoke(const std::string& name) { Engine::Current().CancelInvokes(this, &name); }
bool Component::IsInvoking(const std::string& name) const { return Engine::Current().IsInvoking(this, name); }
void Component::StartCoroutine(Routine routine) { Engine::Current().StartRoutine(this, std::move(routine)); }
void Component::StopAllCoroutines() { Engine::Current().StopRoutines(this); }

// ---- GameObject ----

GameObject::GameObject(std::string n) : name(std::move(n)) {}
GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->active_) return false;
    return true;
}

void GameObject::SetActive(bool value) {
    if (active_ == value) return;
    bool wasActive = activeInHierarchy();
    active_ = value;
    if (traceActivation && Trace::Active()) Trace::Emit("active", {{"name", name}, {"active", value}});
    bool nowActive = activeInHierarchy();
    if (wasActive != nowActive) PropagateActivation(nowActive);
}

void GameObject::PropagateActivation(bool nowActive) {
    if (Engine::HasCurrent()) Engine::Current().OnActivationChanged(this, nowActive);
    for (auto* ch : children_)
        if (ch->active_) ch->PropagateActivation(nowActive);
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    Vector3 wp = transform.position();
    Quaternion wr = transform.rotation();
    Vector3 ws = transform.lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        transform.SetPosition(wp);
        transform.SetRotation(wr);
        Vector3 ps = parent_ ? parent_->transform.lossyScale() : Vector3(1.f);
        transform.localScale = Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                       ps.z != 0 ? ws.z / ps.z : ws.z);
    }
}

GameObject* GameObject::FindChild(const std::string& childName) const {
    for (auto* ch : children_) {
        if (ch->name == childName) return ch;
        if (auto* g = ch->FindChild(childName)) return g;
    }
    return nullptr;
}

bool GameObject::SendMessage(const std::string& method) {
    bool any = false;
    for (size_t i = 0; i < components_.size(); ++i)
        if (!components_[i]->destroyed_) any = components_[i]->CallMethod(method) || any;
    return any;
}

bool GameObject::SendMessage(const std::string& method, float value) {
    bool any = false;
    for (size_t i = 0; i < components_.size(); ++i)
        if (!components_[i]->destroyed_) any = components_[i]->CallMethod(method, value) || any;
    return any;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->gameObject_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    if (Engine::HasCurrent()) Engine::Current().OnComponentAttached(raw);
}

}  // namespace tb
