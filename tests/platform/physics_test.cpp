// Bullet-backed physics: a football that bounces and rolls like one, contacts with tags, and ray casts.
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/input/Input.h"
#include "scenes/SceneKit.h"

using namespace tb;

namespace {

struct Pitch : ::testing::Test {
    Engine engine;
    PhysicsWorld physics{engine};
    GameObject* ball = nullptr;
    Rigidbody* body = nullptr;
    std::vector<std::string> contacts;

    struct Listener : Component {
        std::vector<std::string>* out = nullptr;
        void OnCollisionEnter(const Collision& c) override { out->push_back(c.tag); }
    };

    void SetUp() override {
        GameObject* ground = engine.CreateObject("Ground");
        ground->tag = "Ground";
        ground->transform.SetLocalPosition(Vector3(0, -0.5f, 0));
        auto* g = ground->AddComponent<BoxCollider>();
        g->size = Vector3(200, 1, 200);
        g->material = kit::GrassSurface();
        ball = engine.CreateObject("Ball");
        ball->tag = "Ball";
        auto* s = ball->AddComponent<SphereCollider>();
        s->radius = kit::kBallRadius;
        s->material = kit::BallSurface();
        body = ball->AddComponent<Rigidbody>();
        body->mass = kit::kBallMass;
        body->angularDrag = kit::kBallAngularDrag;
        body->continuousCollision = true;
        ball->AddComponent<Listener>()->out = &contacts;
    }
    void Seconds(float s) {
        for (int i = 0; i < static_cast<int>(s * 60); ++i) engine.Frame(1.f / 60);
    }
};

}  // namespace

TEST_F(Pitch, ADroppedBallBouncesLowerEachTimeAndComesToRest) {
    ball->transform.SetLocalPosition(Vector3(0, 2, 0));
    engine.Frame(0.f);
    std::vector<float> peaks;
    float prevY = 2, prevV = 0;
    for (int i = 0; i < 60 * 6; ++i) {
        engine.Frame(1.f / 60);
        float y = body->position().y, v = body->velocity().y;
        if (prevV > 0 && v <= 0 && prevY > 0.15f) peaks.push_back(prevY);
        prevY = y;
        prevV = v;
    }
    ASSERT_GE(peaks.size(), 2u) << "it bounces";
    EXPECT_LT(peaks[0], 2.f);
    EXPECT_GT(peaks[0], 0.4f) << "a football keeps a fair part of its height";
    for (size_t i = 1; i < peaks.size(); ++i) EXPECT_LT(peaks[i], peaks[i - 1]);
    EXPECT_NEAR(body->position().y, 0.11f, 0.01f) << "at rest on the grass";
    EXPECT_LT(glm::length(body->velocity()), 0.05f);
    EXPECT_FALSE(contacts.empty());
    EXPECT_EQ(contacts[0], "Ground");
}

TEST_F(Pitch, ARollingBallSlowsAndStops) {
    ball->transform.SetLocalPosition(Vector3(0, 0.11f, 0));
    engine.Frame(0.f);
    body->SetVelocity(Vector3(0, 0, 8));
    Seconds(15);
    float z = body->position().z;
    EXPECT_GT(z, 20.f) << "the ball rolls, it does not slide to a stop";
    EXPECT_LT(z, 60.f) << "grass stops a ball rolling at 8 units a second within a few dozen units";
    EXPECT_LT(glm::length(body->velocity()), 0.1f);
}

TEST_F(Pitch, RaysFromACameraHitTheNearestColliderWithinRange) {
    GameObject* camObj = engine.CreateObject("Cam");
    camObj->transform.SetLocalPosition(Vector3(0, 1.7f, -5));
    auto* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 40;
    Screen::width = 1080;
    Screen::height = 1920;
    ball->transform.SetLocalPosition(Vector3(0, 1.7f, 0));
    body->useGravity = false;
    engine.Frame(0.f);
    RaycastHit hit;
    // Through the screen centre: the ball, 5 units ahead (less its radius).
    ASSERT_TRUE(Physics::Raycast(cam->ScreenPointToRay(Vector3(540, 960, 0)), hit, 100));
    EXPECT_EQ(hit.gameObject()->tag, "Ball");
    EXPECT_NEAR(hit.distance, 5 - 0.11f - cam->nearClipPlane, 0.02);
    // Lower on the screen: the ground; the point on screen maps back to itself.
    ASSERT_TRUE(Physics::Raycast(cam->ScreenPointToRay(Vector3(540, 300, 0)), hit, 100));
    EXPECT_EQ(hit.gameObject()->tag, "Ground");
    Vector3 back = cam->WorldToScreenPoint(hit.point);
    EXPECT_NEAR(back.x, 540, 0.5);
    EXPECT_NEAR(back.y, 300, 0.5);
    // Looking up at the sky: nothing within range.
    EXPECT_FALSE(Physics::Raycast(cam->ScreenPointToRay(Vector3(540, 1900, 0)), hit, 100));
    EXPECT_FALSE(Physics::Raycast(Ray{Vector3(0, 5, -200), Vector3(0, -1, 0)}, hit, 4)) << "too short to reach";
}

// A fast ball that grazes the top of a wall player for one step is reported, though the two have parted again
// by the end of the step; and a ball that meets a post squarely comes off it instead of stopping dead.
TEST_F(Pitch, GlancingAndSquareContactsOfAFastBall) {
    struct Case {
        const char* name;
        bool post;
        Vector3 start, velocity;
    } cases[] = {
        // Just above the player's head, sinking toward it at 2 m/s.
        {"graze", false, Vector3(0, 1.9f + kit::kBallRadius + 0.012f, -3), Vector3(0, -2, 25)},
        {"post", true, Vector3(0, 1.0f, -3), Vector3(0, 0, 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contacts.clear();
        GameObject* obstacle = engine.CreateObject(c.post ? "Post" : "WallPlayer");
        obstacle->tag = c.post ? "Pole" : "Wall";
        if (c.post) {
            obstacle->transform.SetLocalPosition(Vector3(0, 1.22f, 0));
            auto* col = obstacle->AddComponent<CylinderCollider>();
            col->radius = 0.06f;
            col->height = 2.44f;
            col->material = PhysicsMaterial{0.4f, 0.55f, 0.f};
        } else {
            obstacle->transform.SetLocalPosition(Vector3(0, 0.95f, 0));
            auto* col = obstacle->AddComponent<BoxCollider>();
            col->size = Vector3(0.5f, 1.9f, 0.3f);
        }
        body->useGravity = false;
        ball->transform.SetLocalPosition(c.start);
        body->SetPosition(c.start);
        body->SetVelocity(c.velocity);
        engine.Frame(0.f);
        for (int i = 0; i < 30; ++i) engine.Frame(1.f / 60);
        EXPECT_GE(std::count(contacts.begin(), contacts.end(), obstacle->tag), 1);
        if (c.post) { EXPECT_LT(body->velocity().z, -3.f) << "the ball stopped dead on the post"; }
        engine.Destroy(obstacle);
        engine.Frame(0.f);
    }
}

namespace {

// A box standing on the pitch in the ball's way, as the scenes build hurdles: without a rigid body (moved by
// code only) or with a kinematic one.
GameObject* AddHurdle(Engine& engine, const Vector3& at, bool kinematic) {
    GameObject* go = engine.CreateObject("Hurdle");
    go->tag = "Wall";
    go->transform.SetLocalPosition(at);
    auto* col = go->AddComponent<BoxCollider>();
    col->size = Vector3(1.f, 2.f, 0.4f);
    if (kinematic) go->AddComponent<Rigidbody>()->isKinematic = true;
    return go;
}

// A horizontal ray along +z at the height of the hurdles' middle.
bool HitsHurdleAt(float x, RaycastHit& hit) {
    return Physics::Raycast(Ray{Vector3(x, 1.f, -6.f), Vector3(0, 0, 1)}, hit, 20.f) && hit.gameObject()->tag == "Wall";
}

}  // namespace

// Colliders that stood still for seconds and are then moved by code, or switched off and on, are where the
// world has them now: for rays cast before the next step and for the ball.
TEST_F(Pitch, MovedAndReenabledCollidersAreMetWhereTheyAreNow) {
    enum class Change { MovedByCode, DisabledMovedEnabled, DeactivatedMovedActivated };
    struct Case {
        const char* name;
        bool kinematic;
        Change change;
    } cases[] = {
        {"static moved", false, Change::MovedByCode},
        {"kinematic moved", true, Change::MovedByCode},
        {"static disabled, moved, enabled", false, Change::DisabledMovedEnabled},
        {"static object deactivated, moved, activated", false, Change::DeactivatedMovedActivated},
        {"kinematic disabled, moved, enabled", true, Change::DisabledMovedEnabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contacts.clear();
        GameObject* hurdle = AddHurdle(engine, Vector3(6, 1, 0), c.kinematic);
        ball->transform.SetLocalPosition(Vector3(0, kit::kBallRadius, -4));
        body->SetPosition(Vector3(0, kit::kBallRadius, -4));
        body->SetVelocity(Vector3(0.f));
        engine.Frame(0.f);
        Seconds(4);  // long enough for anything that may sleep to be asleep
        RaycastHit hit;
        ASSERT_TRUE(HitsHurdleAt(6, hit));
        EXPECT_FALSE(HitsHurdleAt(0, hit));
        auto* col = hurdle->GetComponent<BoxCollider>();
        if (c.change == Change::DisabledMovedEnabled) col->SetEnabled(false);
        if (c.change == Change::DeactivatedMovedActivated) hurdle->SetActive(false);
        if (c.change != Change::MovedByCode) {
            engine.Frame(1.f / 60);
            EXPECT_FALSE(HitsHurdleAt(6, hit)) << "switched off, it is not there";
        }
        hurdle->transform.SetLocalPosition(Vector3(0, 1, 0));
        if (c.change == Change::DisabledMovedEnabled) col->SetEnabled(true);
        if (c.change == Change::DeactivatedMovedActivated) hurdle->SetActive(true);
        // Before any step: the ray finds it at its new place and no longer at the old one.
        ASSERT_TRUE(HitsHurdleAt(0, hit));
        EXPECT_NEAR(hit.point.z, -0.2f, 0.01f);
        EXPECT_FALSE(HitsHurdleAt(6, hit));
        // The ball rolled at it meets it and does not pass.
        body->SetVelocity(Vector3(0, 0, 6));
        Seconds(1.5f);
        EXPECT_GE(std::count(contacts.begin(), contacts.end(), "Wall"), 1);
        EXPECT_LT(body->position().z, -0.2f - kit::kBallRadius + 0.02f) << "the ball went through it";
        engine.Destroy(hurdle);
        engine.Frame(0.f);
        EXPECT_FALSE(HitsHurdleAt(0, hit)) << "destroyed, it is gone";
    }
}

// A kinematic body that stood still for seconds, then moved by code (its transform written, or placed through
// the body) every frame, pushes the ball it runs into and carries on pushing it while it moves.
TEST_F(Pitch, AKinematicBodyMovedAfterALongStillnessPushesTheBall) {
    for (bool throughBody : {false, true}) {
        SCOPED_TRACE(throughBody ? "placed through the body" : "transform written");
        GameObject* pusher = AddHurdle(engine, Vector3(0, 1, -1), true);
        ball->transform.SetLocalPosition(Vector3(0, kit::kBallRadius, 0));
        body->SetPosition(Vector3(0, kit::kBallRadius, 0));
        body->SetVelocity(Vector3(0.f));
        body->SetAngularVelocity(Vector3(0.f));
        engine.Frame(0.f);
        Seconds(5);
        ASSERT_NEAR(body->position().z, 0.f, 0.01f) << "the ball was at rest before the push";
        contacts.clear();
        // Two units a second along +z for two seconds, moved each frame as an animation would.
        float z = -1.f;
        for (int i = 0; i < 120; ++i) {
            z += 2.f / 60;
            if (throughBody) pusher->GetComponent<Rigidbody>()->SetPosition(Vector3(0, 1, z));
            else pusher->transform.SetLocalPosition(Vector3(0, 1, z));
            engine.Frame(1.f / 60);
        }
        EXPECT_GE(std::count(contacts.begin(), contacts.end(), "Wall"), 1);
        EXPECT_GT(body->position().z, z + 0.2f - 0.02f) << "the ball stays ahead of the pusher's face";
        EXPECT_GT(body->velocity().z, 1.f) << "the ball was pushed along";
        engine.Destroy(pusher);
        engine.Frame(0.f);
    }
}
