#pragma once
// Rigid bodies, colliders, contacts and ray casts on Bullet. The world steps in the engine's fixed step;
// scene objects and Bullet bodies are kept in sync around each step.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

#include <btBulletDynamicsCommon.h>

namespace tb {

class Rigidbody;
class PhysicsWorld;

struct PhysicsMaterial {
    float friction = 0.6f;
    float bounciness = 0.f;
    float rollingFriction = 0.f;
};

class Collider : public Component {
public:
    ~Collider() override;
    PhysicsMaterial material;
    Vector3 center{0.f};
    bool isTrigger = false;

    Rigidbody* attachedRigidbody() const;
    void Awake() override;
    void OnDestroy() override;

protected:
    friend class PhysicsWorld;
    friend class Rigidbody;
    virtual btCollisionShape* CreateShape(const Vector3& scale) = 0;

    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionShape> inner_;          // the primitive inside a compound when `center` is offset
    std::unique_ptr<btCollisionObject> staticObject_;  // for colliders without a rigid body
    bool inWorld_ = false;
    bool registered_ = false;  // listed in the world's colliders
    bool aabbStale_ = false;   // moved by code since the last step, its box not renewed yet
    // Steps since a collider without a body or with a kinematic one was last moved by code; from a number of
    // them on it sleeps and the step no longer renews its box.
    int stillSteps_ = 1 << 30;
    Rigidbody* rb_ = nullptr;  // the body this collider shapes, if any
    Vector3 lastPos_{1e30f};
    Quaternion lastRot_{1, 0, 0, 0};
    // The transform's version when lastPos_/lastRot_ were taken from it (0: none): while it is unchanged
    // the pose cannot have moved and the collider is skipped.
    unsigned long long lastVersion_ = 0;
};

class BoxCollider : public Collider {
public:
    Vector3 size{1.f};

protected:
    btCollisionShape* CreateShape(const Vector3& scale) override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

protected:
    btCollisionShape* CreateShape(const Vector3& scale) override;
};

// Along the local y axis.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.f;  // end to end, caps included
protected:
    btCollisionShape* CreateShape(const Vector3& scale) override;
};

// Along the local y axis.
class CylinderCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.f;

protected:
    btCollisionShape* CreateShape(const Vector3& scale) override;
};

class Rigidbody : public Component {
public:
    ~Rigidbody() override;
    float mass = 1.f;
    float drag = 0.f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool continuousCollision = false;

    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);
    Vector3 position() const { return transform().position(); }
    void SetPosition(const Vector3& p);
    void SetKinematic(bool value);

    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    std::unique_ptr<btRigidBody> body_;
    std::unique_ptr<btDefaultMotionState> motion_;
    Collider* collider_ = nullptr;
    Vector3 velocity_{0.f};
    Vector3 angularVelocity_{0.f};
};

struct Ray {
    Vector3 origin{0.f};
    Vector3 direction{0, 0, 1};
};

struct RaycastHit {
    Vector3 point{0.f};
    Vector3 normal{0.f};
    float distance = 0;
    Collider* collider = nullptr;
    GameObject* gameObject() const { return collider ? collider->gameObject() : nullptr; }
};

class PhysicsWorld : public EngineSystem {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    static PhysicsWorld* Current();

    Vector3 gravity() const;
    void SetGravity(const Vector3& g);

    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit);
    // The collision objects in Bullet's world now (after the last step or ray cast).
    int objectsInWorld() const;

    void FixedStep(float dt) override;
    void OnObjectDestroyed(GameObject* go) override;

    // Used by the components.
    void Forget(Collider* c);
    void Forget(Rigidbody* rb);
    void SyncBody(Rigidbody* rb);
    void Register(Collider* c);

private:
    // `stepping`: before a step (a ray cast syncs too, and does not count as a step).
    void Sync(bool stepping);
    void MarkAabbStale(Collider* c);  // moved by code: its box is renewed by the next step or ray cast
    void RenewStaleAabbs();
    void PullDynamic();
    void DispatchContacts();
    void EnsureCreated(Collider* c);
    void RemoveFromWorld(Collider* c);

    void RefreshMoving();

    Engine& engine_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<Collider*> colliders_;  // in the order they were first seen, which is the order they enter Bullet
    // The colliders of bodies the physics moves (dynamic rigid bodies in the world), renewed when a body enters
    // or leaves the world or changes kind, so that a step does not look through every collider for them.
    std::vector<Collider*> moving_;
    bool movingStale_ = true;
    std::vector<Collider*> staleAabbs_;  // the colliders whose aabbStale_ is set
    using Pair = std::pair<const btCollisionObject*, const btCollisionObject*>;
    std::vector<Pair> touching_;        // sorted; the pairs in contact after the last step
    std::vector<Pair> touchingNow_;     // reused by each step
    std::vector<ContactPoint> points_;  // reused by each step
    // Velocities of the swept (continuous-collision) bodies before the step, to give back the bounce that the
    // engine's swept contacts take away.
    std::vector<std::pair<const btCollisionObject*, Vector3>> sweptBefore_;
    void RestoreSweptBounce(const btCollisionObject* body, const btCollisionObject* other,
                            const Vector3& normalTowardBody);
};

namespace Physics {
bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance);
}

}  // namespace tb
