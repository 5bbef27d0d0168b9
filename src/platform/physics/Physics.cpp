#include "platform/physics/Physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/core/Log.h"

namespace tb {

namespace {
PhysicsWorld* g_world = nullptr;

btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }
btTransform PoseOf(const Transform& t) { return btTransform(ToBt(t.rotation()), ToBt(t.position())); }
Collider* ColliderOf(const btCollisionObject* o) { return static_cast<Collider*>(o->getUserPointer()); }
// A collider without a body or with a kinematic one, moved by code, stays awake this many steps after its
// last move, so that one moved every frame (the keeper's limbs, two or three steps a frame) keeps its place in
// the broadphase's moving set; after that it sleeps and costs the step nothing.
constexpr int kStillStepsToSleep = 60;

// Pools for a scene of a few dozen colliders, not Bullet's four thousand of each (megabytes cleared each time a
// scene starts); past them Bullet takes memory from the heap.
btDefaultCollisionConstructionInfo SmallPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}
}  // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config{SmallPools()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Bounding boxes are recomputed in the step only for awake objects: bodies, and colliders moved by code
    // lately; colliders standing still are left alone.
    Impl() { world.setForceUpdateAllAabbs(false); }
};

// ---- colliders ----

Collider::~Collider() {
    if (g_world) g_world->Forget(this);
}
void Collider::OnDestroy() {
    if (g_world) g_world->Forget(this);
}

Rigidbody* Collider::attachedRigidbody() const { return gameObject()->GetComponent<Rigidbody>(); }

btCollisionShape* BoxCollider::CreateShape(const Vector3& s) {
    return new btBoxShape(
        btVector3(std::fabs(size.x * s.x) / 2, std::fabs(size.y * s.y) / 2, std::fabs(size.z * s.z) / 2));
}
btCollisionShape* SphereCollider::CreateShape(const Vector3& s) {
    float k = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return new btSphereShape(radius * k);
}
btCollisionShape* CapsuleCollider::CreateShape(const Vector3& s) {
    float r = radius * std::max(std::fabs(s.x), std::fabs(s.z));
    float h = std::max(0.f, height * std::fabs(s.y) - 2 * r);
    return new btCapsuleShape(r, h);
}
btCollisionShape* CylinderCollider::CreateShape(const Vector3& s) {
    float r = radius * std::max(std::fabs(s.x), std::fabs(s.z));
    return new btCylinderShape(btVector3(r, height * std::fabs(s.y) / 2, r));
}

// ---- rigid bodies ----

Rigidbody::~Rigidbody() {
    if (g_world) g_world->Forget(this);
}
void Rigidbody::OnDestroy() {
    if (g_world) g_world->Forget(this);
}

Vector3 Rigidbody::velocity() const { return body_ ? FromBt(body_->getLinearVelocity()) : velocity_; }
void Rigidbody::SetVelocity(const Vector3& v) {
    velocity_ = v;
    if (body_) {
        body_->setLinearVelocity(ToBt(v));
        body_->activate(true);
    }
}
Vector3 Rigidbody::angularVelocity() const { return body_ ? FromBt(body_->getAngularVelocity()) : angularVelocity_; }
void Rigidbody::SetAngularVelocity(const Vector3& w) {
    angularVelocity_ = w;
    if (body_) {
        body_->setAngularVelocity(ToBt(w));
        body_->activate(true);
    }
}
void Rigidbody::SetPosition(const Vector3& p) {
    transform().SetPosition(p);
    if (g_world) g_world->SyncBody(this);
}
void Rigidbody::SetKinematic(bool value) {
    if (isKinematic == value) return;
    isKinematic = value;
    if (body_ && g_world && collider_) {
        // Rebuilt with the new flags at the next step.
        Collider* c = collider_;
        g_world->Forget(c);
        g_world->Register(c);
    }
}

// ---- world ----

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    impl_->world.setGravity(btVector3(0, -9.81f, 0));
    engine_.AddSystem(this);
    g_world = this;
}

PhysicsWorld::~PhysicsWorld() {
    for (auto* c : std::vector<Collider*>(colliders_)) Forget(c);
    engine_.RemoveSystem(this);
    if (g_world == this) g_world = nullptr;
}

PhysicsWorld* PhysicsWorld::Current() { return g_world; }

int PhysicsWorld::objectsInWorld() const { return impl_->world.getNumCollisionObjects(); }

Vector3 PhysicsWorld::gravity() const { return FromBt(impl_->world.getGravity()); }
void PhysicsWorld::SetGravity(const Vector3& g) { impl_->world.setGravity(ToBt(g)); }

void PhysicsWorld::RemoveFromWorld(Collider* c) {
    if (!c->inWorld_) return;
    c->inWorld_ = false;
    movingStale_ = true;
    Rigidbody* rb = c->rb_;
    if (rb && rb->body_) impl_->world.removeRigidBody(rb->body_.get());
    else if (c->staticObject_) impl_->world.removeCollisionObject(c->staticObject_.get());
}

void PhysicsWorld::Forget(Collider* c) {
    if (!c->registered_) return;
    RemoveFromWorld(c);
    movingStale_ = true;
    if (c->aabbStale_) {
        c->aabbStale_ = false;
        staleAabbs_.erase(std::find(staleAabbs_.begin(), staleAabbs_.end(), c));
    }
    const btCollisionObject* obj = c->staticObject_.get();
    if (Rigidbody* rb = c->rb_) {
        if (rb->body_) {
            rb->velocity_ = FromBt(rb->body_->getLinearVelocity());
            rb->angularVelocity_ = FromBt(rb->body_->getAngularVelocity());
            obj = rb->body_.get();
        }
        rb->body_.reset();
        rb->motion_.reset();
        rb->collider_ = nullptr;
        c->rb_ = nullptr;
    }
    if (obj)
        touching_.erase(std::remove_if(touching_.begin(), touching_.end(),
                                       [obj](const Pair& t) { return t.first == obj || t.second == obj; }),
                        touching_.end());
    c->staticObject_.reset();
    c->shape_.reset();
    c->inner_.reset();
    colliders_.erase(std::find(colliders_.begin(), colliders_.end(), c));
    c->registered_ = false;
}

void PhysicsWorld::Forget(Rigidbody* rb) {
    if (rb->collider_) Forget(rb->collider_);
}

void PhysicsWorld::OnObjectDestroyed(GameObject* go) {
    // The object's colliders leave the world now, before it is freed.
    for (size_t i = colliders_.size(); i-- > 0;)
        if (i < colliders_.size() && colliders_[i]->gameObject() == go) Forget(colliders_[i]);
}

void PhysicsWorld::EnsureCreated(Collider* c) {
    Register(c);
    if (c->shape_) return;
    movingStale_ = true;
    btCollisionShape* prim = c->CreateShape(c->transform().lossyScale());
    if (c->center != Vector3(0.f)) {
        auto* compound = new btCompoundShape();
        Vector3 s = c->transform().lossyScale();
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(c->center * s)), prim);
        c->inner_.reset(prim);
        c->shape_.reset(compound);
    } else {
        c->shape_.reset(prim);
    }
    Rigidbody* rb = c->attachedRigidbody();
    if (rb && !rb->collider_) {
        rb->collider_ = c;
        c->rb_ = rb;
        float mass = rb->isKinematic ? 0.f : rb->mass;
        btVector3 inertia(0, 0, 0);
        if (mass > 0) c->shape_->calculateLocalInertia(mass, inertia);
        rb->motion_ = std::make_unique<btDefaultMotionState>(PoseOf(rb->transform()));
        btRigidBody::btRigidBodyConstructionInfo info(mass, rb->motion_.get(), c->shape_.get(), inertia);
        info.m_friction = c->material.friction;
        info.m_restitution = c->material.bounciness;
        info.m_rollingFriction = c->material.rollingFriction;
        info.m_spinningFriction = c->material.rollingFriction;
        info.m_linearDamping = std::min(1.f, rb->drag * 0.1f);
        info.m_angularDamping = std::min(1.f, rb->angularDrag);
        rb->body_ = std::make_unique<btRigidBody>(info);
        rb->body_->setUserPointer(c);
        // A dynamic body never sleeps. A kinematic one sleeps once it has stood still a while (its velocity is
        // then zero and its box needs no renewing); moving it wakes it.
        if (!rb->isKinematic) rb->body_->setActivationState(DISABLE_DEACTIVATION);
        c->stillSteps_ = 0;
        if (rb->isKinematic) {
            rb->body_->setCollisionFlags(rb->body_->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            rb->body_->setLinearVelocity(ToBt(rb->velocity_));
            rb->body_->setAngularVelocity(ToBt(rb->angularVelocity_));
            if (!rb->useGravity) rb->body_->setGravity(btVector3(0, 0, 0));
        }
        if (rb->continuousCollision) {
            btVector3 center;
            btScalar radius;
            c->shape_->getBoundingSphere(center, radius);
            rb->body_->setCcdMotionThreshold(radius * 0.5f);
            rb->body_->setCcdSweptSphereRadius(radius * 0.9f);
        }
        if (c->isTrigger)
            rb->body_->setCollisionFlags(rb->body_->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    } else {
        c->staticObject_ = std::make_unique<btCollisionObject>();
        c->staticObject_->setCollisionShape(c->shape_.get());
        c->staticObject_->setWorldTransform(PoseOf(c->transform()));
        c->staticObject_->setFriction(c->material.friction);
        c->staticObject_->setRestitution(c->material.bounciness);
        c->staticObject_->setRollingFriction(c->material.rollingFriction);
        c->staticObject_->setUserPointer(c);
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c->staticObject_->setCollisionFlags(flags);
        // Asleep, so that the step leaves its box alone; it meets whatever moving body comes near all the same.
        c->staticObject_->setActivationState(ISLAND_SLEEPING);
        c->stillSteps_ = kStillStepsToSleep;
    }
    c->lastPos_ = c->transform().position();
    c->lastRot_ = c->transform().rotation();
    c->lastVersion_ = c->transform().version();
}

void PhysicsWorld::SyncBody(Rigidbody* rb) {
    if (!rb->body_) return;
    btTransform pose = PoseOf(rb->transform());
    rb->body_->setWorldTransform(pose);
    if (rb->motion_) rb->motion_->setWorldTransform(pose);
    if (rb->collider_) {
        rb->collider_->lastPos_ = rb->transform().position();
        rb->collider_->lastRot_ = rb->transform().rotation();
        rb->collider_->lastVersion_ = rb->transform().version();
        rb->collider_->stillSteps_ = 0;
    }
    rb->body_->activate(true);
    if (rb->collider_) MarkAabbStale(rb->collider_);
}

void PhysicsWorld::MarkAabbStale(Collider* c) {
    if (c->aabbStale_) return;
    c->aabbStale_ = true;
    staleAabbs_.push_back(c);
}

void PhysicsWorld::RenewStaleAabbs() {
    for (Collider* c : staleAabbs_) {
        c->aabbStale_ = false;
        if (!c->inWorld_) continue;
        if (c->rb_ && c->rb_->body_) impl_->world.updateSingleAabb(c->rb_->body_.get());
        else if (c->staticObject_) impl_->world.updateSingleAabb(c->staticObject_.get());
    }
    staleAabbs_.clear();
}

void PhysicsWorld::Register(Collider* c) {
    if (c->registered_) return;
    c->registered_ = true;
    colliders_.push_back(c);
}

void PhysicsWorld::RefreshMoving() {
    if (!movingStale_) return;
    movingStale_ = false;
    moving_.clear();
    for (Collider* c : colliders_)
        if (c->inWorld_ && c->rb_ && c->rb_->body_ && !c->rb_->isKinematic) moving_.push_back(c);
}

void PhysicsWorld::Sync(bool stepping) {
    // A collider takes part while its object is active and it is enabled; poses moved by code are pushed in.
    for (size_t i = 0; i < colliders_.size(); ++i) {
        Collider* c = colliders_[i];
        bool want = c->isActiveAndEnabled();
        if (!want) {
            RemoveFromWorld(c);
            continue;
        }
        if (!c->shape_) EnsureCreated(c);
        Rigidbody* rb = c->rb_;
        btCollisionObject* obj = rb ? static_cast<btCollisionObject*>(rb->body_.get()) : c->staticObject_.get();
        if (!obj) continue;
        if (!c->inWorld_) {
            if (rb) impl_->world.addRigidBody(rb->body_.get());
            else impl_->world.addCollisionObject(obj);
            c->inWorld_ = true;
            movingStale_ = true;
        }
        if (!rb && c->gameObject()->isStatic) continue;
        const Transform::Pose world = c->transform().worldPose();
        bool moved = false;
        if (world.version != c->lastVersion_) {  // else not moved since its pose was last taken
            const Vector3& p = world.position;
            const Quaternion& q = world.rotation;
            if (p != c->lastPos_ || q != c->lastRot_) {
                btTransform pose(ToBt(q), ToBt(p));
                obj->setWorldTransform(pose);
                if (rb && rb->motion_) rb->motion_->setWorldTransform(pose);
                c->lastPos_ = p;
                c->lastRot_ = q;
                moved = true;
            }
            c->lastVersion_ = world.version;
        }
        if (moved) {
            // Awake, so that the step renews its box (and a kinematic body's velocity); a ray cast before the
            // step renews the box itself.
            if (rb) {
                obj->activate(true);
            } else {
                obj->setActivationState(ACTIVE_TAG);
            }
            c->stillSteps_ = 0;
            MarkAabbStale(c);
        } else if ((!rb || rb->isKinematic) && stepping && c->stillSteps_ < kStillStepsToSleep &&
                   ++c->stillSteps_ == kStillStepsToSleep) {
            // A kinematic body's velocity, worked out by the steps since it last moved, is zero by now.
            obj->setActivationState(ISLAND_SLEEPING);
        }
    }
}

void PhysicsWorld::PullDynamic() {
    RefreshMoving();
    for (Collider* c : moving_) {
        Rigidbody* rb = c->rb_;
        if (!rb || rb->isKinematic || !rb->body_) continue;
        const btTransform& t = rb->body_->getWorldTransform();
        Vector3 p = FromBt(t.getOrigin());
        Quaternion q = FromBt(t.getRotation());
        rb->transform().SetPosition(p);
        rb->transform().SetRotation(q);
        // Remember what the transform reads back, so that only a move by code counts as a teleport.
        c->lastPos_ = rb->transform().position();
        c->lastRot_ = rb->transform().rotation();
        c->lastVersion_ = rb->transform().version();
    }
}

void PhysicsWorld::DispatchContacts() {
    // A pair that touches now and did not touch in the previous step is a new contact.
    auto& d = impl_->dispatcher;
    if (d.getNumManifolds() == 0 && touching_.empty()) return;
    struct NewContact {
        const btCollisionObject* a;
        const btCollisionObject* b;
        std::vector<ContactPoint> points;
    };
    std::vector<NewContact> fresh;
    touchingNow_.clear();
    for (int i = 0; i < d.getNumManifolds(); ++i) {
        btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        points_.clear();
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            // A point the solver pushed on in this step is a contact even when the bodies have parted again
            // by its end (a ball grazing a wall player's head), as is one still touching.
            if (p.getDistance() <= 0.005f || p.getAppliedImpulse() > 0)
                points_.push_back({FromBt(p.getPositionWorldOnB()), FromBt(p.m_normalWorldOnB)});
        }
        const Pair key = a < b ? Pair(a, b) : Pair(b, a);
        const bool was = std::binary_search(touching_.begin(), touching_.end(), key);
        // A pair that touched stays in touch while the engine still keeps points for it, so a ball sliding
        // over a surface is one contact, not one each time a step leaves it a hair apart.
        if (points_.empty() && !(was && m->getNumContacts() > 0)) continue;
        // One pair can have several manifolds (a compound shape); it counts once.
        if (std::find(touchingNow_.begin(), touchingNow_.end(), key) != touchingNow_.end()) continue;
        touchingNow_.push_back(key);
        if (!was && !points_.empty()) fresh.push_back({a, b, points_});
    }
    std::sort(touchingNow_.begin(), touchingNow_.end());
    touching_.swap(touchingNow_);
    for (auto& nc : fresh) {
        Collider* ca = ColliderOf(nc.a);
        Collider* cb = ColliderOf(nc.b);
        if (!ca || !cb) continue;
        if (!sweptBefore_.empty() && !nc.points.empty()) {
            // Bullet's normal on B points toward A.
            const Vector3 n = nc.points[0].normal;
            RestoreSweptBounce(nc.a, nc.b, n);
            RestoreSweptBounce(nc.b, nc.a, -n);
        }
        GameObject* ga = ca->gameObject();
        GameObject* gb = cb->gameObject();
        Vector3 va(0.f), vb(0.f);
        if (auto* r = btRigidBody::upcast(nc.a)) va = FromBt(r->getLinearVelocity());
        if (auto* r = btRigidBody::upcast(nc.b)) vb = FromBt(r->getLinearVelocity());
        Collision forA{gb, cb, gb->tag, nc.points, vb - va};
        Collision forB{ga, ca, ga->tag, nc.points, va - vb};
        for (size_t i = 0; i < ga->components().size(); ++i) {
            Component* comp = ga->components()[i].get();
            if (comp->isActiveAndEnabled()) comp->OnCollisionEnter(forA);
        }
        for (size_t i = 0; i < gb->components().size(); ++i) {
            Component* comp = gb->components()[i].get();
            if (comp->isActiveAndEnabled()) comp->OnCollisionEnter(forB);
        }
    }
}

void PhysicsWorld::RestoreSweptBounce(const btCollisionObject* body, const btCollisionObject* other,
                                      const Vector3& normalTowardBody) {
    auto* rb = const_cast<btRigidBody*>(btRigidBody::upcast(body));
    if (!rb || rb->isStaticOrKinematicObject()) return;
    auto it = std::find_if(sweptBefore_.begin(), sweptBefore_.end(), [&](auto& e) { return e.first == body; });
    if (it == sweptBefore_.end()) return;
    // Only against what does not move (posts, bar, walls, the pitch): the bounce then follows from the body's
    // own velocity alone.
    if (auto* o = btRigidBody::upcast(other); o && !o->isStaticOrKinematicObject()) return;
    const float restitution = body->getRestitution() * other->getRestitution();
    const float approach = glm::dot(it->second, normalTowardBody);
    if (restitution <= 0 || approach > -1.f) return;
    Vector3 v = FromBt(rb->getLinearVelocity());
    const float now = glm::dot(v, normalTowardBody);
    const float bounce = -restitution * approach;
    // A swept contact stops a fast body dead against what it meets; a ball comes off a post, it does not stick.
    if (now < bounce * 0.5f) rb->setLinearVelocity(ToBt(v + normalTowardBody * (bounce - now)));
}

void PhysicsWorld::FixedStep(float dt) {
    Sync(true);
    // Every collider moved by code is awake now: the step renews their boxes.
    for (Collider* c : staleAabbs_) c->aabbStale_ = false;
    staleAabbs_.clear();
    RefreshMoving();
    sweptBefore_.clear();
    for (Collider* c : moving_)
        if (c->rb_->continuousCollision && !c->rb_->isKinematic)
            sweptBefore_.push_back({c->rb_->body_.get(), FromBt(c->rb_->body_->getLinearVelocity())});
    impl_->world.stepSimulation(dt, 0, dt);
    PullDynamic();
    DispatchContacts();
}

bool PhysicsWorld::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) {
    Sync(false);
    RenewStaleAabbs();
    Vector3 dir = Normalized(ray.direction);
    btVector3 from = ToBt(ray.origin);
    btVector3 to = ToBt(ray.origin + dir * maxDistance);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = FromBt(cb.m_hitNormalWorld);
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.collider = ColliderOf(cb.m_collisionObject);
    return hit.collider != nullptr;
}

namespace Physics {
bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    auto* w = PhysicsWorld::Current();
    return w && w->Raycast(ray, maxDistance, hit);
}
}  // namespace Physics

void Collider::Awake() {
    if (g_world) g_world->Register(this);
}

}  // namespace tb
