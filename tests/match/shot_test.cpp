// The swipe shot: screen factors, the launch, steering until the control line, contacts and rotation.
#include <gtest/gtest.h>

#include "match/keeper/GoalKeeper.h"
#include "match/setpiece/CameraManager.h"
#include "match/MatchHarness.h"

using namespace tb;
using tb::test::Match;

namespace {
// Drives the swipe shot through simulated touches and reads the outcome from Kick's state and the
// match's event log. A touch goes down, moves and may launch the ball; further moves of the same
// touch steer it until the control line, and a contact ends the flight. Most tests call
// WaitForPlay first, since touches during the count-down are ignored. The placement tests skip the
// touch and call reset directly, checking the frame, the speed and the order of the events.
// Velocities are compared in the shot's own frame, where z is the forward speed.
Vector3 LocalVelocity() { return Kick::share->VelocityInShotFrame(); }
}  // namespace

// The swipe is measured in shares of the screen: on any screen, a straight swipe up at the goal centre of
// 100/960 of the screen's height launches (one pixel less does not), with the same lift, 1.7, and no sideways
// speed or spin. The factors go to the log once, with the screen they were worked out for.
TEST(Shot, TheSameShareOfTheScreenLaunchesTheSameShot) {
    struct Case {
        int width, height;
        const char* log;
        int threshold;  // pixels: 100/960 of the height, rounded up
    } cases[] = {
        {1080, 1920, "Orientation : Portrait\\t Screen height = 1920\\t Screen width = 1080", 200},
        {540, 960, "Orientation : Portrait\\t Screen height = 960\\t Screen width = 540", 100},
        {1920, 1080, "Orientation : LandscapeLeft\\t Screen height = 1080\\t Screen width = 1920", 113},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Match m({}, c.width, c.height);
        m.WaitForPlay();
        EXPECT_EQ(m.Count(c.log), 1u);
        Vector2 end = m.ScreenOf(Vector3(0, 1, 0));
        m.Down(Vector2(end.x, end.y - (c.threshold - 1)));
        m.Move(end);
        EXPECT_FALSE(m.kick()._isShoot) << "one pixel short";
        m.Up(end);
        m.Down(Vector2(end.x, end.y - c.threshold));
        m.Move(end);
        ASSERT_TRUE(m.kick()._isShoot);
        auto shots = m.Events("shoot");
        ASSERT_EQ(shots.size(), 1u);
        // Lift: the share of the screen swiped up; the forward speed is the turn's.
        EXPECT_NEAR(shots[0]["vel"][0].get<double>(), 0, 0.01);
        EXPECT_NEAR(shots[0]["vel"][1].get<double>(), 1.7 * c.threshold * 960.0 / (100.0 * c.height), 0.01);
        EXPECT_NEAR(shots[0]["vel"][2].get<double>(), m.kick()._zVelocity, 0.01);
        EXPECT_NEAR(shots[0]["spin"][1].get<double>(), 0, 1e-3);
    }
}

TEST(Shot, SwipesWithoutUpwardMovementNeverLaunch) {
    Match m;
    m.WaitForPlay();
    Vector2 ball = m.ScreenOf(m.kick()._ball->position());
    struct Case {
        Vector2 from, to;
    };
    // Down, level, and left with a slight drop. All three are longer than the 200 pixel minimum,
    // so it is the missing upward movement that holds the shot back.
    for (Case c : {Case{{540, 900}, {540, 300}}, Case{{100, 600}, {1000, 600}}, Case{{900, 700}, {100, 650}}}) {
        m.Down(c.from);
        // Four equal moves, so the first case passes y = 750, 600, 450 and 300, and no
        // intermediate point may launch either.
        for (int i = 1; i <= 4; ++i) m.Move(c.from + (c.to - c.from) * (i / 4.f));
        m.Up(c.to);
        EXPECT_FALSE(m.kick()._isShoot);
    }
    // A swipe whose current point lies over the ball does not launch until it leaves the ball.
    m.Down(Vector2(ball.x, ball.y - 300));
    m.Move(ball);
    EXPECT_FALSE(m.kick()._isShoot);
    m.Move(m.ScreenOf(Vector3(0, 1, 0)));
    EXPECT_TRUE(m.kick()._isShoot);
}

TEST(Shot, AimRightGivesRightwardSpeedAndEqualSpin) {
    Match m;
    m.WaitForPlay();
    m.KickAt(Vector3(2.5f, 1, 0), 300);
    ASSERT_TRUE(m.kick()._isShoot);
    auto shot = m.Events("shoot").at(0);
    // Heading toward the aim point on the ground under the ray's hit: s = speed x L.x / L.z.
    const double speed = m.kick()._zVelocity;
    Vector3 hit = m.kick()._hit.point;
    // The height is set to zero because only x and z enter the heading.
    Vector3 ball(shot["pos"][0].get<float>(), 0, shot["pos"][2].get<float>());
    EXPECT_NEAR(shot["vel"][0].get<double>(), speed * (hit.x - ball.x) / (hit.z - ball.z), 0.02);
    EXPECT_GT(shot["vel"][0].get<double>(), 0);
    EXPECT_NEAR(shot["spin"][1].get<double>(), shot["vel"][0].get<double>(), 0.01);
}

TEST(Shot, TouchIsIgnoredUntilEnabledButFlightKeepsItsSpeed) {
    Match m;
    // Two steps are few enough to stay inside the count-down.
    m.Step(2);  // the count-down: the touch surface is hidden
    EXPECT_FALSE(m.kick()._enableTouch);
    m.KickAt(Vector3(0, 1, 0), 300);
    EXPECT_FALSE(m.kick()._isShoot);
    m.WaitForPlay();
    m.KickAt(Vector3(0, 1, 0), 300);
    ASSERT_TRUE(m.kick()._isShoot);
    // Called in mid-flight: the flag drops only when the frame ends, hence the step before it is
    // read.
    m.kick().disableTouch();
    m.Step(1);
    EXPECT_FALSE(m.kick()._enableTouch) << "cleared at the end of the frame";
    EXPECT_NEAR(LocalVelocity().z, m.kick()._zVelocity, 1e-3) << "forward speed stays pinned in flight";
}

TEST(Shot, SteeringBendsOnlyBeforeTheControlLine) {
    Match m;
    m.WaitForPlay();
    Vector2 end = m.ScreenOf(Vector3(0, 1, 0));
    m.Down(Vector2(end.x, end.y - 250));
    m.Move(end);
    ASSERT_TRUE(m.kick()._isShoot);
    Vector3 before = LocalVelocity();
    m.Move(end + Vector2(100, 0));  // right: 100 pixels of a 1080-wide screen bend it by 1.114 (x 15.04 / 1080 x 0.8)
    Vector3 after = LocalVelocity();
    EXPECT_NEAR(after.x - before.x, 1.114, 0.02);
    before = after;
    m.Move(end + Vector2(100, -100));  // down: -100 x factorDown
    EXPECT_LT(LocalVelocity().y, before.y);
    // Past the control line the first movement clears control for good.
    ASSERT_TRUE(m.StepUntil([&] { return m.kick()._ball->position().z >= -m.kick()._ballControlLimit; }, 3));
    float x = LocalVelocity().x;
    m.Move(end + Vector2(300, -100));
    EXPECT_FALSE(m.kick()._canControlBall);
    m.Move(end + Vector2(-300, -100));
    EXPECT_NEAR(LocalVelocity().x, x, 0.3) << "no steering after the line";
}

TEST(Shot, NetContactDividesTheSpeedAndEndsTheFlight) {
    Match m;
    m.WaitForPlay();
    // Takes the keeper out, if there is one, so that the ball reaches the net without a save.
    if (GoalKeeper::share) GoalKeeper::share->gameObject()->SetActive(false);
    m.KickAt(Vector3(0, 1, 0), 250);
    ASSERT_TRUE(m.StepUntil([&] { return m.Count("\"tag\":\"Net\"") > 0; }, 4));
    EXPECT_FALSE(m.kick()._isShooting);
    // After the net the ball has lost most of its speed and is no longer pinned.
    m.Step(10);
    EXPECT_LT(glm::length(m.kick()._ball->velocity()), m.kick()._zVelocity / 2);
}

TEST(Shot, RotationRecomputesFactorsAndResetsTheCamera) {
    Match m;
    m.WaitForPlay();
    int resets = 0;
    CameraManager::EventReset.Add(&resets, "count", [&] { resets++; });
    Screen::width = 1920;
    Screen::height = 1080;
    m.Step();
    CameraManager::EventReset.Remove(&resets, "count");
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(m.kick().orientation, ScreenOrientation::LandscapeLeft);
    EXPECT_FLOAT_EQ(Camera::main()->fieldOfView, 30.f);
    // The swipe is measured on the new screen: 113 pixels up launch, 112 do not (200 did before).
    Vector2 end = m.ScreenOf(Vector3(0, 1, 0));
    m.Down(Vector2(end.x, end.y - 112));
    m.Move(end);
    EXPECT_FALSE(m.kick()._isShoot);
    m.Up(end);
    m.Down(Vector2(end.x, end.y - 113));
    m.Move(end);
    EXPECT_TRUE(m.kick()._isShoot);
}

TEST(ShotPlacement, SpotTurnsTheFrameAndSetsTheSpeed) {
    Match m;
    m.Step();
    struct Case {
        float x, z, wantYaw, wantSpeed;
    };
    // Yaw is atan(x / z), so (-10, -20) gives 26.57. Speed grows with the distance d as 18 + 12 x
    // (d - 16.5) / 13.5 and is held within 18 to 30: d = 22 gives 22.89, d = 16 stays at 18 and d
    // = 40.1 at 30.
    for (Case c : {Case{0, -22, 0, 22.8889f}, Case{-10, -20, 26.57f, 18 + 12 * (22.3607f - 16.5f) / 13.5f},
                   Case{0, -16, 0, 18}, Case{3, -40, -4.29f, 30}}) {
        m.kick().reset(c.x, c.z);
        Vector3 e = m.kick()._ballParent->localEulerAngles();
        // Euler angles come back as 0 to 360, so 355.71 is turned into -4.29 before the
        // comparison.
        float yaw = e.y > 180 ? e.y - 360 : e.y;
        EXPECT_NEAR(yaw, c.wantYaw, 0.05) << c.x << "," << c.z;
        EXPECT_NEAR(m.kick()._zVelocity, c.wantSpeed, 0.01) << c.x << "," << c.z;
        Vector3 p = m.kick()._ball->position();
        EXPECT_NEAR(p.x, c.x, 1e-4);
        EXPECT_NEAR(p.y, 0.16f, 1e-4);
        EXPECT_NEAR(p.z, c.z, 1e-4);
        EXPECT_FALSE(m.kick()._isShoot);
        // A reset already arms shooting and control, though no shot has been launched; _isShoot
        // alone tells whether the ball is away.
        EXPECT_TRUE(m.kick()._isShooting && m.kick()._canControlBall);
    }
}

TEST(ShotPlacement, EventsBeforeAndAfterTheMove) {
    Match m;
    m.Step();
    std::vector<std::string> order;
    Vector3 ballAtX, ballAtTurn;
    Kick::EventChangeBallX.Add(&order, "t", [&](float) {
        order.push_back("x");
        // Records the position at the moment of the event, since reading it after reset would give
        // only the final spot.
        ballAtX = Kick::share->_ball->position();
    });
    Kick::EventChangeSpeedZ.Add(&order, "t", [&](float) { order.push_back("speed"); });
    Kick::EventDidPrepareNewTurn.Add(&order, "t", [&] {
        order.push_back("turn");
        ballAtTurn = Kick::share->_ball->position();
    });
    Vector3 start = m.kick()._ball->position();
    m.kick().reset(-6, -25);
    // The handlers hold references to this test's locals, so they are dropped by owner as soon as
    // the reset is done.
    Kick::EventChangeBallX.RemoveOwner(&order);
    Kick::EventChangeSpeedZ.RemoveOwner(&order);
    Kick::EventDidPrepareNewTurn.RemoveOwner(&order);
    EXPECT_EQ(order, (std::vector<std::string>{"x", "speed", "turn"}));
    EXPECT_NEAR(glm::distance(ballAtX, start), 0, 1e-4) << "x is announced before the ball moves";
    // By the turn event the ball is already on its new spot, so listeners may read its position
    // there.
    EXPECT_NEAR(ballAtTurn.x, -6, 1e-4);
}
