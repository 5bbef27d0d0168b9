// The match camera: placement behind the ball, the behind-goal camera, the shot follow, the view switch.
#include <gtest/gtest.h>

#include "match/setpiece/CameraManager.h"
#include "match/goal/GoalDetermine.h"
#include "match/setpiece/AutoResetAfterShootFinish.h"
#include "match/setpiece/CameraSwitching.h"
#include "match/MatchHarness.h"

using namespace tb;
using tb::test::Match;

// Rebuilds the expected camera pose from the ball's position alone, taking the goal's centre as
// the origin, and compares both cameras with it for a central and an off-centre spot.
TEST(Camera, StandsBehindTheBallAndFacesTheGoal) {
    Match m;
    m.Step();
    auto* cm = CameraManager::share;
    struct Case {
        float x, z;
    };
    for (Case c : {Case{0, -20}, Case{-10, -20}}) {
        m.kick().reset(c.x, c.z);
        // Has to follow the kick's reset: the camera is placed from where the ball lies now, so
        // the other order would leave it behind the previous spot.
        cm->reset();
        Vector3 b = m.kick()._ball->position();
        Vector3 dir = Normalized(Vector3(-b.x, 0, -b.z));
        // For the ball at (-10, -20), dir is about (0.447, 0, 0.894), which puts the camera near x
        // -12.24, z -24.47.
        Vector3 want = Vector3(b.x, 0, b.z) - dir * 5.f;
        Vector3 cam = cm->_cameraMain->transform.position();
        EXPECT_NEAR(cam.x, want.x, 1e-3);
        EXPECT_NEAR(cam.y, 1.7f, 1e-4);
        EXPECT_NEAR(cam.z, want.z, 1e-3);
        Vector3 e = cm->_cameraMain->transform.eulerAngles();
        EXPECT_NEAR(e.x, 6, 1e-2);
        // Brings an angle from 0..360 into the range of atan2, so a heading of 359.99 compares as
        // -0.01.
        float yaw = e.y > 180 ? e.y - 360 : e.y;
        EXPECT_NEAR(yaw, std::atan2(dir.x, dir.z) * Rad2Deg, 1e-2);
        Vector3 back = cm->_cameraBack->transform.position();
        EXPECT_NEAR(back.x, 10 * dir.x, 1e-3);
        EXPECT_NEAR(back.y, 1.0f, 1e-4);
        EXPECT_NEAR(back.z, 10 * dir.z, 1e-3);
        // The behind-goal camera looks at the ball.
        Vector3 look = cm->_cameraBack->transform.forward();
        // A dot product of 0.9999 allows the view to be about 0.8 degrees off the ball.
        EXPECT_GT(glm::dot(look, Normalized(b - back)), 0.9999f);
    }
    // Straight in front at 20: the numbers of the design.
    m.kick().reset(0, -20);
    cm->reset();
    Vector3 cam = cm->_cameraMain->transform.position();
    EXPECT_NEAR(cam.z, -25, 1e-3);
}

TEST(Camera, FollowsTheShotForThreeSecondsOnce) {
    Match m;
    m.WaitForPlay();
    // No next turn in this test: it would put the camera back behind the ball.
    Engine::Current().Find("DemoShoot")->GetComponent<AutoResetAfterShootFinish>()->SetEnabled(false);
    // The handler sits on the static event under its owner and name, so it is taken off separately
    // from disabling the component.
    GoalDetermine::EventFinishShoot.Remove(
        Engine::Current().Find("DemoShoot")->GetComponent<AutoResetAfterShootFinish>(), "OnShootFinished");
    m.kick().reset(0, -20);
    CameraManager::share->reset();
    m.KickAt(Vector3(0, 1.2f, 0), 220);
    // Stops here if no shot was made, as the next line reads the first shoot event.
    ASSERT_TRUE(m.kick()._isShoot);
    // The event keeps the place the shot was taken from; the ball itself moves on.
    Json pos = m.Events("shoot").at(0)["pos"];
    Vector3 ballAtShot(pos[0].get<float>(), 0, pos[2].get<float>());
    CameraManager::share->MoveCameraWhenShoot();  // a second shot event changes nothing
    m.StepSeconds(3.1);
    Vector3 cam = CameraManager::share->_cameraMain->transform.position();
    // The follow ends at 0.8 of the ball's x and z: a shot from z -20 leaves the camera at -16.
    EXPECT_NEAR(cam.x, ballAtShot.x * 0.8f, 0.05);
    EXPECT_NEAR(cam.y, 5.f, 0.01);
    EXPECT_NEAR(cam.z, ballAtShot.z * 0.8f, 0.05);
    // Still set once the travel is over; reset() is what clears it, as the next test checks.
    EXPECT_TRUE(CameraManager::share->_isCameraMoving);
}

TEST(Camera, ResetStopsTheFollowWhereItIs) {
    Match m;
    m.WaitForPlay();
    m.KickAt(Vector3(0, 1.2f, 0), 220);
    // One second is well inside the three-second follow, so reset() meets a tween that is still
    // running.
    m.StepSeconds(1.0);
    CameraManager::share->reset();
    // Read after reset(), which moves the camera itself, so that only later movement counts.
    Vector3 placed = CameraManager::share->_cameraMain->transform.position();
    m.StepSeconds(1.0);
    Vector3 later = CameraManager::share->_cameraMain->transform.position();
    EXPECT_NEAR(glm::distance(placed, later), 0, 1e-4) << "the killed tween no longer moves the camera";
    EXPECT_FALSE(CameraManager::share->_isCameraMoving);
}

TEST(Camera, GoalkeeperViewMakesKeeperAndNetSeeThrough) {
    Match m;
    m.Step();
    auto* sw = CameraSwitching::share;
    // Ends the test before a null pointer is used below.
    ASSERT_NE(sw, nullptr);
    sw->OnToggle_BeGoalKeeper(true);
    EXPECT_FALSE(sw->IsFront());
    EXPECT_FALSE(sw->_cameraFront->activeSelf());
    EXPECT_TRUE(sw->_cameraBack->activeSelf());
    EXPECT_FLOAT_EQ(sw->_matNetGoal->color.a, 0.4f);
    // Switching back must undo both changes, the active camera and the net's alpha.
    sw->OnToggle_BeGoalKeeper(false);
    EXPECT_TRUE(sw->_cameraFront->activeSelf());
    EXPECT_FLOAT_EQ(sw->_matNetGoal->color.a, 1.0f);
}
