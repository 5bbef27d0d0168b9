// Tweens: easing, delay, update and completion callbacks by name, kill, removal, paths; curves and helpers.
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/tween/Tween.h"

using namespace tb;

namespace {
// Checks tweens by running an Engine in fixed steps of 1/60 second and reading the result after a
// known number of frames. A TweenSystem is built on the engine, and engine.Frame moves its tweens
// on. Value tweens report through method names, which the receiver registers in Awake and records
// for the test. Easing, path, curve and geometry helpers are called directly, without frames.
struct Receiver : Component {
    std::vector<float> values;
    int completed = 0;
    void Awake() override {
        RegisterMethod("onValue", std::function<void(float)>([this](float v) { values.push_back(v); }));
        RegisterMethod("done", [this] { completed++; });
    }
};
}  // namespace

TEST(Tween, EasingsHitTheirEndsAndShapes) {
    for (Ease e : {Ease::Linear, Ease::EaseInQuad, Ease::EaseOutQuad, Ease::EaseInOutQuad, Ease::EaseInCubic,
                   Ease::EaseOutCubic, Ease::EaseInOutCubic}) {
        EXPECT_NEAR(EaseValue(e, 0), 0, 1e-6);
        EXPECT_NEAR(EaseValue(e, 1), 1, 1e-6);
    }
    // The cubic at one half is 0.5^3 = 0.125, and its mirror is 1 - 0.125 = 0.875. The in-out quad
    // at a quarter is 2 * 0.25^2 = 0.125.
    EXPECT_NEAR(EaseValue(Ease::EaseInCubic, 0.5f), 0.125f, 1e-6);
    EXPECT_NEAR(EaseValue(Ease::EaseOutCubic, 0.5f), 0.875f, 1e-6);
    EXPECT_NEAR(EaseValue(Ease::EaseInOutQuad, 0.25f), 0.125f, 1e-6);
}

TEST(Tween, ValueTweenWithDelayCallsByNameThenGoesAway) {
    Engine engine;
    TweenSystem tweens(engine);
    auto* r = engine.CreateObject("R")->AddComponent<Receiver>();
    engine.Frame(0.f);
    TweenParams p;
    p.time = 1.0f;
    p.delay = 0.5f;
    p.onupdate = "onValue";
    p.oncomplete = "done";
    tweens.ValueTo(r->gameObject(), 2.f, 4.f, p);
    // 29 frames are about 0.483 s, one frame short of the 0.5 s delay, so rounding cannot tip the
    // check.
    for (int i = 0; i < 29; ++i) engine.Frame(1.f / 60);
    EXPECT_TRUE(r->values.empty()) << "still in its delay";
    // 129 frames in total are 2.15 s, well past delay plus duration (1.5 s). The extra frames
    // would show a second completion call.
    for (int i = 0; i < 100; ++i) engine.Frame(1.f / 60);
    ASSERT_FALSE(r->values.empty());
    EXPECT_NEAR(r->values.front(), 2.f, 0.1);
    // The last update has to land on the end value itself, although the frames do not divide the
    // time exactly.
    EXPECT_FLOAT_EQ(r->values.back(), 4.f);
    EXPECT_EQ(r->completed, 1);
    EXPECT_EQ(tweens.Count(), 0u);
}

TEST(Tween, KilledTweenStopsWhereItIsAndTimeScaleZeroFreezes) {
    Engine engine;
    TweenSystem tweens(engine);
    GameObject* go = engine.CreateObject("Mover");
    engine.Frame(0.f);
    TweenParams p;
    p.time = 2.f;
    TweenHandle h = tweens.MoveTo(go, Vector3(10, 0, 0), p);
    // One second of two is half the way: x = 5 of 10.
    for (int i = 0; i < 60; ++i) engine.Frame(1.f / 60);
    EXPECT_NEAR(go->transform.position().x, 5, 0.1);
    SetTimeScale(0);
    for (int i = 0; i < 60; ++i) engine.Frame(1.f / 60);
    EXPECT_NEAR(go->transform.position().x, 5, 0.1);
    // Time must run again before the kill is checked, or the frozen clock alone would hold the
    // object still. The scale is not tied to this engine, so leaving it at 0 could also stop later
    // tests.
    SetTimeScale(1);
    tweens.Kill(h);
    EXPECT_FALSE(tweens.IsRunning(h));
    for (int i = 0; i < 60; ++i) engine.Frame(1.f / 60);
    EXPECT_NEAR(go->transform.position().x, 5, 0.1);
}

TEST(Tween, PathPassesThroughItsPointsAndScaleTweenArrives) {
    std::vector<Vector3> pts = {{0, 1.5f, -60}, {1, 6, -35}, {2, 1.7f, -10}};
    EXPECT_NEAR(glm::distance(PathPoint(pts, 0), pts[0]), 0, 1e-5);
    // With three points the middle one sits at 0.5, although the two stretches differ in length.
    EXPECT_NEAR(glm::distance(PathPoint(pts, 0.5f), pts[1]), 0, 1e-4);
    EXPECT_NEAR(glm::distance(PathPoint(pts, 1), pts[2]), 0, 1e-5);
    Engine engine;
    TweenSystem tweens(engine);
    GameObject* go = engine.CreateObject("Icon");
    go->transform.SetLocalScale(Vector3(0.6f, 0.6f, 1));
    engine.Frame(0.f);
    TweenParams p;
    p.time = 1.f;
    tweens.ScaleTo(go, Vector3(0.9f, 0.9f, 1), p);
    // Half of the one second: 0.6 + 0.3 / 2 = 0.75. The 40 frames after it run past the end, where
    // the scale must stay at 0.9.
    for (int i = 0; i < 30; ++i) engine.Frame(1.f / 60);
    EXPECT_NEAR(go->transform.localScale().x, 0.75f, 0.01);
    for (int i = 0; i < 40; ++i) engine.Frame(1.f / 60);
    EXPECT_FLOAT_EQ(go->transform.localScale().x, 0.9f);
}

TEST(Tween, CurvesBezierAndLinePlane) {
    // The last two numbers of a key are its tangents. With both flat the curve is 3t^2 - 2t^3,
    // which gives 0.5 at one half and about 0.156 at a quarter.
    AnimationCurve c({{0, 0, 0, 0}, {1, 1, 0, 0}});
    // Outside its keys the curve holds the value of the nearest one.
    EXPECT_FLOAT_EQ(c.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(c.Evaluate(2), 1);
    EXPECT_LT(c.Evaluate(0.25f), 0.25f) << "flat tangents ease in";
    EXPECT_FLOAT_EQ(AnimationCurve::Linear(0, 0, 2, 4).Evaluate(0.5f), 1);
    // The weights at one half are 1/4, 1/2, 1/4, so y = 2 / 2 = 1: the curve does not reach its
    // control point.
    Vector3 b = QuadraticBezier({0, 0, 0}, {1, 2, 0}, {2, 0, 0}, 0.5f);
    EXPECT_FLOAT_EQ(b.x, 1);
    EXPECT_FLOAT_EQ(b.y, 1);
    Vector3 hit;
    // The arguments are a point on the line, its direction, the plane's normal and a point on the
    // plane. In the second call direction and normal are at right angles, so there is no single
    // hit.
    ASSERT_TRUE(LinePlaneIntersection(hit, {1, 1, -10}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}));
    EXPECT_FLOAT_EQ(hit.z, 0);
    EXPECT_FALSE(LinePlaneIntersection(hit, {1, 1, -10}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0})) << "parallel";
}
