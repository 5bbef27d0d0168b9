// A parried or blocked ball that can no longer go in ends the shot within about a second of real time, as a
// referee would see it (slow motion ends with it); a ball that can still cross the line is not cut short.
#include <gtest/gtest.h>

#include "app/runner/GameHost.h"
#include "match/MatchHarness.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"

using namespace tb;
using tb::test::Match;

namespace {

// A match with its own seed: the keeper's choices follow it.
struct SeededMatch : Match {
    SeededMatch(uint64_t seed, std::vector<std::pair<std::string, int>> prefs) : Match() {
        // Start again with the seed of the reported run.
        GameOptions o;
        o.scene = "KickScene";
        o.inMemoryStore = true;
        o.width = 540;  // the headless runner's screen: the swipe's lift is in its pixels
        o.height = 960;
        o.seed = seed;
        o.prefs = std::move(prefs);
        trace.clear();
        std::string error;
        EXPECT_TRUE(host.Start(o, error)) << error;
    }
};

double T(const Json& j) { return j["t"].get<double>(); }

}  // namespace

TEST(ParriedBall, TheReportedRunEndsEachParryWithinASecond) {
    // Level 4, seed 11, a kick every 5 s from t = 5 at the goal centre with 300 pixels of lift: the fourth
    // shot touches the keeper at 21.6 s in slow motion and used to be judged at 26.6 s.
    SeededMatch m(11, {{"CurrentLevel", 4}, {"settingDone0001", 11111}});
    for (int k = 0; k < 8; ++k) {
        m.StepUntil([&] { return Time::unscaledTime >= 5.0 * (k + 1); }, 6);
        m.KickAt(Vector3(0, 1, 0), 300);
    }
    m.StepSeconds(5);
    const auto shots = m.Events("shoot"), finishes = m.Events("finish");
    ASSERT_GE(shots.size(), 6u);
    ASSERT_GE(finishes.size(), shots.size() - 1);
    int parried = 0, slowParries = 0;
    for (size_t i = 0; i + 1 < shots.size() && i < finishes.size(); ++i) {
        // The keeper's first touch within this shot.
        double touch = -1;
        bool slow = false;
        for (auto& l : m.trace) {
            Json j = Json::parse(l);
            if (T(j) < T(shots[i]) || T(j) > T(finishes[i])) continue;
            if (j["event"] == "contact" && j["tag"] == "Player" && touch < 0) touch = T(j);
            if (j["event"] == "time_scale" && j["value"].get<double>() < 0.5) slow = true;
        }
        if (touch < 0) continue;
        if (finishes[i]["goal"] == true) continue;  // in off the keeper: a goal, never cut short
        ++parried;
        slowParries += slow;
        EXPECT_LE(T(finishes[i]) - touch, 1.0)
            << "shot " << i + 1 << " touched at " << touch << ", judged at " << T(finishes[i]);
    }
    EXPECT_GE(parried, 3);
    EXPECT_GE(slowParries, 1) << "the run must hold a parry in slow motion";
}

TEST(ParriedBall, WhatCanStillGoIn) {
    Match m({{"CurrentLevel", 4}, {"settingDone0001", 11111}});
    m.Step();
    struct Case {
        const char* what;
        Vector3 p, v;
        bool canGoIn;
    };
    const Case cases[] = {
        {"rolling along the goal line", {1.0f, 0.11f, -0.5f}, {4.f, 0.f, 0.05f}, false},
        {"going wide of the post", {2.0f, 0.5f, -3.0f}, {6.f, 0.f, 5.f}, false},
        {"flying back out", {0.0f, 0.8f, -1.0f}, {1.f, 1.f, -8.f}, false},
        {"rising over the bar", {0.0f, 2.0f, -1.0f}, {0.f, 5.f, 5.f}, false},
        {"stopped in front of the line", {0.5f, 0.11f, -0.3f}, {0.1f, 0.f, 0.1f}, false},
        {"rolling slowly into the goal", {0.3f, 0.11f, -2.0f}, {0.2f, 0.f, 2.f}, true},
        {"looping down under the bar", {-1.0f, 2.6f, -4.0f}, {0.5f, 1.f, 8.f}, true},
        {"on the line between the posts", {-2.0f, 0.11f, -0.05f}, {0.f, 0.f, 0.6f}, true},
        {"heading for the inside of the post", {3.0f, 1.0f, -2.0f}, {0.3f, 0.f, 6.f}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(GoalDetermine::share->CanStillGoIn(c.p, c.v), c.canGoIn) << c.what;
}

TEST(ParriedBall, ABlockedBallThatCanStillGoInRunsOnAndOneThatCannotStopsSoon) {
    struct Case {
        const char* what;
        Vector3 pos, vel;  // the ball as the keeper's touch leaves it
        bool goal;
        double atMost;  // real seconds from the touch to the judgement
    };
    const Case cases[] = {
        {"rolls along the line to the corner", {0.8f, 0.11f, -0.6f}, {3.5f, 0.f, 0.05f}, false, 1.0},
        {"dies at the keeper's feet", {0.2f, 0.11f, -1.5f}, {0.f, 0.f, 0.f}, false, 1.0},
        {"goes wide", {1.0f, 0.6f, -2.0f}, {7.f, 0.f, 4.f}, false, 1.0},
        {"creeps over the line", {0.4f, 0.11f, -1.2f}, {0.f, 0.f, 1.6f}, true, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}});
        m.Step();
        ASSERT_TRUE(m.StepUntil([] { return Kick::share->_isShooting && Kick::share->_enableTouch; }, 5));
        if (GameObject* h = Engine::Current().Find("LevelHurdles")) h->SetActive(false);
        m.Step(2);
        m.KickAt(Vector3(0, 1, 0), 260);
        ASSERT_EQ(m.Events("shoot").size(), 1u);
        bool touched = false;
        GoalKeeper::EventBallHitGK.Add(&touched, "test", [&touched] { touched = true; });
        const bool reached = m.StepUntil([&] { return touched || !m.Events("finish").empty(); }, 3);
        GoalKeeper::EventBallHitGK.Remove(&touched, "test");
        ASSERT_TRUE(reached && touched) << "the keeper did not touch the ball";
        // The touch leaves the ball as the case says; the keeper is taken away so it cannot touch again.
        GoalKeeper::share->gameObject()->SetActive(false);
        Rigidbody* ball = Kick::share->_ball;
        ball->SetPosition(c.pos);
        ball->SetVelocity(c.vel);
        ball->SetAngularVelocity(Vector3(0.f));
        const double touchedAt = Time::unscaledTime;
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 6)) << "never judged";
        EXPECT_EQ(m.Events("finish")[0]["goal"].get<bool>(), c.goal);
        EXPECT_LE(Time::unscaledTime - touchedAt, c.atMost);
    }
}
