// The computer shooter: the plan of a computer shot (heights by distance, aim, curve limits and offset, the
// middle depth, the path), the steering along it, and the hand-over of the frame to the player's swipe.
#include <gtest/gtest.h>

#include <cmath>

#include "match/MatchHarness.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/setpiece/AI_Kicking.h"
#include "match/setpiece/AutoResetAfterShootFinish.h"
#include "match/setpiece/Wall.h"

using namespace tb;
using tb::test::Match;

namespace {

AI_Kicking& AI() { return *AI_Kicking::shareAI; }

struct Plan {
    Vector3 end, mid, ball;
    float offset = NAN;
    float maxLeft = 0, maxRight = 0;
    std::vector<Vector3> path;
};

Plan PlanFrom(Direction d, float curve, float difficulty, const Vector3& b) {
    Plan p;
    AI_Kicking::EventChangeCurveRange.Add(&p, "test", [&p](float o) { p.offset = o; });
    p.path = AI().createPath(d, curve, difficulty, b);
    AI_Kicking::EventChangeCurveRange.Remove(&p, "test");
    EXPECT_EQ(AI()._controlPoints.size(), 3u);
    p.end = AI()._controlPoints[0];
    p.mid = AI()._controlPoints[1];
    p.ball = AI()._controlPoints[2];
    p.maxLeft = AI()._maxLeft;
    p.maxRight = AI()._maxRight;
    return p;
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }

// The table's heights: every draw lies in its ranges, and the draws cover them.
void ExpectHeights(const Vector3& b, float midMin, float midMax, float endMinLo, float endMinHi, float endMaxLo,
                   float endMaxHi) {
    float lowest = 1e9f, highest = -1e9f;
    for (int i = 0; i < 400; ++i) {
        Plan p = PlanFrom(Direction::Both, 0.5f, 0.5f, b);
        ASSERT_GE(p.mid.y, midMin - 1e-4f);
        ASSERT_LE(p.mid.y, midMax + 1e-4f);
        const float u = (p.mid.y - midMin) / (midMax - midMin);
        ASSERT_GE(p.end.y, Mix(endMinLo, endMinHi, u) - 1e-4f) << "middle " << p.mid.y;
        ASSERT_LE(p.end.y, Mix(endMaxLo, endMaxHi, u) + 1e-4f) << "middle " << p.mid.y;
        lowest = std::min(lowest, p.mid.y);
        highest = std::max(highest, p.mid.y);
    }
    EXPECT_LT(lowest, midMin + 0.05f * (midMax - midMin));
    EXPECT_GT(highest, midMax - 0.05f * (midMax - midMin));
}

// A match with the wall in use (the table's heights apply) and nothing between the ball and the goal.
void WallInUse() { Wall::share->SetIsWall(true); }

}  // namespace

TEST(ComputerShooter, TableHeightsBlendBetweenRowsAndHoldBeyondTheLast) {
    Match m;
    m.Step();
    WallInUse();
    // At 20, halfway between the rows for 19 and 21: each range is the mean of the two rows.
    ExpectHeights(Vector3(0, 0.16f, -20), 2.8f, 4.3f, 2.2f, 0.145f, 2.4f, 1.65f);
    if (HasFatalFailure()) return;
    // Nearer than 16.5: the first row unchanged.
    ExpectHeights(Vector3(0, 0.16f, -14), 2.6f, 4.3f, 2.1f, 0.145f, 2.4f, 0.76f);
    if (HasFatalFailure()) return;
    // At 40 (and at 36 off to the side): the last row unchanged.
    ExpectHeights(Vector3(0, 0.16f, -40), 3.2f, 4.3f, 1.6f, 0.145f, 2.8f, 2.8f);
    if (HasFatalFailure()) return;
    ExpectHeights(Vector3(-30, 0.16f, -20), 3.2f, 4.3f, 1.6f, 0.145f, 2.8f, 2.8f);
    if (HasFatalFailure()) return;
    // The far rows' end heights above the crossbar are kept under it (bar 2.44, room 0.2).
    float highest = 0;
    for (int i = 0; i < 300; ++i)
        highest = std::max(highest, PlanFrom(Direction::Both, 0.5f, 0.5f, Vector3(0, 0.16f, -40)).end.y);
    EXPECT_LE(highest, 2.24f + 1e-4f);
    EXPECT_GT(highest, 2.2f);
}

TEST(ComputerShooter, CurveLimitsAreFullBeyondZ32AndShrinkNearAPostCloserIn) {
    Match m;
    m.Step();
    WallInUse();
    for (float z : {-40.f, -32.5f}) {
        for (int i = 0; i < 50; ++i) {
            Plan p = PlanFrom(Direction::Both, 0.5f, 1.f, Vector3(0, 0.16f, z));
            EXPECT_FLOAT_EQ(p.maxLeft, -3.5f);
            EXPECT_FLOAT_EQ(p.maxRight, 3.5f);
        }
    }
    // Closer in, aiming near a post limits the curve toward that post's outside by the scene's curve.
    struct Case {
        Vector3 ball;
        Direction side;
    };
    for (Case c : {Case{{-30, 0.16f, -20}, Direction::Right}, Case{{0, 0.16f, -20}, Direction::Left},
                   Case{{0, 0.16f, -28}, Direction::Right}, Case{{4, 0.16f, -17}, Direction::Left}}) {
        const float lim = 3.5f * AI()._animationCurve.Evaluate(Clamp01((std::fabs(c.ball.z) - 16.5f) / 15.5f));
        for (int i = 0; i < 30; ++i) {
            Plan p = PlanFrom(c.side, 0.5f, 1.f, c.ball);
            EXPECT_NEAR(p.maxRight, Mix(3.5f, lim, Clamp01(p.end.x / 3.4f)), 1e-4f);
            EXPECT_NEAR(p.maxLeft, Mix(-3.5f, -lim, Clamp01(p.end.x / -3.4f)), 1e-4f);
            if (c.side == Direction::Right) {
                EXPECT_FLOAT_EQ(p.maxLeft, -3.5f) << "the far side keeps its full curve";
                EXPECT_LT(p.maxRight, 3.5f - 0.9f * (3.5f - lim) - 1e-3f);
            } else {
                EXPECT_FLOAT_EQ(p.maxRight, 3.5f);
                EXPECT_GT(p.maxLeft, -3.5f + 0.9f * (3.5f - lim) + 1e-3f);
            }
        }
    }
}

TEST(ComputerShooter, DifficultyPushesTheAimTowardThePost) {
    Match m;
    m.Step();
    WallInUse();
    struct Case {
        Direction side;
        float difficulty, lo, hi;
    };
    for (Case c : {Case{Direction::Right, 1, 3.3f, 3.45f}, Case{Direction::Left, 1, -3.45f, -3.3f},
                   Case{Direction::Right, 0, 0, 3.45f}, Case{Direction::Left, 0, -3.45f, 0},
                   Case{Direction::Right, 0.5f, 1.65f, 3.45f}, Case{Direction::Right, 7, 3.3f, 3.45f},
                   Case{Direction::Left, -2, -3.45f, 0}}) {
        float lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < 200; ++i) {
            Plan p = PlanFrom(c.side, 0.5f, c.difficulty, Vector3(0, 0.16f, -22));
            EXPECT_GE(p.end.x, c.lo - 1e-5f);
            EXPECT_LE(p.end.x, c.hi + 1e-5f);
            EXPECT_FLOAT_EQ(p.end.z, 0.f);
            lowest = std::min(lowest, p.end.x);
            highest = std::max(highest, p.end.x);
        }
        EXPECT_LT(lowest, c.lo + 0.1f * (c.hi - c.lo)) << "difficulty " << c.difficulty;
        EXPECT_GT(highest, c.hi - 0.1f * (c.hi - c.lo)) << "difficulty " << c.difficulty;
    }
    // Either side aims at both halves of the mouth.
    int right = 0;
    for (int i = 0; i < 200; ++i) right += PlanFrom(Direction::Both, 0.5f, 0.5f, Vector3(0, 0.16f, -22)).end.x > 0;
    EXPECT_GT(right, 60);
    EXPECT_LT(right, 140);
}

TEST(ComputerShooter, CurveLevelSetsTheShareOfTheLimitInTheOffset) {
    Match m;
    m.Step();
    WallInUse();
    struct Case {
        float curve, lo, hi;  // |offset| as a share of the limit on its side
    };
    for (Case c : {Case{1, 0.95f, 1}, Case{0, 0, 1}, Case{0.5f, 0.475f, 1}, Case{3, 0.95f, 1}}) {
        int left = 0;
        for (int i = 0; i < 200; ++i) {
            const Vector3 b(-5, 0.16f, -24);
            Plan p = PlanFrom(Direction::Both, c.curve, 0.5f, b);
            ASSERT_FALSE(std::isnan(p.offset)) << "the offset is announced once per plan";
            const float limit = p.offset < 0 ? p.maxLeft : p.maxRight;
            const float share = p.offset / limit;
            EXPECT_GE(share, c.lo - 1e-4f);
            EXPECT_LE(share, c.hi + 1e-4f);
            EXPECT_NEAR(p.mid.x, (b.x + p.end.x) / 2 + p.offset, 1e-4f);
            left += p.offset < 0;
        }
        EXPECT_GT(left, 60);
        EXPECT_LT(left, 140);
    }
}

TEST(ComputerShooter, MiddlePointDepthAndTheWallOverride) {
    Match m;
    m.Step();
    Wall* wall = Wall::share;
    ASSERT_NE(wall, nullptr);
    struct Case {
        const char* what;
        int wall;  // 0: no wall object, 1: wall present and not in use, 2: wall in use
        float z, midZ;
    };
    for (Case c : {Case{"wall in use, far", 2, -30, -19}, Case{"wall in use, near", 2, -20, -10},
                   Case{"wall in use, at 22", 2, -22, -11}, Case{"no wall object, far", 0, -30, -19},
                   Case{"wall not in use, far", 1, -30, -15}, Case{"wall not in use, near", 1, -20, -10}}) {
        Wall::share = c.wall == 0 ? nullptr : wall;
        wall->SetIsWall(c.wall == 2);
        float midLow = 1e9f, endLow = 1e9f;
        for (int i = 0; i < 200; ++i) {
            Plan p = PlanFrom(Direction::Both, 0.5f, 0.5f, Vector3(0, 0.16f, c.z));
            EXPECT_FLOAT_EQ(p.mid.z, c.midZ) << c.what;
            if (c.wall == 1) {
                EXPECT_GE(p.end.y, 0.145f - 1e-5f);
                EXPECT_LE(p.end.y, 2.8f + 1e-5f);
                EXPECT_GE(p.mid.y, 0.145f - 1e-5f);
                EXPECT_LE(p.mid.y, 4.3f + 1e-5f);
            } else {
                EXPECT_GE(p.mid.y, 2.8f - 1e-4f) << c.what << ": the table's heights";
            }
            midLow = std::min(midLow, p.mid.y);
            endLow = std::min(endLow, p.end.y);
        }
        if (c.wall == 1) { EXPECT_LT(midLow, 1.0f) << "free heights reach well under the table's"; }
    }
    Wall::share = wall;
}

TEST(ComputerShooter, PathRunsFromTheReleasePointToTheControlLine) {
    Match m;
    m.Step();
    WallInUse();
    for (Vector3 b : {Vector3(0, 0.16f, -20), Vector3(-8, 0.16f, -25), Vector3(10, 0.16f, -30)}) {
        Plan p = PlanFrom(Direction::Both, 0.8f, 0.8f, b);
        ASSERT_GE(p.path.size(), 2u);
        EXPECT_NEAR(p.path[0].z, -3.f, 1e-4f) << "the release point";
        const std::vector<Vector3> samples = AI_Kicking::SampleCurve(Ease::EaseInOutCubic, {p.end, p.mid, p.ball}, 12);
        size_t beyond = 0;
        for (const Vector3& s : samples) beyond += s.z < -AI()._ballControlLimit;
        EXPECT_EQ(p.path.size(), beyond) << "the release point and the samples before the line, less the ball";
        for (size_t i = 1; i < p.path.size(); ++i) {
            EXPECT_LT(p.path[i].z, -AI()._ballControlLimit);
            EXPECT_LT(p.path[i].z, p.path[i - 1].z) << "ordered from the goal toward the ball";
        }
        EXPECT_GT(p.path.back().z, b.z + 1e-3f) << "the ball's own position is not a target";
    }
    // The point at a depth: exact on a straight curve; none beyond the curve's end.
    const std::vector<Vector3> line = {Vector3(0, 0, 0), Vector3(0, 1, -10), Vector3(0, 2, -20)};
    for (Ease ease : {Ease::EaseInOutCubic, Ease::Linear}) {
        Vector3 q = AI().findPointInPathAtZ(ease, line, 10, -3.f);
        EXPECT_NEAR(q.y, 0.3f, 1e-4f);
        EXPECT_NEAR(q.z, -3.f, 1e-4f);
        Vector3 none = AI().findPointInPathAtZ(ease, line, 10, -25.f);
        EXPECT_EQ(none, Vector3(0.f));
    }
    // A ball already inside the control line has nothing to steer toward.
    EXPECT_TRUE(PlanFrom(Direction::Both, 0.5f, 0.5f, Vector3(0, 0.16f, -5)).path.empty());
}

namespace {
// A match with no next turn, no keeper and no hurdles: computer shots go where they were planned.
void OpenGoal(Match& m) {
    m.WaitForPlay();
    auto* reset = Engine::Current().Find("DemoShoot")->GetComponent<AutoResetAfterShootFinish>();
    GoalDetermine::EventFinishShoot.Remove(reset, "OnShootFinished");
    GoalKeeperHorizontalFly::share->SetIsAIControl(false);  // the computer shoots while the player keeps goal
    GoalKeeper::share->gameObject()->SetActive(false);
    if (GameObject* h = Engine::Current().Find("LevelHurdles")) h->SetActive(false);
}
}  // namespace

TEST(ComputerShooter, ShotRaisesOneShootEventAndCrossesWherePlanned) {
    Match m;
    OpenGoal(m);
    struct Case {
        float x, z, curve, difficulty;
    };
    for (Case c : {Case{0, -20, 0.5f, 0.5f}, Case{-6, -23, 0.8f, 0.8f}, Case{7, -26, 1, 1}, Case{0, -30, 0, 0},
                   Case{-10, -25, 0.4f, 0.4f}}) {
        AI().reset(c.x, c.z);
        m.Step(2);
        const size_t before = m.Events("shoot").size();
        AI().shoot(Direction::Both, c.curve, c.difficulty);
        const Vector3 end = AI()._controlPoints[0];
        const float v = AI()._zVelocity;
        // While steered the ball keeps the forward speed of the spot.
        m.Step(2);
        EXPECT_TRUE(AI()._isShootByAI);
        EXPECT_NEAR(AI().VelocityInShotFrame().z, v, 0.01f);
        Vector3 prev = AI()._ball->position();
        bool crossed = false;
        Vector3 at(0.f);
        for (int f = 0; f < 240 && !crossed; ++f) {
            m.Step();
            const Vector3 p = AI()._ball->position();
            if (p.z >= 0 && prev.z < 0) {
                at = glm::mix(prev, p, -prev.z / (p.z - prev.z));
                crossed = true;
            }
            prev = p;
        }
        ASSERT_TRUE(crossed) << c.x << "," << c.z;
        EXPECT_FALSE(AI()._isShootByAI) << "free from the release point on";
        EXPECT_NEAR(at.x, end.x, 0.35f) << c.x << "," << c.z;
        EXPECT_NEAR(at.y, end.y, 0.35f) << c.x << "," << c.z;
        EXPECT_LT(std::fabs(at.x), 3.66f);
        EXPECT_LT(at.y, 2.44f);
        m.StepSeconds(1.5);
        EXPECT_EQ(m.Events("shoot").size(), before + 1) << "one shot event per computer shot";
    }
}

TEST(ComputerShooter, ShotFromInsideTheControlLineEndsAtOnce) {
    Match m;
    OpenGoal(m);
    AI().reset(0, -5);
    m.Step(2);
    const Vector3 at = AI()._ball->position();
    AI().shoot(Direction::Both, 0.5f, 0.5f);
    EXPECT_TRUE(AI()._ballPath.empty());
    m.Step(30);
    EXPECT_FALSE(AI()._isShootByAI);
    const Vector3 now = AI()._ball->position();
    EXPECT_NEAR(std::hypot(now.x - at.x, now.z - at.z), 0, 1e-3f) << "the ball stays where it is";
}

TEST(ComputerShooter, PlayerSwipesWhileTheComputerKeepsGoal) {
    Match m;
    m.WaitForPlay();
    ASSERT_TRUE(GoalKeeperHorizontalFly::share->IsAIControl());
    ASSERT_TRUE(AI().willBeShootByUser);
    // The player's swipe: the launch of the player's shot controller, and the forward speed held in flight.
    m.KickAt(Vector3(1.5f, 1.2f, 0), 240);
    ASSERT_TRUE(AI()._isShoot);
    EXPECT_FALSE(AI()._isShootByAI);
    ASSERT_EQ(m.Events("shoot").size(), 1u);
    m.Step(3);
    EXPECT_NEAR(AI().VelocityInShotFrame().z, AI()._zVelocity, 0.01f);
    EXPECT_GT(AI().VelocityInShotFrame().x, 0.1f) << "aimed right of the course";

    // With the player in goal, or with the computer taking the shots, the same swipe launches nothing.
    struct Case {
        bool keeperByComputer, byUser;
    };
    for (Case c : {Case{false, true}, Case{true, false}}) {
        AI().reset(0, -22);
        GoalKeeperHorizontalFly::share->SetIsAIControl(c.keeperByComputer);
        AI().willBeShootByUser = c.byUser;
        m.Step(2);
        m.KickAt(Vector3(0, 1.2f, 0), 240);
        m.Step(3);
        EXPECT_FALSE(AI()._isShoot);
        const Vector3 v = AI()._ball->velocity();
        EXPECT_NEAR(std::hypot(v.x, v.z), 0, 1e-3f);
    }
    EXPECT_EQ(m.Events("shoot").size(), 1u);
}
