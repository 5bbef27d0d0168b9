// The shot guide: the course it shows when the finger stops steering is where the ball really crosses the goal
// line, on a portrait and a landscape screen, for straight, bent and late-steered swipes from several spots. It
// shows in the first two levels unless switched off, later only when switched on, and the game plays the same
// with it or without it. Real scene, physics and pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "match/MatchHarness.h"
#include "match/shot/ShotGuide.h"

using namespace tb;
using tb::test::Match;

namespace {

constexpr float kBallWidth = 0.22f;

// A swipe: down below the screen point of `aim`, up to it (the launch), then `steps` further movements of
// `move` each (shares of the screen's width and height per frame), begun `wait` frames after the launch.
struct Swipe {
    const char* what;
    Vector3 aim;
    float lift;  // share of the screen's height swiped up to the launch
    int wait;
    int steps;
    Vector2 move;
};

struct Flight {
    std::optional<ShotGuide::Course> atLaunch;  // the guide's course in the frame of the launch
    std::optional<ShotGuide::Course> guide;     // and in the frame the finger stopped steering
    std::optional<Vector3> crossing;         // where the ball's centre crossed the goal line
    bool shownWhileSteering = true;
    bool touchedNothing = true;  // no contact from the launch to the goal line
    size_t drawnPoints = 0;
};

// Plays `swipe` from the ball on its spot and follows the ball to the goal line.
Flight Fly(Match& m, const Swipe& swipe) {
    Flight f;
    const Vector2 screen(static_cast<float>(Screen::width), static_cast<float>(Screen::height));
    Vector2 p = m.ScreenOf(swipe.aim);
    const size_t mark = m.Mark();
    m.Down(Vector2(p.x, std::max(1.f, p.y - std::round(swipe.lift * screen.y))));  // from the screen's foot at most
    m.Move(p);
    if (!m.kick()._isShoot) return f;
    f.atLaunch = ShotGuide::share->course();
    for (int i = 0; i < swipe.wait; ++i) {
        m.Step();
        f.shownWhileSteering = f.shownWhileSteering && ShotGuide::share->showing();
    }
    for (int i = 0; i < swipe.steps; ++i) {
        p += Vector2(std::round(swipe.move.x * screen.x), std::round(swipe.move.y * screen.y));
        m.Move(p);
        f.shownWhileSteering = f.shownWhileSteering && ShotGuide::share->showing();
    }
    // The finger stops here: what the guide shows now is where the ball is to go.
    f.guide = ShotGuide::share->course();
    f.drawnPoints = ShotGuide::share->line->points.size();
    m.Up(p);
    Vector3 before = m.kick()._ball->position();
    for (int i = 0; i < 4 * 60; ++i) {
        m.Step();
        const Vector3 now = m.kick()._ball->position();
        if (before.z < 0 && now.z >= 0) {
            f.crossing = before + (now - before) * (-before.z / (now.z - before.z));
            for (const Json& e : m.Since(mark)) f.touchedNothing = f.touchedNothing && e["event"] != "contact";
            break;
        }
        before = now;
    }
    return f;
}

}  // namespace

TEST(ShotGuide, ShowsWhereTheBallCrossesTheGoalLine) {
    const Swipe swipes[] = {
        {"straight at the centre", {0, 1.2f, 0}, 0.36f, 0, 0, {0, 0}},
        {"straight into the top left", {-2.6f, 2.f, 0}, 0.42f, 0, 0, {0, 0}},
        {"bent right at once", {-1.5f, 1.f, 0}, 0.36f, 0, 6, {0.02f, 0}},
        {"corner aim, the swipe runs on sideways", {-2.f, 1.2f, 0}, 0.36f, 0, 5, {-0.012f, 0.004f}},
        {"bent left and dipped", {2.f, 2.2f, 0}, 0.42f, 0, 5, {-0.015f, -0.01f}},
        {"steered late to the right", {0, 1.f, 0}, 0.36f, 18, 4, {0.02f, 0}},
        {"steered late, lifted", {1.f, 0.8f, 0}, 0.33f, 20, 3, {-0.01f, 0.01f}},
    };
    const Vector2 spots[] = {{0, -18}, {-7, -21}, {9, -24}, {0, -28}};
    for (auto [w, h] : {std::pair{540, 960}, std::pair{960, 540}}) {
        for (const Vector2& spot : spots) {
            for (const Swipe& s : swipes) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " from (" + std::to_string(spot.x) + ", " +
                             std::to_string(spot.y) + "): " + s.what);
                Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}}, w, h);
                m.WaitForPlay();
                tb::test::ClearTheWay();
                m.kick().reset(spot.x, spot.y);
                m.Step(3);
                ASSERT_TRUE(tb::test::TurnLive());
                const Flight f = Fly(m, s);
                ASSERT_TRUE(m.Count("\"shoot\"") == 1) << "the swipe launched";
                EXPECT_TRUE(f.shownWhileSteering) << "the guide is on screen while the ball can be bent";
                ASSERT_TRUE(f.guide && f.guide->crossesLine) << "the guide reaches the goal line";
                EXPECT_GT(f.drawnPoints, 10u);
                ASSERT_TRUE(f.crossing) << "the ball crossed the goal line";
                EXPECT_TRUE(f.touchedNothing) << "the ball flew free to the line";
                EXPECT_NEAR(f.guide->crossing.x, f.crossing->x, kBallWidth);
                EXPECT_NEAR(f.guide->crossing.y, f.crossing->y, kBallWidth);
                // A steered swipe moved the course the guide showed at the launch.
                if (s.steps > 0) {
                    EXPECT_GT(glm::length(f.guide->crossing - f.atLaunch->crossing), kBallWidth);
                }
            }
        }
    }
}

// Shown in the first two levels unless switched off, later only when switched on; a stored value that is
// not a switch reads as nothing stored. The pause panel's switch shows it and keeps it.
TEST(ShotGuide, LevelsAndTheSwitchDecideWhetherItShows) {
    struct Case {
        int level;
        int stored;  // -1: nothing stored
        bool on;
    } cases[] = {{1, -1, true}, {2, -1, true}, {3, -1, false}, {6, -1, false}, {3, 1, true},
                 {1, 0, false}, {5, 7, false}, {2, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", stored " + std::to_string(c.stored));
        std::vector<std::pair<std::string, int>> prefs = {{"CurrentLevel", c.level}, {"settingDone0001", 11111}};
        if (c.stored >= 0) prefs.push_back({"ShotGuide", c.stored});
        Match m(prefs, 540, 960);
        m.WaitForPlay();
        tb::test::ClearTheWay();
        m.Step(2);
        m.KickAt(Vector3(-2, 1.2f, 0), 150);
        ASSERT_TRUE(m.kick()._isShoot);
        m.Step(3);
        EXPECT_EQ(ShotGuide::share->showing(), c.on);
        EXPECT_EQ(ShotGuide::share->line->points.empty(), !c.on);

        // The switch in the pause panel turns it the other way and keeps that in the store.
        ASSERT_TRUE(m.StepUntil(tb::test::TurnLive, 6));
        tb::test::Named("PauseButton")->GetComponent<Button>()->Click();
        m.Step();
        EXPECT_EQ(tb::test::TextOf("ShotGuideButtonText"), c.on ? "SHOT GUIDE ON" : "SHOT GUIDE OFF");
        ASSERT_TRUE(tb::test::Shown("ShotGuideButton"));
        tb::test::Named("ShotGuideButton")->GetComponent<Button>()->Click();
        m.Step();
        EXPECT_EQ(tb::test::TextOf("ShotGuideButtonText"), c.on ? "SHOT GUIDE OFF" : "SHOT GUIDE ON");
        EXPECT_EQ(PlayerPrefs::GetInt("ShotGuide", -1), c.on ? 0 : 1);
        tb::test::Named("ResumeButton")->GetComponent<Button>()->Click();
        m.Step(2);
        m.KickAt(Vector3(2, 1.2f, 0), 150);
        ASSERT_TRUE(m.kick()._isShoot);
        m.Step(3);
        EXPECT_EQ(ShotGuide::share->showing(), !c.on);
    }
}

// The guide only looks: the same swipes, with the guide on and off, fly the ball through the same positions,
// step for step, and end the same way.
TEST(ShotGuide, TheGameIsTheSameWithItOnOrOff) {
    std::vector<std::vector<Vector3>> paths;
    std::vector<std::string> finishes;
    for (int on : {1, 0}) {
        Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}, {"ShotGuide", on}}, 540, 960);
        m.WaitForPlay();
        std::vector<Vector3> path;
        for (const Vector3& aim : {Vector3(-2.5f, 1.5f, 0), Vector3(2.8f, 0.6f, 0)}) {
            ASSERT_TRUE(m.StepUntil(tb::test::TurnLive, 6));
            m.Step(2);
            Vector2 p = m.ScreenOf(aim);
            m.Down(Vector2(p.x, p.y - 150));
            m.Move(p);
            for (int i = 0; i < 5; ++i) m.Move(p += Vector2(10, 2));
            m.Up(p);
            for (int i = 0; i < 90; ++i) {
                m.Step();
                path.push_back(m.kick()._ball->position());
            }
        }
        paths.push_back(path);
        std::string f;
        for (auto& e : m.Events("finish")) f += e.dump();
        finishes.push_back(f);
    }
    ASSERT_EQ(paths[0].size(), paths[1].size());
    for (size_t i = 0; i < paths[0].size(); ++i) ASSERT_EQ(paths[0][i], paths[1][i]) << "frame " << i;
    EXPECT_EQ(finishes[0], finishes[1]);
    EXPECT_FALSE(finishes[0].empty());
}

// The level's start says in one line that the finger bends the ball after the kick; play hides it.
TEST(ShotGuide, TheLevelsStartSaysTheFingerBendsTheBall) {
    for (auto [w, h] : {std::pair{540, 960}, std::pair{960, 540}}) {
        Match m({{"CurrentLevel", 3}, {"settingDone0001", 11111}}, w, h);
        m.StepSeconds(1);
        EXPECT_TRUE(tb::test::Shown("BendHintText"));
        EXPECT_EQ(tb::test::TextOf("BendHintText"), "MOVE YOUR FINGER AFTER THE KICK TO BEND THE BALL");
        m.WaitForPlay();
        EXPECT_FALSE(tb::test::Shown("BendHintText"));
    }
}
