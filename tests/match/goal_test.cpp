// The goal judgement: areas in zone order, exclusive bounds, the one-second windows, posts and resets.
#include <gtest/gtest.h>

#include "match/goal/GoalDetermine.h"
#include "match/MatchHarness.h"

using namespace tb;
using tb::test::Match;

namespace {

// Drives the ball by hand (kinematic) through a list of positions, one per frame, and collects the decisions.
struct Judge {
    Match m;
    std::vector<std::pair<bool, Area>> decisions;
    Judge() {
        m.Step();
        GoalDetermine::EventFinishShoot.Add(this, "t", [this](bool g, Area a) { decisions.emplace_back(g, a); });
        Rigidbody* b = Kick::share->_ball;
        b->SetKinematic(true);
        Kick::share->_isShooting = false;  // the shot controller keeps its hands off the ball
    }
    ~Judge() { GoalDetermine::EventFinishShoot.RemoveOwner(this); }
    void Place(const Vector3& p, const Vector3& v = Vector3(0, 0, 20)) {
        Rigidbody* b = Kick::share->_ball;
        b->SetPosition(p);
        b->SetVelocity(v);
    }
    void Watch(const Vector3& start) {
        Place(start);
        GoalDetermine::share->eventShoot();
    }
    void Frame(const Vector3& p, const Vector3& v = Vector3(0, 0, 20)) {
        Place(p, v);
        m.Step();
    }
};

}  // namespace

TEST(Goal, AreasFollowTheZonesInOrder) {
    struct Case {
        Vector3 at;
        Area want;
        const char* center;
    };
    for (Case c : {Case{{0, 2.2f, 0.2f}, Area::Top, "goal_center_critical"},
                   Case{{0, 1.0f, 0.2f}, Area::Normal, "goal_center_normal"},
                   Case{{-3.2f, 0.8f, 0.2f}, Area::Left, "goal_center_critical"},
                   Case{{3.2f, 0.8f, 0.2f}, Area::Right, "goal_center_critical"},
                   Case{{-3.2f, 2.1f, 0.2f}, Area::CornerLeft, "goal_center_critical"},
                   Case{{3.2f, 2.1f, 0.2f}, Area::CornerRight, "goal_center_critical"}}) {
        Judge j;
        j.Watch(Vector3(c.at.x, c.at.y, -1));
        j.Frame(Vector3(c.at.x, c.at.y, -0.4f));
        j.Frame(c.at);
        ASSERT_EQ(j.decisions.size(), 1u) << c.at.x << "," << c.at.y;
        EXPECT_TRUE(j.decisions[0].first);
        EXPECT_EQ(j.decisions[0].second, c.want) << c.at.x << "," << c.at.y;
        EXPECT_EQ(GoalDetermine::share->_matCenter->mainTexture->name, c.center);
        EXPECT_TRUE(GoalDetermine::share->_prefabGoalSuccess->activeSelf());
        EXPECT_TRUE(GoalDetermine::share->_effectTop->enabled()) << "the high-score areas flash after every goal";
        j.m.StepSeconds(1.1);
        EXPECT_FALSE(GoalDetermine::share->_prefabGoalSuccess->activeSelf()) << "icon hides after its second";
        j.m.StepSeconds(1.0);
        EXPECT_FALSE(GoalDetermine::share->_effectTop->enabled());
    }
}

TEST(Goal, TopWinsWhereItOverlapsACorner) {
    Judge j;
    // Widen the top zone over the left corner.
    auto* top = GoalDetermine::share->_areaTop;
    top->transform().SetLocalPosition(
        Vector3(-1.5f, top->transform().localPosition().y, top->transform().localPosition().z));
    top->size.x = 6.f;
    j.Watch(Vector3(-3.2f, 2.1f, -1));
    j.Frame(Vector3(-3.2f, 2.1f, 0.2f));
    ASSERT_EQ(j.decisions.size(), 1u);
    EXPECT_EQ(j.decisions[0].second, Area::Top);
}

TEST(Goal, BoundsAreExclusive) {
    // The judge's points: the posts' inner x at -3.66 and 3.66, the bar at 2.44, the ground at 0.
    for (Vector3 p :
         {Vector3(-3.66f, 1, 0.3f), Vector3(3.66f, 1, 0.3f), Vector3(0, 2.44f, 0.3f), Vector3(0, 0, 0.3f)}) {
        Judge j;
        j.Watch(Vector3(p.x, p.y, -1));
        j.Frame(p);
        EXPECT_TRUE(j.decisions.empty()) << p.x << "," << p.y;
        // Beyond the line outside the mouth: no goal once a second (game time) has passed there.
        j.m.StepSeconds(0.9);
        j.Frame(p);
        EXPECT_TRUE(j.decisions.empty());
        j.m.StepSeconds(0.2);
        j.Frame(p);
        ASSERT_EQ(j.decisions.size(), 1u) << p.x << "," << p.y;
        EXPECT_FALSE(j.decisions[0].first);
        EXPECT_EQ(j.decisions[0].second, Area::None);
    }
}

TEST(Goal, NoProgressOrOutwardDriftEndsTheShotAfterASecond) {
    {
        Judge j;  // stopped in front of the goal
        j.Watch(Vector3(0, 0.11f, -5));
        for (int i = 0; i < 55; ++i) j.Frame(Vector3(0, 0.11f, -5), Vector3(0.f));
        EXPECT_TRUE(j.decisions.empty());
        for (int i = 0; i < 10; ++i) j.Frame(Vector3(0, 0.11f, -5), Vector3(0.f));
        ASSERT_EQ(j.decisions.size(), 1u);
        EXPECT_FALSE(j.decisions[0].first);
    }
    struct Case {
        float speed, startX;
        bool ends;
    };
    // Fast (squared speed >= 2) beyond |x| 10, slow (0.3..2) beyond 4, and fast at 6 which is still fine.
    // One physics step a frame, the ball moved by hand at its velocity (the body reports the motion).
    for (Case c : {Case{5, 10.5f, true}, Case{1, 4.5f, true}, Case{5, 6, false}}) {
        Judge j;
        j.m.dt = 0.008f;
        Vector3 v = Normalized(Vector3(2, 0, 1)) * c.speed;
        Vector3 p(c.startX, 0.5f, -8);
        j.Watch(p);
        for (int i = 0; i < 120; ++i) {
            p += v * 0.008f;
            j.Frame(p, v);
        }
        EXPECT_TRUE(j.decisions.empty()) << c.speed << " at " << c.startX;
        for (int i = 0; i < 12; ++i) {
            p += v * 0.008f;
            j.Frame(p, v);
        }
        EXPECT_EQ(j.decisions.size(), c.ends ? 1u : 0u) << c.speed << " at " << c.startX;
    }
}

// Real shots just inside a post: one that meets the post on its way in counts as a goal in the left corner,
// whichever post it was, with the goal's icon where it met the post; one that misses the post keeps its area.
TEST(Goal, AGoalOffThePostIsCornerLeftWithTheIconAtThePost) {
    struct Case {
        float x;
        bool post;
        Area area;
    } cases[] = {{3.5f, true, Area::CornerLeft}, {-3.5f, true, Area::CornerLeft}, {3.45f, false, Area::Right}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
        m.WaitForPlay();
        tb::test::ClearTheWay();
        ASSERT_TRUE(m.StepUntil(tb::test::TurnLive, 5));
        m.Step(2);
        m.Launch(m.VelocityTo(c.x, 1.0f));
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 5));
        EXPECT_EQ(m.Count("\"tag\":\"Pole\"") > 0, c.post);
        const Json finish = m.Events("finish")[0];
        EXPECT_TRUE(finish["goal"].get<bool>());
        EXPECT_EQ(finish["area"], AreaName(c.area));
        if (c.post) {
            const Vector3 icon = GoalDetermine::share->_prefabGoalSuccess->transform.position();
            EXPECT_NEAR(std::fabs(icon.x), 3.66f, 0.25f) << "the icon is not at the post";
            EXPECT_NEAR(icon.y, 1.f, 0.3f);
        }
    }
}

TEST(Goal, ResetSuppressesTheDecisionAndIdlePostContactsLeaveNoTrace) {
    Judge j;
    GoalDetermine::share->hitPole(Area::CornerRight, Vector3(0.f));
    EXPECT_EQ(GoalDetermine::share->_poleArea, Area::None);
    j.Watch(Vector3(0, 1, -1));
    GoalDetermine::share->reset();
    j.Frame(Vector3(0, 1, 0.3f));
    j.m.StepSeconds(2);
    EXPECT_TRUE(j.decisions.empty());
}

TEST(Goal, RealShotIsJudgedOnce) {
    Match m;
    m.WaitForPlay();
    m.KickAt(Vector3(0, 1, 0), 200);
    m.StepSeconds(3);
    EXPECT_EQ(m.Events("finish").size(), 1u);
}
