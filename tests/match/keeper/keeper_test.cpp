// The goalkeeper in the real match scene, headless: placement, the dive decision, the hand reach, the
// flight, the difficulty levels, the recording and the replay.
#include <gtest/gtest.h>

#include "match/keeper/KeeperHarness.h"
#include "platform/core/Log.h"

namespace tb {
namespace {

using test::KeeperMatch;

GoalKeeper* GK() { return GoalKeeper::share; }
GameObject* Target() { return GK()->_ballTarget; }
std::string State() { return GK()->_animator->GetCurrentAnimatorStateInfo(0).name; }

TEST(GoalKeeper, StandsOnTheBisectorAtTheStandingDepth) {
    KeeperMatch m;
    ASSERT_TRUE(m.started);
    m.UntilReady();
    Rigidbody* ball = Kick::share->_ball;
    const float A = GoalDetermine::share->_poleLeft->position().x, B = GoalDetermine::share->_poleRight->position().x;
    struct Case {
        Vector3 ball;
        float keeperZ;
        Vector3 expect;
    } cases[] = {
        {{0, 0.16f, -22}, -0.5f, {(A + B) / 2, 0, -0.5f}},  // centre: the middle of the mouth
        {{1.f, 0.16f, -0.3f}, -0.5f, {1.f, 0, -0.3f}},      // nearer than the standing depth: at the ball
        {{0, 0.16f, -22}, 0.5f, {(A + B) / 2, 0, 0}},       // standing depth beyond D: at D
    };
    for (auto& c : cases) {
        ball->SetPosition(c.ball);
        GK()->_goalKeeperZ = c.keeperZ;
        GK()->placeGK();
        const Vector3 p = GK()->transform().position();
        EXPECT_NEAR(p.x, c.expect.x, 1e-4);
        EXPECT_NEAR(p.y, 0, 1e-6);
        EXPECT_NEAR(p.z, c.expect.z, 1e-4);
    }
    // Off centre: D divides the posts in the ratio of the distances, so the keeper leans to the near post.
    GK()->_goalKeeperZ = -0.5f;
    ball->SetPosition(Vector3(-10, 0.16f, -20));
    GK()->placeGK();
    const float dA = std::hypot(-10 - A, 20.f), dB = std::hypot(-10 - B, 20.f);
    const float Dx = (B * dA + A * dB) / (dA + dB);
    const float t = (-0.5f + 20) / 20;
    EXPECT_NEAR(GK()->transform().position().x, -10 + t * (Dx + 10), 1e-3);
    EXPECT_LT(GK()->transform().position().x, 0);
    EXPECT_NE(m.Events("log").back()["text"].get<std::string>().find("Place GK Pos = ("), std::string::npos);
}

// The jump check by itself, with the ball and the marker put by hand (no shot in flight).
TEST(GoalKeeper, JumpWindowIsInclusiveAndNeedsABallTravellingToGoal) {
    KeeperMatch m;
    m.UntilReady();
    GK()->_isShootEnd = true;  // keep the physics steps out of it
    Rigidbody* ball = Kick::share->_ball;
    Target()->transform.SetPosition(Vector3(0, 1, 0));
    const float window = GK()->_animatorSave->GetCurrentAnimatorStateInfo(0).length * GK()->_delayFactor;
    struct Case {
        float z, vz;
        bool dives;
        float start;
    } cases[] = {
        {-window, 1.f, true, 0.f},         // exactly the window: dives from the start
        {-window * 1.01f, 1.f, false, 0},  // just outside
        {0.f, 1.f, true, window * 2},      // no time left: dives, far into the clip
        {0.5f, 1.f, false, 0},             // past the crossing point
        {-0.2f, 0.f, false, 0},            // sideways only
        {-0.2f, -3.f, false, 0},           // away from the goal
    };
    for (auto& c : cases) {
        GK()->_isJumped = false;
        ball->SetPosition(Vector3(0, 0.5f, c.z));
        ball->SetVelocity(Vector3(0, 0, c.vz));
        GK()->checkJump();
        EXPECT_EQ(GK()->_isJumped, c.dives) << "z " << c.z << " vz " << c.vz;
        if (c.dives) { EXPECT_NEAR(GK()->_startTime, c.start, 1e-5); }
    }
}

TEST(GoalKeeper, DiveStateByDistanceAndHandWeightOverTheBar) {
    KeeperMatch m;
    m.UntilReady();
    GK()->_isShootEnd = true;
    struct Case {
        float distance;
        const char* state;
    } cases[] = {{0.1f, "save"}, {0.0999f, "save center"}, {0.8f, "save"}, {0.f, "save center"}};
    for (auto& c : cases) {
        GK()->reset();
        m.Step();
        GK()->_distance = c.distance;
        GK()->doJump(0.5f);
        m.Step();
        EXPECT_EQ(State(), c.state) << c.distance;
        EXPECT_EQ(m.Events("keeper_dive").back()["state"], c.state);
    }
    // Playing a dive: weight from the curves below the bar, none where the ball passes at 2.5 and above
    // (a ball standing still passes where it is).
    Rigidbody* ball = Kick::share->_ball;
    ball->SetVelocity(Vector3(0.f));
    Target()->transform.SetPosition(Vector3(0.5f, 2.4f, 0));
    ball->SetPosition(Vector3(0.5f, 2.4f, -2));
    GK()->UpdatePassPoint();
    EXPECT_GT(GK()->GetHitWeight(GK()->ravoFreeHitWeight), 0.f);
    ball->SetPosition(Vector3(0.5f, 2.5f, -2));
    GK()->UpdatePassPoint();
    EXPECT_EQ(GK()->GetHitWeight(GK()->ravoFreeHitWeight), 0.f);
    // A ball flying toward him: it passes him lower than where it is now, by its fall.
    ball->SetPosition(Vector3(0.5f, 2.6f, -10.5f));
    ball->SetVelocity(Vector3(0, 0, 20));
    GK()->UpdatePassPoint();
    EXPECT_NEAR(GK()->PassPoint().y, 2.6f - 0.5f * 9.81f * 0.25f, 0.02f);
    EXPECT_NEAR(GK()->PassPoint().z, GK()->transform().position().z, 1e-4);
    EXPECT_GT(GK()->GetHitWeight(GK()->ravoFreeHitWeight), 0.f);
    ball->SetPosition(Vector3(0, 1, -2));
    ball->SetVelocity(Vector3(0.f));
    GK()->UpdatePassPoint();
    Target()->transform.SetPosition(Vector3(0.5f, 1.f, 0));
    GK()->_isTouchedTheBall = 0;
    EXPECT_EQ(GK()->GetHitWeight(GK()->ravoFreeHitWeight), 0.f);
    GK()->reset();
    m.Step();
    GK()->_isTouchedTheBall = 1;
    EXPECT_EQ(GK()->GetHitWeight(GK()->ravoFreeHitWeight), 0.f);  // not diving
}

TEST(GoalKeeper, TargetParametersOnTheirScales) {
    KeeperMatch m;
    m.UntilReady();
    const float x = GK()->transform().position().x;
    struct Case {
        float dx, h, direction, distance, height;
    } cases[] = {
        {-0.4f, 0.3f, 0, 0, 0}, {0.4f, 1.8f, 1, 0, 1},   {0, 1.05f, 0.5f, 0, 0.5f},
        {-2.4f, 3.f, 0, 1, 1},  {1.4f, 0.f, 1, 0.5f, 0},
    };
    Kick::share->_ball->SetVelocity(Vector3(0.f));
    for (auto& c : cases) {
        // Side and distance from the marker; height from where the ball passes him (here: where it stands).
        Target()->transform.SetPosition(Vector3(x + c.dx, 1.f, 0));
        Kick::share->_ball->SetPosition(Vector3(x + c.dx, c.h, -3));
        GK()->UpdatePassPoint();
        GK()->evaluateTarget();
        EXPECT_NEAR(GK()->_direction, c.direction, 1e-5);
        EXPECT_NEAR(GK()->_distance, c.distance, 1e-5);
        EXPECT_NEAR(GK()->_height, c.height, 1e-5);
    }
}

TEST(GoalKeeper, ResetDuringAShotKeepsTheKeeperFromDiving) {
    KeeperMatch m;
    m.UntilReady();
    GoalKeeperLevel::share->setLevel(0);  // the shortest window: the dive would come late in the flight
    m.Step(2);
    m.Launch(m.VelocityTo(2.5f, 1.f));
    m.Step(10);
    ASSERT_TRUE(m.Events("keeper_dive").empty());
    GK()->reset();
    m.Step();
    EXPECT_NE(State().rfind("save", 0), 0u);  // standing (it may shuffle toward the ball), not diving
    EXPECT_TRUE(GK()->_isJumped);
    m.PlayOut();
    EXPECT_TRUE(m.Events("keeper_dive").empty());
}

TEST(GoalKeeper, SavesAShotAtItAndTheTraceTellsIt) {
    KeeperMatch m;
    m.UntilReady();
    GoalKeeperLevel::share->setLevel(6);
    m.Step(2);
    int hits = 0;
    GoalKeeper::EventBallHitGK.Add(&hits, "count", [&] { ++hits; });
    m.Launch(m.VelocityTo(0.4f, 1.0f));
    const bool goal = m.PlayOut();
    GoalKeeper::EventBallHitGK.Remove(&hits, "count");
    EXPECT_FALSE(goal);
    EXPECT_TRUE(m.finished);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(GK()->_isTouchedTheBall, 0);
    ASSERT_FALSE(m.Events("keeper_dive").empty());
    // The contact with the keeper comes before the finish.
    size_t contact = 0, finish = 0;
    for (size_t i = 0; i < m.trace.size(); ++i) {
        if (!contact && m.trace[i].find("\"tag\":\"Player\"") != std::string::npos) contact = i;
        if (m.trace[i].find("\"event\":\"finish\"") != std::string::npos) finish = i;
    }
    EXPECT_GT(contact, 0u);
    EXPECT_GT(finish, contact);
    // A touch after the shot has ended only drops the flag.
    GK()->reset();
    hits = 0;
    GoalKeeper::EventBallHitGK.Add(&hits, "count", [&] { ++hits; });
    Collision c;
    c.gameObject = Kick::share->gameObject();
    c.tag = "Ball";
    GK()->OnCollisionEnter(c);
    GoalKeeper::EventBallHitGK.Remove(&hits, "count");
    EXPECT_EQ(GK()->_isTouchedTheBall, 0);
    EXPECT_EQ(hits, 0);
}

namespace {

struct Dive {
    double after = -1;  // seconds from the shot to the dive, -1 for none
    std::string state;
    float body = 0;  // the furthest the body went sideways from where it stood, signed
};

// One real shot at keeper level `level`, crossing the goal line `dx` beside the keeper at 0.6 high: the dive and
// how far it carried the body in the 1.2 s after the shot (the flight and the slide after it). A flight
// distance >= 0 replaces the level's, as the workshop's slider does.
Dive DiveAt(int level, float dx, float flyDistance = -1) {
    KeeperMatch m;
    m.UntilReady();
    GoalKeeperLevel::share->setLevel(level);
    if (flyDistance >= 0) GoalKeeperHorizontalFly::share->setFlyDistance(flyDistance);
    m.Step(2);
    const float x0 = GK()->transform().position().x;
    const double t0 = Time::unscaledTime;
    m.Launch(m.VelocityTo(x0 + dx, 0.6f));
    Dive d;
    for (int i = 0; i < 72; ++i) {
        m.Step();
        const float off = GK()->transform().position().x - x0;
        if (std::fabs(off) > std::fabs(d.body)) d.body = off;
    }
    auto dives = m.Events("keeper_dive");
    if (!dives.empty()) {
        d.after = dives[0]["t"].get<double>() - t0;
        d.state = dives[0]["state"];
    }
    return d;
}

}  // namespace

// Beyond his reach the keeper flies toward the ball; within it his body goes the other way, so that the hand
// meets the ball; straight at him he dives in the middle and stays.
TEST(GoalKeeperHorizontalFly, TheDiveCarriesTheBodyByTheBallsSide) {
    struct Case {
        float dx;
        const char* state;
        float least, most;  // the body's sideways travel, signed
    } cases[] = {
        {3.2f, "save", 0.9f, 2.f},    {-3.2f, "save", -2.f, -0.9f}, {2.0f, "save", 0.2f, 0.8f},
        {1.0f, "save", -0.7f, -0.2f}, {-1.0f, "save", 0.2f, 0.7f},  {0.3f, "save center", -0.02f, 0.02f},
    };
    for (const Case& c : cases) {
        const Dive d = DiveAt(2, c.dx);
        EXPECT_EQ(d.state, c.state) << c.dx;
        EXPECT_GE(d.body, c.least) << c.dx;
        EXPECT_LE(d.body, c.most) << c.dx;
    }
}

// The slide after a 0.9 flight toward +x: 1.8 units a second for one second.
TEST(GoalKeeperHorizontalFly, TheSlideAfterAFlight) {
    KeeperMatch m;
    m.UntilReady();
    auto* fly = GoalKeeperHorizontalFly::share;
    GK()->_isShootEnd = true;
    GK()->_animator->Play("save end", 0, 0.f);  // after the dive: no flight is computed any more
    m.Step();
    fly->_postSaveMoveDuration = 1.0f;
    fly->_postSaveMoveSpeed = 1.8f;
    fly->_sign = 1;
    fly->_isShoot = true;
    fly->justFinishSaving = true;
    const float x0 = GK()->transform().position().x;
    m.Step(61);  // one second of frames, and the one that reaches it
    EXPECT_FALSE(fly->justFinishSaving);
    EXPECT_FALSE(fly->_isShoot);
    EXPECT_NEAR(GK()->transform().position().x - x0, 1.8f, 0.04f);
}

// The levels differ as a player feels them: a lower level reacts later to the same shot, and a longer flight
// distance carries the keeper further toward a ball beyond his reach.
TEST(GoalKeeperLevel, LowerLevelsReactLaterAndLongerFlightsReachFurther) {
    const Dive l0 = DiveAt(0, 2.f), l1 = DiveAt(1, 2.f), l2 = DiveAt(2, 2.f);
    ASSERT_GT(l2.after, 0);
    EXPECT_GT(l0.after, l1.after + 0.1);
    EXPECT_GT(l1.after, l2.after + 0.1);
    const float shortFlight = DiveAt(2, 3.2f, 1.1f).body, longFlight = DiveAt(2, 3.2f, 2.1f).body;
    EXPECT_GT(longFlight, shortFlight + 0.3f) << shortFlight << " -> " << longFlight;
}

TEST(GoalKeeperLevel, SwitchingLevels) {
    KeeperMatch m;
    m.UntilReady();
    auto* L = GoalKeeperLevel::share;
    EXPECT_EQ(L->getMaxLevel(), 13);
    // The row of the level reaches the keeper's parts (what the rows do to a dive: the tests above).
    for (int level : {0, 1, 2, 12, 13}) {
        LevelGK got;
        int gotLevel = -1;
        GoalKeeperLevel::EventChangeLevel.Add(&got, "t", [&](const LevelGK& r, int l) {
            got = r;
            gotLevel = l;
        });
        L->setLevel(level);
        GoalKeeperLevel::EventChangeLevel.Remove(&got, "t");
        const LevelGK& row = L->_levels[level];
        EXPECT_EQ(gotLevel, level);
        EXPECT_FLOAT_EQ(got._flyDistance, row._flyDistance);
        EXPECT_FLOAT_EQ(GoalKeeperHorizontalFly::share->_deltaDistance, row._flyDistance);
        EXPECT_EQ(GK()->_animator->runtimeAnimatorController(), L->_animatorControllers[level]);
        EXPECT_EQ(GoalKeeperClone::share->gameObject()->GetComponent<Animator>()->runtimeAnimatorController(),
                  L->_animatorControllerClones[level]);
        ASSERT_TRUE(GoalKeeperRootMotion::share->_levelGK.has_value());
        EXPECT_FLOAT_EQ(GoalKeeperRootMotion::share->_levelGK->_moveSpeed, row._moveSpeed);
    }
    // The human level remembers the computer level before it.
    L->setLevel(5);
    L->setLevel(13);
    L->setLevel(13);
    EXPECT_EQ(L->_previousLevel, 5);
    L->setGKPreviousLevel();
    EXPECT_EQ(L->_level, 5);
    EXPECT_EQ(L->_previousLevel, 5);
    // Past the table: a warning, and nothing changes.
    L->setLevel(14);
    EXPECT_EQ(L->_level, 5);
    EXPECT_FLOAT_EQ(GoalKeeperHorizontalFly::share->_deltaDistance, L->_levels[5]._flyDistance);
    EXPECT_EQ(m.Events("log").back()["text"], "Level 14 excceed tha max level : 14");
}

TEST(GoalKeeperLevel, TheLevelSetsItsKeeperOneSecondIn) {
    struct Case {
        int gameLevel, keeperLevel;
    } cases[] = {{1, 1}, {5, 3}, {6, 6}};
    for (auto& c : cases) {
        KeeperMatch m(c.gameLevel);
        m.StepSeconds(1.5f);
        auto ev = m.Events("keeper_level");
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev.back()["level"], c.keeperLevel) << ev.back().dump();
        EXPECT_GE(ev.back()["t"].get<double>(), 1.0) << ev.back().dump();
        EXPECT_LT(ev.back()["t"].get<double>(), 1.1) << ev.back().dump();
        EXPECT_EQ(GoalKeeperLevel::share->_level, c.keeperLevel);
    }
}

TEST(GoalKeeperRootMotion, WalksAtTheLevelSpeedOnlyWithALevelAndWhenAllowed) {
    KeeperMatch m;
    m.UntilReady();
    auto* rm = GoalKeeperRootMotion::share;
    GoalKeeperLevel::share->setLevel(6);  // 2.0 x 0.4 = 0.8 units a second
    GK()->_isShootEnd = true;
    GoalKeeperHorizontalFly::share->SetEnabled(false);  // it would stop the walk between shots
    GK()->_animator->SetInteger("move", -1);
    const float x0 = GK()->transform().position().x;
    m.StepSeconds(1.f);
    EXPECT_NEAR(GK()->transform().position().x - x0, 0.8f, 0.02f);
    rm->_shouldMove = false;
    const float x1 = GK()->transform().position().x;
    m.StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(GK()->transform().position().x, x1);
    rm->_shouldMove = true;
    rm->_levelGK.reset();
    m.StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(GK()->transform().position().x, x1);
}

TEST(ShootRecord, StopsAtTheNearLimitAndANewTurnEndsAReplay) {
    KeeperMatch m;
    m.UntilReady();
    ShootRecord::share->fullRecord = false;  // the match records the whole flight for its replay
    Kick::share->_ballControlLimit = 2;
    Kick::share->reset(Kick::share->_ballPostitionX, Kick::share->_ballPostitionZ);
    EXPECT_FLOAT_EQ(ShootRecord::share->ballNearLimit, -1.f);
    m.Step();
    m.Launch(m.VelocityTo(3.f, 2.f));
    m.PlayOut();
    auto& rec = ShootRecord::share->ballRecordPosRot;
    ASSERT_GE(rec.size(), 2u);
    EXPECT_GE(rec.back().speed.z, -1.f);
    EXPECT_LT(rec[rec.size() - 2].speed.z, -1.f);
    EXPECT_FALSE(ShootRecord::share->shouldCapture);
    EXPECT_GT(GoalKeeperRecord::share->positionGK.size(), rec.size());  // the keeper records to the end of the turn

    // Replay: the recorders play, the keeper's own components rest.
    m.StepSeconds(2.f);  // the automatic next turn stops the recording
    ASSERT_TRUE(ShotReplay::share->ReplayLastShot());
    m.StepSeconds(1.1f);
    EXPECT_TRUE(GoalKeeperRecord::share->shouldReplay);
    EXPECT_FALSE(GK()->enabled());
    EXPECT_FALSE(GoalKeeperHorizontalFly::share->enabled());
    EXPECT_FALSE(GoalKeeperRootMotion::share->_shouldMove);
    // A new turn ends it at once.
    Kick::share->reset(Kick::share->_ballPostitionX, Kick::share->_ballPostitionZ);
    EXPECT_FALSE(GoalKeeperRecord::share->shouldReplay);
    EXPECT_FALSE(ShootRecord::share->shouldReplay);
    EXPECT_TRUE(GK()->enabled());
    EXPECT_TRUE(GoalKeeperHorizontalFly::share->enabled());
    EXPECT_TRUE(GoalKeeperRootMotion::share->_shouldMove);
    m.Step(3);
    EXPECT_TRUE(GK()->_animator->enabled());
    EXPECT_EQ(State(), "idle");
}

TEST(ShotReplay, ReplayReproducesTheBallsPath) {
    KeeperMatch m;
    m.UntilReady();
    ShootRecord::share->fullRecord = true;
    m.Launch(m.VelocityTo(-2.8f, 1.5f));
    std::vector<Vector3> shot;
    for (int i = 0; i < 40; ++i) {
        m.Step();
        shot.push_back(Kick::share->_ball->position());
    }
    m.PlayOut();
    m.StepSeconds(2.f);
    ASSERT_TRUE(ShotReplay::share->ReplayLastShot());
    // The ball is back on its spot, the recording plays after a second.
    EXPECT_NEAR(Kick::share->_ball->position().z, ShootRecord::share->posBallReplay.z, 1e-3);
    for (int i = 0; i < 60 && !ShootRecord::share->shouldReplay; ++i) m.Step();
    ASSERT_TRUE(ShootRecord::share->shouldReplay);
    std::vector<Vector3> again;
    for (int i = 0; i < 40; ++i) {
        m.Step();
        again.push_back(Kick::share->_ball->position());
    }
    for (size_t i = 0; i < 40; ++i) EXPECT_LT(glm::length(again[i] - shot[i]), 0.02f) << i;
    EXPECT_FALSE(m.Events("replay").empty());
    // Without a recording there is nothing to replay.
    ShootRecord::share->ballRecordPosRot.clear();
    EXPECT_FALSE(ShotReplay::share->ReplayLastShot());
}

}  // namespace
}  // namespace tb
