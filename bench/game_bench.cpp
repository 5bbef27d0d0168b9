// What a player feels of the game's own work: one frame of a live match (logic and physics), and a whole
// simulated level, as simulated seconds per wall-clock second; and the whole level next to its limit, bare
// Bullet stepping the same scene's colliders with no components.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/runner/GameHost.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/shot/Kick.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/store/Store.h"

using namespace tb;

namespace {

bool g_short = false;

// CPU time of the whole process (every thread of the game counts), so that the time this process waits for the
// processor on a busy machine does not count as its cost.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Host {
    GameHost host;
    explicit Host(int level) {
        GameOptions o;
        o.scene = "KickScene";
        o.inMemoryStore = true;
        o.width = 1080;
        o.height = 1920;
        o.prefs = {{"CurrentLevel", level}, {"settingDone0001", 11111}};
        std::string error;
        if (!host.Start(o, error)) std::abort();
    }
};

// Plays one turn the way a player would: a swipe at a random point of the goal mouth once the turn is live.
struct Bot {
    int pending = 0;  // frames of the swipe still to send
    Vector2 end{0.f};
    int shots = 0;
    void Frame() {
        Kick* k = Kick::share;
        if (!k) return;
        if (pending == 0 && k->_isShooting && !k->_isShoot && k->_enableTouch && Camera::main()) {
            Vector3 aim(Random::Range(-3.4f, 3.4f), Random::Range(0.2f, 2.3f), 0);
            Vector3 s = Camera::main()->WorldToScreenPoint(aim);
            end = Vector2(std::round(s.x), std::round(s.y));
            Input::PointerDownEvent(Vector2(end.x, end.y - 260));
            pending = 2;
        } else if (pending == 2) {
            Input::PointerMoveEvent(end);
            pending = 1;
            shots++;
        } else if (pending == 1) {
            Input::PointerUpEvent(end);
            pending = 0;
        }
    }
};

void BM_MatchFrame(benchmark::State& state) {
    Host h(1);
    const float dt = 1.f / 60.f;
    for (int i = 0; i < 200; ++i) h.host.Frame(dt);  // past the count-down
    Bot bot;
    for (auto _ : state) {
        bot.Frame();
        h.host.Frame(dt);
    }
    state.counters["shots"] = bot.shots;
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);

// Counts the physics steps of a run.
struct StepCounter : EngineSystem {
    long steps = 0;
    void FixedStep(float) override { ++steps; }
};

struct LevelRun {
    double simulated = 0;  // seconds of unscaled game time
    double wall = 0;
    double cpu = 0;    // CPU seconds of the same
    double start = 0;  // of `cpu`: building each level's scene and its first frame
    long steps = 0;
    int shots = 0;
};

// Whole levels of level 1, played by the bot, until `wantShots` shots have been taken. `onShot` runs in the
// frame of each shot; its time is not counted.
LevelRun PlayLevels(int wantShots, const std::function<void(Engine&)>& onShot = nullptr) {
    LevelRun run;
    Random::InitState(7);
    auto t0 = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration aside{0};
    const double c0 = CpuSeconds();
    double cpuAside = 0;
    while (run.shots < wantShots) {
        const double s0 = CpuSeconds();
        Host h(1);
        StepCounter counter;
        h.host.engine.AddSystem(&counter);
        Bot bot;
        const float dt = 1.f / 60.f;
        h.host.Frame(dt);
        run.start += CpuSeconds() - s0;
        auto* lm = Engine::Current().FindObjectOfType<LevelManager>();
        for (int f = 0; f < 60 * 600; ++f) {
            const int before = bot.shots;
            bot.Frame();
            h.host.Frame(dt);
            if (onShot && bot.shots != before) {
                auto a = std::chrono::steady_clock::now();
                const double ca = CpuSeconds();
                onShot(h.host.engine);
                cpuAside += CpuSeconds() - ca;
                aside += std::chrono::steady_clock::now() - a;
            }
            if ((lm && lm->levelEnded()) || bot.shots + run.shots >= wantShots) break;
        }
        run.shots += bot.shots;
        run.simulated += Time::unscaledTime;
        run.steps += counter.steps;
        h.host.engine.RemoveSystem(&counter);
    }
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0 - aside).count();
    run.cpu = CpuSeconds() - c0 - cpuAside;
    PlayerPrefs::Store().OpenInMemory();
    return run;
}

// Whole levels of play until at least 30 shots have been taken; the figure is simulated seconds per second.
void BM_WholeLevel(benchmark::State& state) {
    const int wantShots = g_short ? 3 : 30;
    double simulated = 0, wall = 0;
    for (auto _ : state) {
        LevelRun run = PlayLevels(wantShots);
        wall += run.wall;
        simulated += run.simulated;
    }
    state.counters["sim_s_per_wall_s"] = simulated / wall;
    state.counters["sim_seconds"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeLevel)->Unit(benchmark::kMillisecond)->Iterations(1);

// The limit: the colliders and bodies of level 1's scene as built, recreated as plain Bullet objects (the same
// shapes, poses, materials and flags, no components), stepped with the game's fixed step while a ball is shot
// at the goal as often as the bot shot in the level.
class BareScene {
public:
    BareScene() { world_.setGravity(btVector3(0, -9.81f, 0)); }
    ~BareScene() {
        for (int i = world_.getNumCollisionObjects() - 1; i >= 0; --i)
            world_.removeCollisionObject(world_.getCollisionObjectArray()[i]);
    }

    // Copies every collider that takes part in the scene now.
    void CopyFrom(const Engine& engine) {
        for (auto& go : engine.objects()) {
            if (go->destroyed() || !go->activeInHierarchy()) continue;
            for (auto& comp : go->components()) {
                auto* c = dynamic_cast<Collider*>(comp.get());
                if (c && c->isActiveAndEnabled()) Add(*c);
            }
        }
    }
    size_t colliders() const { return objects_.size(); }
    bool hasBall() const { return ball_ != nullptr; }

    // One step, then everything put back: the pairs, contact caches and solver buffers a first step allocates
    // are setup, not stepping, and the game's world made them long before.
    void WarmUp(float dt) {
        std::vector<btTransform> poses;
        for (auto& o : objects_) poses.push_back(o->getWorldTransform());
        Step(dt);
        for (size_t i = 0; i < objects_.size(); ++i) {
            objects_[i]->setWorldTransform(poses[i]);
            if (auto* b = btRigidBody::upcast(objects_[i].get())) {
                if (b->getMotionState()) b->getMotionState()->setWorldTransform(poses[i]);
                b->setInterpolationWorldTransform(poses[i]);
                b->setLinearVelocity(btVector3(0, 0, 0));
                b->setAngularVelocity(btVector3(0, 0, 0));
                b->clearForces();
            }
        }
    }

    // Places the ball on its spot and kicks it at a random point of the goal mouth, as the match's kick does.
    void Shoot(std::mt19937& rng) {
        if (!ball_) return;
        std::uniform_real_distribution<float> ax(-3.4f, 3.4f), ay(0.2f, 2.3f);
        const btVector3 spot = ballSpot_;
        const float speed = 19.3333f, flight = -spot.z() / speed;
        btVector3 aim(ax(rng), ay(rng), 0);
        btVector3 v((aim.x() - spot.x()) / flight, (aim.y() - spot.y()) / flight + 0.5f * 9.81f * flight, speed);
        btTransform pose(btQuaternion::getIdentity(), spot);
        ball_->setWorldTransform(pose);
        ball_->getMotionState()->setWorldTransform(pose);
        ball_->setLinearVelocity(v);
        ball_->setAngularVelocity(btVector3(0, aim.x() > 0 ? 2.f : -2.f, 0));
        ball_->activate(true);
    }
    void Step(float dt) { world_.stepSimulation(dt, 0, dt); }

private:
    static btVector3 Bt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }

    void Add(const Collider& c) {
        const Transform& t = c.transform();
        const Vector3 s = t.lossyScale();
        btCollisionShape* prim = nullptr;
        if (auto* b = dynamic_cast<const BoxCollider*>(&c))
            prim = new btBoxShape(btVector3(std::fabs(b->size.x * s.x) / 2, std::fabs(b->size.y * s.y) / 2,
                                            std::fabs(b->size.z * s.z) / 2));
        else if (auto* sp = dynamic_cast<const SphereCollider*>(&c))
            prim = new btSphereShape(sp->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}));
        else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
            float r = cap->radius * std::max(std::fabs(s.x), std::fabs(s.z));
            prim = new btCapsuleShape(r, std::max(0.f, cap->height * std::fabs(s.y) - 2 * r));
        } else if (auto* cy = dynamic_cast<const CylinderCollider*>(&c)) {
            float r = cy->radius * std::max(std::fabs(s.x), std::fabs(s.z));
            prim = new btCylinderShape(btVector3(r, cy->height * std::fabs(s.y) / 2, r));
        }
        if (!prim) return;
        shapes_.emplace_back(prim);
        btCollisionShape* shape = prim;
        if (c.center != Vector3(0.f)) {
            auto* compound = new btCompoundShape();
            compound->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(c.center * s)), prim);
            shapes_.emplace_back(compound);
            shape = compound;
        }
        const Quaternion q = t.rotation();
        const btTransform pose(btQuaternion(q.x, q.y, q.z, q.w), Bt(t.position()));
        const Rigidbody* rb = c.attachedRigidbody();
        if (rb) {
            float mass = rb->isKinematic ? 0.f : rb->mass;
            btVector3 inertia(0, 0, 0);
            if (mass > 0) shape->calculateLocalInertia(mass, inertia);
            motions_.push_back(std::make_unique<btDefaultMotionState>(pose));
            btRigidBody::btRigidBodyConstructionInfo info(mass, motions_.back().get(), shape, inertia);
            info.m_friction = c.material.friction;
            info.m_restitution = c.material.bounciness;
            info.m_rollingFriction = c.material.rollingFriction;
            info.m_spinningFriction = c.material.rollingFriction;
            info.m_linearDamping = std::min(1.f, rb->drag * 0.1f);
            info.m_angularDamping = std::min(1.f, rb->angularDrag);
            auto body = std::make_unique<btRigidBody>(info);
            body->setActivationState(DISABLE_DEACTIVATION);
            if (rb->isKinematic) {
                body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            } else if (!rb->useGravity) {
                body->setGravity(btVector3(0, 0, 0));
            }
            if (rb->continuousCollision) {
                btVector3 center;
                btScalar radius;
                shape->getBoundingSphere(center, radius);
                body->setCcdMotionThreshold(radius * 0.5f);
                body->setCcdSweptSphereRadius(radius * 0.9f);
            }
            if (c.isTrigger)
                body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            world_.addRigidBody(body.get());
            if (c.gameObject()->tag == "Ball" && !rb->isKinematic) {
                ball_ = body.get();
                ballSpot_ = btVector3(pose.getOrigin().x(), 0.11f, pose.getOrigin().z());
            }
            objects_.push_back(std::move(body));
        } else {
            auto obj = std::make_unique<btCollisionObject>();
            obj->setCollisionShape(shape);
            obj->setWorldTransform(pose);
            obj->setFriction(c.material.friction);
            obj->setRestitution(c.material.bounciness);
            obj->setRollingFriction(c.material.rollingFriction);
            int flags = btCollisionObject::CF_STATIC_OBJECT;
            if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            obj->setCollisionFlags(flags);
            world_.addCollisionObject(obj.get());
            objects_.push_back(std::move(obj));
        }
    }

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions_;
    std::vector<std::unique_ptr<btCollisionObject>> objects_;
    btRigidBody* ball_ = nullptr;
    btVector3 ballSpot_{0, 0.11f, -18};
};

// Level 1 played whole, headless, next to bare Bullet doing the same number of physics steps on the same
// scene: at every shot of the level the colliders taking part then (the keeper's body, the turn's hurdles)
// are copied, and each copy is stepped for the level's share of steps per shot. Both sides are measured in
// CPU time of the process; copying and warming up the bare scenes is not counted on either side. The ratio is
// the engine's and the game's cost on top of the physics. Aim: at most 2.
void BM_LevelVsBareBullet(benchmark::State& state) {
    const int wantShots = g_short ? 3 : 30;
    // The level and its bare copy are measured one right after the other, five times over (once in the short
    // mode); the pair with the median ratio is reported, so that one burst of load on a shared machine does not
    // make the figure.
    const int pairs = g_short ? 1 : 5;
    struct Figures {
        double levelMs, startMs, bareMs, ratio;
    };
    std::vector<Figures> measured;
    double colliders = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < pairs; ++pair) {
            std::vector<std::unique_ptr<BareScene>> scenes;
            // Each copy must hold what the game's Bullet world holds at that moment, collider for collider.
            long mismatched = 0;
            LevelRun run = PlayLevels(wantShots, [&](Engine& e) {
                scenes.push_back(std::make_unique<BareScene>());
                scenes.back()->CopyFrom(e);
                auto* world = PhysicsWorld::Current();
                if (!world || static_cast<size_t>(world->objectsInWorld()) != scenes.back()->colliders()) ++mismatched;
                scenes.back()->WarmUp(Time::fixedDeltaTime);
            });
            if (mismatched > 0) {
                state.SkipWithError("a copied scene does not hold the colliders of the game's world");
                return;
            }
            size_t total = 0;
            for (auto& sc : scenes) {
                total += sc->colliders();
                if (!sc->hasBall()) {
                    state.SkipWithError("a shot's scene has no ball");
                    return;
                }
            }
            if (scenes.empty()) {
                state.SkipWithError("the bot took no shot");
                return;
            }
            colliders = static_cast<double>(total) / static_cast<double>(scenes.size());
            std::mt19937 rng(7);
            const long stepsPerShot = std::max(1L, run.steps / static_cast<long>(scenes.size()));
            const float dt = Time::fixedDeltaTime;
            const double c0 = CpuSeconds();
            for (long i = 0; i < run.steps; ++i) {
                BareScene& sc = *scenes[std::min(scenes.size() - 1, static_cast<size_t>(i / stepsPerShot))];
                if (i % stepsPerShot == 0) sc.Shoot(rng);
                sc.Step(dt);
            }
            const double bareCpu = CpuSeconds() - c0;

            measured.push_back({1000 * run.cpu / run.simulated, 1000 * run.start / run.simulated,
                                1000 * bareCpu / run.simulated, run.cpu / bareCpu});
        }
    }
    std::sort(measured.begin(), measured.end(), [](const Figures& a, const Figures& b) { return a.ratio < b.ratio; });
    const Figures median = measured[measured.size() / 2];
    const double levelMs = median.levelMs, startMs = median.startMs, bareMs = median.bareMs, ratio = median.ratio;
    state.counters["level_ms_per_sim_s"] = levelMs;
    state.counters["bare_ms_per_sim_s"] = bareMs;
    state.counters["level_start_ms_per_sim_s"] = startMs;
    state.counters["colliders"] = colliders;
    state.counters["ratio"] = ratio;
    std::printf(
        "whole level 1 headless: %.3f CPU ms per simulated second (%.3f of it building the levels); bare Bullet on "
        "the same colliders (%.1f a shot): %.3f ms; ratio %.2f (aim: at most 2), the median of %d pairs (%.2f "
        "to %.2f)\n",
        levelMs, startMs, colliders, bareMs, ratio, pairs, measured.front().ratio, measured.back().ratio);
}
BENCHMARK(BM_LevelVsBareBullet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // --short: CI proves the benchmarks run, with tiny workloads.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0) g_short = true;
        else args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
