#pragma once
// Scene objects, their transforms and the component base class.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Routine.h"

namespace tb {

class GameObject;
class Component;
class Collider;

class Transform {
public:
    explicit Transform(GameObject* owner) : gameObject(owner) {}

    GameObject* const gameObject;

    // Placement relative to the parent. Every write goes through a setter, so that the world placement of
    // this transform and of everything below it is known to be stale without comparing anything.
    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s);

    Transform* parent() const;

    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return ToEulerDegrees(rotation()); }
    void SetEulerAngles(const Vector3& deg) { SetRotation(EulerDegrees(deg)); }
    Vector3 localEulerAngles() const { return ToEulerDegrees(localRotation_); }
    void SetLocalEulerAngles(const Vector3& deg) { SetLocalRotation(EulerDegrees(deg)); }
    Vector3 lossyScale() const;

    Matrix4 LocalToWorld() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }
    Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }
    Vector3 right() const { return rotation() * Vector3(1, 0, 0); }
    Vector3 up() const { return rotation() * Vector3(0, 1, 0); }
    void LookAt(const Vector3& target, const Vector3& worldUp = Vector3(0, 1, 0));

    // Changes whenever the world placement may have changed (this transform's local values or any parent's);
    // equal numbers mean the same world position, rotation and scale.
    unsigned long long version() const { return World().version; }
    // Position, rotation and version at once.
    struct Pose {
        Vector3 position;
        Quaternion rotation;
        unsigned long long version;
    };
    Pose worldPose() const {
        const Cache& c = World();
        return {c.position, c.rotation, c.version};
    }

private:
    friend class GameObject;
    // The world placement, kept from the last time it was asked for and recomputed only after this transform
    // or a parent was written or re-parented (a stale transform has only stale transforms below it).
    struct Cache {
        unsigned long long version = 0;
        Vector3 position{0.f};
        Quaternion rotation{1.f, 0.f, 0.f, 0.f};
        Vector3 scale{1.f};
        Matrix4 matrix{1.f};
    };
    const Cache& World() const;
    // Marks this transform and everything below it stale.
    void Moved();

    Vector3 localPosition_{0.f};
    Quaternion localRotation_{1.f, 0.f, 0.f, 0.f};
    Vector3 localScale_{1.f};
    mutable bool stale_ = true;
    mutable Cache cache_;
};

// What a contact callback receives about the other object.
struct ContactPoint {
    Vector3 point{0.f};
    Vector3 normal{0.f};
};
struct Collision {
    GameObject* gameObject = nullptr;  // the other object
    Collider* collider = nullptr;      // the other object's collider
    std::string tag;                   // the other object's tag
    std::vector<ContactPoint> contacts;
    Vector3 relativeVelocity{0.f};
};

class Component {
public:
    virtual ~Component() = default;

    GameObject* gameObject() const { return gameObject_; }
    Transform& transform() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;  // inline below GameObject
    // Order of attachment, across all objects: an object's components are listed in this order.
    unsigned long long serial() const { return serial_; }

    // Steps, called by the engine.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // These three do nothing unless overridden; the first call of this default marks the component so the
    // engine stops calling it.
    virtual void Update() { noStep_ |= kNoUpdate; }
    virtual void FixedUpdate() { noStep_ |= kNoFixedUpdate; }
    virtual void LateUpdate() { noStep_ |= kNoLateUpdate; }
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnAnimatorIK(int /*layer*/) {}
    virtual void OnAnimatorMove() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Whether this component is active and enabled on an object not marked for destruction may have changed:
    // it was attached or enabled or disabled, its object or a parent was activated, deactivated or moved, or
    // its object was marked for destruction. Called at once and before the component wakes, unlike OnEnable
    // and OnDisable (which wait for the wake and are not called for a move under another parent): what keeps
    // lists of components by these flags (the renderer's) follows them here.
    virtual void OnActiveAndEnabledChanged() {}

    // Methods reachable by name: timed calls, tween callbacks and messages.
    void RegisterMethod(const std::string& name, std::function<void()> fn);
    void RegisterMethod(const std::string& name, std::function<void(float)> fn);
    bool CallMethod(const std::string& name);
    bool CallMethod(const std::string& name, float value);
    bool HasMethod(const std::string& name) const;

    // Timed calls in game time. By name: one of the methods registered above. Typed: any callable, so the
    // compiler checks it; it is cancelled by CancelInvoke() and by the component's destruction.
    void Invoke(const std::string& name, float delay);
    void Invoke(std::function<void()> call, float delay);
    void InvokeRepeating(const std::string& name, float delay, float rate);
    void CancelInvoke();
    void CancelInvoke(const std::string& name);
    bool IsInvoking(const std::string& name) const;

    // Routines run until they finish, are stopped, or their component is destroyed or deactivated.
    void StartCoroutine(Routine routine);
    void StopAllCoroutines();

private:
    friend class GameObject;
    friend class Engine;
    GameObject* gameObject_ = nullptr;
    unsigned long long serial_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable has run and OnDisable has not since
    bool destroyed_ = false;
    enum : unsigned char { kNoUpdate = 1, kNoFixedUpdate = 2, kNoLateUpdate = 4 };
    unsigned char noStep_ = 0;  // steps this component does not override
    std::map<std::string, std::function<void()>> methods_;
    std::map<std::string, std::function<void(float)>> floatMethods_;
};

class GameObject {
public:
    explicit GameObject(std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag = "Untagged";
    Transform transform{this};
    // Order of creation: the engine lists its objects in this order.
    unsigned long long serial() const { return serial_; }

    bool activeSelf() const { return active_; }
    // Kept up to date by SetActive and SetParent, so asking costs nothing.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);
    // Activation changes of this object go to the trace (UI panels and named UI objects).
    bool traceActivation = false;
    // Never moved after the scene is built (pitch, goal frame): physics skips checking its pose.
    bool isStatic = false;

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    void SetParent(GameObject* newParent, bool worldPositionStays = true);
    GameObject* Child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    GameObject* FindChild(const std::string& childName) const;  // depth-first, by name

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto p = dynamic_cast<T*>(c.get()); p && !c->destroyed_) return p;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren() const {
        if (auto p = GetComponent<T>()) return p;
        for (auto* ch : children_)
            if (auto p = ch->GetComponentInChildren<T>()) return p;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto p = dynamic_cast<T*>(c.get()); p && !c->destroyed_) out.push_back(p);
        for (auto* ch : children_) ch->GetComponentsInChildren(out);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls the named method on every component of this object that has it.
    bool SendMessage(const std::string& method);
    bool SendMessage(const std::string& method, float value);

    bool persistent() const { return persistent_; }
    bool destroyed() const { return destroyed_; }

private:
    friend class Engine;
    friend class Component;
    void Attach(std::unique_ptr<Component> c);
    void PropagateActivation(bool nowActive);
    void UpdateHierarchyFlags();

    const unsigned long long serial_;
    bool active_ = true;
    bool activeInHierarchy_ = true;  // active_ here and on every parent
    bool persistent_ = false;        // survives scene changes
    bool destroyed_ = false;         // destruction requested; happens at the end of the frame
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

inline bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

}  // namespace tb
