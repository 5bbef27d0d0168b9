// The match's panels as a player meets them: a result or offer panel hides the HUD with its pause button,
// keeps the camera out of the goal and sums the level up; a turn without the keeper's body is announced.
#include <gtest/gtest.h>

#include "match/keeper/GoalKeeper.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/MatchHarness.h"
#include "platform/render/Ui.h"
#include "scenes/MatchPanels.h"

using namespace tb;
using tb::test::Match;

namespace {

using tb::test::GM;
using tb::test::LM;

Text* TextNamed(const std::string& name) {
    for (auto& o : Engine::Current().objects())
        if (o->name == name) return o->GetComponent<Text>();
    return nullptr;
}

// The main camera is in front of the goal line and outside the goal's frame (7.32 x 2.44, 2 m deep).
void ExpectCameraOutsideTheGoal() {
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    Vector3 p = cam->gameObject()->transform.position();
    EXPECT_LT(p.z, -3.f) << "camera at " << p.x << "," << p.y << "," << p.z;
    // And it looks at the goal mouth: its centre is on screen.
    Vector3 s = cam->WorldToScreenPoint({0, 1.2f, 0});
    EXPECT_GT(s.z, 0);
    EXPECT_GT(s.x, 0);
    EXPECT_LT(s.x, Screen::width);
    EXPECT_GT(s.y, 0);
    EXPECT_LT(s.y, Screen::height);
}

}  // namespace

TEST(Panels, ResultPanelsHideTheHudAndSumTheLevelUp) {
    struct Case {
        const char* name;
        int goals;
        bool complete;
    };
    for (auto c : {Case{"complete", 3, true}, Case{"failed", 2, false}}) {
        SCOPED_TRACE(c.name);
        Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}, {"TotalEarning", 40}});
        m.WaitForPlay();
        ASSERT_TRUE(FindButton("PauseButton"));
        ASSERT_TRUE(Engine::Current().Find("MainCanvas"));
        m.StepSeconds(60);  // the level's clock: 63 s since the scene started
        GM().TargetAchieved = c.goals;
        // The last shot went into the net and the camera followed it there.
        Camera::main()->gameObject()->transform.SetPosition({0.3f, 1.2f, 1.0f});
        if (c.complete) LM().LevelComplete();
        else LM().LevelFailed();
        m.Step(2);
        EXPECT_FALSE(Engine::Current().Find("MainCanvas")) << "the HUD is hidden";
        EXPECT_EQ(FindButton("PauseButton"), nullptr) << "the pause button is not live under the panel";
        ExpectCameraOutsideTheGoal();
        const std::string panel = c.complete ? "LevelCompletePanel" : "LevelFailedPanel";
        ASSERT_TRUE(TextNamed(panel + "Goals"));
        EXPECT_EQ(TextNamed(panel + "Goals")->text(), "GOALS  0" + std::to_string(c.goals) + " / 10");
        // 30 coins a goal in level 2; the balance the player brought along is not an earning.
        EXPECT_EQ(TextNamed(panel + "Coins")->text(), "COINS EARNED  " + std::to_string(c.goals * 30) + " $");
        EXPECT_EQ(TextNamed(panel + "Time")->text(), "TIME  1:03");
        // The clock of the summary stands while the panel shows.
        m.StepSeconds(5);
        EXPECT_EQ(TextNamed(panel + "Time")->text(), "TIME  1:03");
        ExpectCameraOutsideTheGoal();
    }
}

TEST(Panels, TheOfferHidesTheHudUntilItIsAnswered) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}, {"TotalEarning", 300}});
    m.WaitForPlay();
    GM().GetAnotherChancePanel();
    m.Step();
    EXPECT_FALSE(Engine::Current().Find("MainCanvas"));
    EXPECT_EQ(FindButton("PauseButton"), nullptr);
    FindButton("PayCoinsButton")->Click();
    m.Step();
    EXPECT_TRUE(Engine::Current().Find("MainCanvas")) << "play goes on with the HUD";
    EXPECT_TRUE(FindButton("PauseButton"));

    // Declined, the failure follows at once and the HUD stays hidden, with the failure's summary filled in.
    GM().GetAnotherChancePanel();
    m.Step();
    FindButton("NoThanksButton")->Click();
    m.Step();
    EXPECT_TRUE(Engine::Current().Find("LevelFailedPanel"));
    EXPECT_FALSE(Engine::Current().Find("MainCanvas"));
    EXPECT_EQ(TextNamed("LevelFailedPanelGoals")->text(), "GOALS  00 / 10");
}

TEST(Panels, OpenGoalCueOnTheTurnsWithoutTheKeepersBody) {
    // Level 1 hides the keeper's body for its first turn; level 3 only before its tenth goal.
    struct Case {
        int level;
        bool cue;
    };
    for (auto c : {Case{1, true}, Case{3, false}}) {
        SCOPED_TRACE(c.level);
        Match m({{"CurrentLevel", c.level}, {"settingDone0001", 11111}, {"Level3Locked", 0}});
        UiAnimation* cue = nullptr;
        for (auto& o : Engine::Current().objects())
            if (o->name == "OpenGoalCue") cue = o->GetComponent<UiAnimation>();
        ASSERT_NE(cue, nullptr);
        m.StepSeconds(2.5);  // during the count-down nothing is announced
        EXPECT_EQ(cue->plays, 0);
        m.StepSeconds(0.7);
        EXPECT_EQ(cue->plays, c.cue ? 1 : 0);
        EXPECT_EQ(GM().GoalKeeperBody.front()->activeSelf(), !c.cue);
    }
}

TEST(Panels, ClockText) {
    EXPECT_EQ(kit::ClockText(0), "0:00");
    EXPECT_EQ(kit::ClockText(59.9), "0:59");
    EXPECT_EQ(kit::ClockText(61), "1:01");
    EXPECT_EQ(kit::ClockText(600), "10:00");
    EXPECT_EQ(kit::ClockText(-3), "0:00");
}
