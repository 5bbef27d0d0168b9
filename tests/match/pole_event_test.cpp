// The woodwork's event (a phone's buzz hangs on it): raised when a real shot meets a post, not for a shot
// that goes in clean or one that flies wide of the goal.
#include <gtest/gtest.h>

#include "match/MatchHarness.h"
#include "match/goal/Pole.h"

using namespace tb;
using tb::test::Match;

TEST(Pole, BallHitEventOnlyForAShotThatMeetsAPost) {
    struct Case {
        float x, y;
        bool post;
    } cases[] = {{3.5f, 1.0f, true}, {-3.5f, 1.0f, true}, {3.45f, 1.0f, false}, {0.f, 1.0f, false}, {6.f, 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
        m.WaitForPlay();
        tb::test::ClearTheWay();
        ASSERT_TRUE(m.StepUntil(tb::test::TurnLive, 5));
        m.Step(2);
        int hits = 0;
        Pole::EventBallHit.Add(&m, "test", [&hits] { ++hits; });
        m.Launch(m.VelocityTo(c.x, c.y));
        m.StepSeconds(2.5);
        Pole::EventBallHit.Remove(&m, "test");
        EXPECT_EQ(hits > 0, c.post) << hits << " hits";
        EXPECT_EQ(hits > 0, m.Count("\"tag\":\"Pole\"") > 0) << "the event and the trace's post contacts disagree";
    }
}
