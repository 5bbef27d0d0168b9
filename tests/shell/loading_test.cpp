// The splash screen and the loading screen: the held background load, its 3-second minimum and the spinner.
#include <gtest/gtest.h>

#include <cmath>

#include "shell/LoadingManager.h"
#include "shell/LoadingMenu.h"
#include "shell/ShellHarness.h"

using namespace tb;
using tb::test::Shell;

namespace {

struct LoadCase {
    const char* start;
    const char* next;
    float loadSeconds;  // how long the background load takes to prepare the scene
    float dt;
};

class HeldLoad : public ::testing::TestWithParam<LoadCase> {};

// However fast the target scene loads, the screen stays 2 s + the load + 1 s, never less than 3 s.
TEST_P(HeldLoad, StaysAtLeastThreeSecondsAndOneSecondAfterReady) {
    const LoadCase c = GetParam();
    Shell s(test::Installed());
    s.dt = c.dt;
    s.engine().asyncLoadSeconds = c.loadSeconds;
    s.Start(c.start);
    ASSERT_EQ(s.scene(), c.start);

    auto handle = [&]() -> std::shared_ptr<AsyncOperation> {
        if (auto* m = s.engine().FindObjectOfType<LoadingMenu>()) return m->GoTonextScene;
        if (auto* m = s.engine().FindObjectOfType<LoadingManager>()) return m->GoTonextScene;
        return nullptr;
    };
    // Nothing is loaded during the first two seconds.
    s.StepSeconds(1.9);
    EXPECT_EQ(handle(), nullptr);
    // Prepared but held back: the loading screen is still up.
    ASSERT_TRUE(s.StepUntil(
        [&] {
            auto h = handle();
            return h && h->progress == 0.9f;
        },
        c.loadSeconds + 1.0));
    const double readyAt = Time::unscaledTime;
    auto held = handle();
    EXPECT_FALSE(held->allowSceneActivation);
    EXPECT_FALSE(held->isDone);
    s.StepSeconds(0.9);
    EXPECT_EQ(s.scene(), c.start);

    ASSERT_TRUE(s.StepUntilScene(c.next, 2.0));
    const double shownAt = s.SceneTime(c.next);
    EXPECT_GE(shownAt, 3.0);
    EXPECT_GE(shownAt - readyAt, 1.0 - 1e-6);
    EXPECT_LE(shownAt, 2.0 + c.loadSeconds + 1.0 + 4 * c.dt);
    EXPECT_TRUE(held->isDone);
    EXPECT_EQ(held->progress, 1.f);
}

INSTANTIATE_TEST_SUITE_P(Screens, HeldLoad,
                         ::testing::Values(LoadCase{"Splash", "MainMenu", 0.f, 1 / 60.f},
                                           LoadCase{"Splash", "MainMenu", 0.25f, 1 / 60.f},
                                           LoadCase{"Splash", "MainMenu", 1.5f, 1 / 30.f},
                                           LoadCase{"Loading", "KickScene", 0.f, 1 / 60.f},
                                           LoadCase{"Loading", "KickScene", 0.25f, 1 / 30.f},
                                           LoadCase{"Loading", "KickScene", 2.f, 1 / 60.f}));

// The splash screen's bar is never moved; the loading screen's spinner turns -5 degrees every frame, so its
// speed in degrees per second follows the frame rate.
double ZAngle(const GameObject* g) {
    Vector3 x = g->transform.localRotation() * Vector3(1, 0, 0);
    return std::atan2(x.y, x.x) * 180.0 / 3.14159265358979;
}
double Wrap(double deg) {
    while (deg > 180) deg -= 360;
    while (deg <= -180) deg += 360;
    return deg;
}

struct SpinCase {
    float dt;
    int frames;
    double expected;  // degrees, wrapped to (-180, 180]
};
class SpinnerStep : public ::testing::TestWithParam<SpinCase> {};

TEST_P(SpinnerStep, TurnsFiveDegreesBackEachFrame) {
    const SpinCase c = GetParam();
    Shell s(test::Installed());
    s.dt = c.dt;
    s.Start("Loading");
    s.Step(2);
    GameObject* bar = s.engine().FindObjectOfType<LoadingManager>()->LoadingBar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->name, "LoadingBar");
    const double before = ZAngle(bar);
    s.Step(1);
    EXPECT_NEAR(Wrap(ZAngle(bar) - before), -5.0, 1e-3);
    s.Step(c.frames - 1);
    EXPECT_NEAR(Wrap(ZAngle(bar) - before), c.expected, 1e-2);
}

// One second at 30 frames a second is 150 degrees; at 60, 300 (that is +60 once wrapped).
INSTANTIATE_TEST_SUITE_P(FrameRates, SpinnerStep,
                         ::testing::Values(SpinCase{1 / 30.f, 30, -150.0}, SpinCase{1 / 60.f, 60, 60.0},
                                           SpinCase{1 / 60.f, 72, 0.0}, SpinCase{1 / 60.f, 7, -35.0}));

TEST(SplashScreen, LeavesItsBarWhereTheSceneHasIt) {
    Shell s(test::Installed());
    s.Start();
    ASSERT_EQ(s.scene(), "Splash");
    s.Step(1);
    GameObject* bar = s.engine().FindObjectOfType<LoadingMenu>()->LoadingBar;
    ASSERT_NE(bar, nullptr);
    const Quaternion r = bar->transform.localRotation();
    const Vector3 p = bar->transform.localPosition();
    s.StepSeconds(2.5);
    EXPECT_EQ(bar->transform.localRotation(), r);
    EXPECT_EQ(bar->transform.localPosition(), p);
}

}  // namespace
