// The keeper against the shots a player takes, in the real match scene with real physics: where he gets a
// hand or his body to the ball it stays out, a bend he can still read is saved, a late strong bend and a
// ball beyond his reach go in; one catch sound per save; no slide left over from an earlier dive.
#include <gtest/gtest.h>

#include <cmath>

#include "match/keeper/KeeperHarness.h"

namespace tb {
namespace {

using test::KeeperMatch;

GoalKeeper* GK() { return GoalKeeper::share; }

struct Shot {
    const char* name;
    float dx, y;        // crossing point, sideways from the keeper and height, of the launch
    float bendAtZ = 0;  // ball depth at which the finger bends it (0: no bend)
    float bendDx = 0;   // where the bend sends it instead, sideways from the keeper
};

// Plays one shot at keeper level `level` from the first spot of game level 2; returns goal or not.
bool Play(int level, const Shot& s, std::string* story = nullptr) {
    KeeperMatch m;
    EXPECT_TRUE(m.started);
    m.UntilReady();
    GoalKeeperLevel::share->setLevel(level);
    m.Step(2);
    const float kx = GK()->transform().position().x;
    m.Launch(m.VelocityTo(kx + s.dx, s.y));
    bool bent = s.bendAtZ == 0;
    m.finished = false;
    GoalDetermine::EventFinishShoot.Add(&m, "case", [&](bool g, Area) {
        m.finished = true;
        m.goal = g;
    });
    for (int i = 0; i < 6 * 60 && !m.finished; ++i) {
        Rigidbody* ball = Kick::share->_ball;
        if (!bent && ball->position().z >= s.bendAtZ) {
            // The finger's bend: a new sideways speed toward the new point, at the same forward speed.
            const float T = -ball->position().z / Kick::share->_zVelocity;
            Vector3 v = ball->velocity();
            v.x = (kx + s.bendDx - ball->position().x) / T;
            ball->SetVelocity(v);
            bent = true;
        }
        m.Step();
    }
    GoalDetermine::EventFinishShoot.Remove(&m, "case");
    if (story) {
        const auto dives = m.Events("keeper_dive");
        *story = dives.empty() ? "no dive" : dives.front().dump();
        for (auto& c : m.Events("contact")) *story += " " + c["tag"].get<std::string>();
        char buf[64];
        std::snprintf(buf, sizeof buf, " kx %.2f ball (%.2f %.2f)", kx, Kick::share->_ball->position().x,
                      Kick::share->_ball->position().y);
        *story += buf;
    }
    return m.finished && m.goal;
}

TEST(KeeperSaves, ShotsAPlayerTakesAtTwoLevels) {
    struct Case {
        Shot shot;
        bool goalAtLevel2, goalAtLevel6;
    } cases[] = {
        {{"body shot", 0.15f, 1.1f}, false, false},
        {{"hand's reach", 1.7f, 1.4f}, false, false},
        {{"low ball beside the feet", 0.55f, 0.15f}, false, false},
        {{"beyond a weak keeper's reach", 3.3f, 0.3f}, true, false},
        {{"just out of reach", 3.3f, 2.3f}, true, true},
        {{"early bend", 0.3f, 1.0f, -15.f, 1.9f}, false, false},
        {{"late strong bend", 0.3f, 1.0f, -6.5f, 2.9f}, true, true},
    };
    for (const auto& c : cases) {
        for (int level : {2, 6}) {
            std::string story;
            const bool goal = Play(level, c.shot, &story);
            EXPECT_EQ(goal, level == 2 ? c.goalAtLevel2 : c.goalAtLevel6)
                << c.shot.name << " at keeper level " << level << ": " << story;
        }
    }
}

// Every level's reaction window is shorter than a flight, so the dive clip starts at its beginning (no jump
// part-way through the clip, which would carry the body metres sideways in one frame).
TEST(KeeperSaves, DivesStartAtTheBeginningAtEveryLevel) {
    for (int level = 0; level <= 13; ++level) {
        KeeperMatch m;
        ASSERT_TRUE(m.started);
        m.UntilReady();
        GoalKeeperLevel::share->setLevel(level);
        m.Step(2);
        m.Launch(m.VelocityTo(GK()->transform().position().x + 1.8f, 1.2f));
        m.PlayOut();
        const auto dives = m.Events("keeper_dive");
        ASSERT_EQ(dives.size(), 1u) << level;
        EXPECT_LT(dives[0]["start"].get<double>(), 0.05) << "keeper level " << level << ": " << dives[0].dump();
    }
}

// After a sideways dive that was still playing when its shot ended, the next shot straight at the keeper
// must not slide him away: the dive flags of the earlier shot are gone by then.
TEST(KeeperSaves, NoSlideLeftOverFromTheLastDive) {
    KeeperMatch m;
    ASSERT_TRUE(m.started);
    m.UntilReady();
    GoalKeeperLevel::share->setLevel(2);
    m.Step(2);
    // Beyond his reach, into the goal: the shot ends while he is still in the air.
    m.Launch(m.VelocityTo(GK()->transform().position().x + 3.3f, 0.3f));
    ASSERT_TRUE(m.PlayOut());
    ASSERT_EQ(m.Events("keeper_dive").front()["state"], "save");
    // The automatic next turn places the ball again; then a shot at him.
    for (int i = 0; i < 300 && Kick::share->_isShooting == false; ++i) m.Step();
    m.UntilReady();
    m.Step(2);
    const float x0 = GK()->transform().position().x;
    m.Launch(m.VelocityTo(x0, 1.2f));
    // Watched until the shot is over (the next turn places him anew).
    const size_t finishes = m.Events("finish").size();
    float furthest = 0;
    for (int i = 0; i < 240 && m.Events("finish").size() == finishes; ++i) {
        m.Step();
        furthest = std::max(furthest, std::fabs(GK()->transform().position().x - x0));
    }
    ASSERT_GT(m.Events("finish").size(), finishes);
    EXPECT_LT(furthest, 0.05f);
    EXPECT_FALSE(GoalKeeperHorizontalFly::share->justFinishSaving);
}

// One catch per save, however many of the body's colliders meet the ball; a new shot hears its own.
TEST(KeeperSaves, OneCatchSoundPerSave) {
    for (float dx : {0.1f, 1.5f}) {
        KeeperMatch m;
        ASSERT_TRUE(m.started);
        m.UntilReady();
        GoalKeeperLevel::share->setLevel(4);
        m.Step(2);
        int hits = 0;
        GoalKeeper::EventBallHitGK.Add(&hits, "count", [&] { ++hits; });
        m.Launch(m.VelocityTo(GK()->transform().position().x + dx, 1.0f));
        const bool goal = m.PlayOut();
        // More touches of the body after the first (the ball dropping off a glove onto a leg) stay silent.
        Collision again;
        again.gameObject = Kick::share->gameObject();
        again.tag = "Ball";
        GK()->_isShootEnd = false;
        GK()->OnCollisionEnter(again);
        GoalKeeper::EventBallHitGK.Remove(&hits, "count");
        EXPECT_FALSE(goal) << dx;
        EXPECT_EQ(hits, 1) << dx;
    }
}

// A ball he parries away is a save half a second of game time after it turned from the goal, however fast
// it flies on and wherever it bounces: a parried ball must not hold the next turn back.
TEST(KeeperSaves, AParriedBallIsJudgedSoon) {
    for (float dx : {0.15f, 1.7f}) {
        KeeperMatch m;
        ASSERT_TRUE(m.started);
        m.UntilReady();
        GoalKeeperLevel::share->setLevel(6);
        m.Step(2);
        float touchedAt = -1;
        GoalKeeper::EventBallHitGK.Add(&touchedAt, "t", [&] {
            if (touchedAt < 0) touchedAt = Time::time;
        });
        m.Launch(m.VelocityTo(GK()->transform().position().x + dx, 1.2f));
        const bool goal = m.PlayOut();
        GoalKeeper::EventBallHitGK.Remove(&touchedAt, "t");
        ASSERT_TRUE(m.finished) << dx;
        EXPECT_FALSE(goal) << dx;
        ASSERT_GE(touchedAt, 0) << dx;
        EXPECT_LT(Time::time - touchedAt, 0.75f)
            << "judged " << Time::time - touchedAt << " s after the parry, dx " << dx;
    }
}

}  // namespace
}  // namespace tb
