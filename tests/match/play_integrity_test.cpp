// The match holding together under real play: the pointer belongs to whatever covers the match, an ended
// level stays ended, ads hold the game, balls come off the woodwork, quick swipes and fast counters are whole.
#include <gtest/gtest.h>

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "platform/ads/AdOverlay.h"
#include "platform/core/Time.h"
#include "platform/render/Ui.h"
#include "platform/store/Store.h"
#include "match/MatchHarness.h"

using namespace tb;
using namespace tb::test;

// Whatever covers the match takes the whole swipe: no shot, no chance spent, and nothing flies later.
TEST(PlayIntegrity, NothingUnderAPanelOrAnAdSeesTheSwipe) {
    struct Case {
        const char* name;
        void (*open)();
    } cases[] = {
        {"pause", [] { FindButton("PauseButton")->Click(); }},
        {"failure", [] { LM().LevelFailed(); }},
        {"completion", [] { LM().LevelComplete(); }},
        {"offer", [] { GM().GetAnotherChancePanel(); }},
        {"interstitial", [] { ads::AdOverlay::Open("Interstitial", 0, -1); }},
        {"rewarded", [] { ads::AdOverlay::Open("Rewarded", 5, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}, {"TotalEarning", 300}});
        m.WaitForPlay();
        ASSERT_TRUE(m.StepUntil(TurnLive, 5));
        const int chances = GM().Chances[0];
        c.open();
        m.Step();
        m.KickAt(Vector3(0, 1, 0), 300);
        m.Step(5);
        EXPECT_EQ(m.Events("shoot").size(), 0u);
        EXPECT_FALSE(m.kick()._isShoot);
        EXPECT_EQ(GM().Chances[0], chances);
        // Closing the pause panel does not launch a ball that was swiped on it.
        if (std::string(c.name) == "pause") {
            FindButton("ResumeButton")->Click();
            m.StepSeconds(1);
            EXPECT_EQ(m.Events("shoot").size(), 0u);
        }
    }
}

// A swipe that starts on the match and is still going when a panel opens is cut off there.
TEST(PlayIntegrity, APanelOpeningUnderTheFingerEndsTheSwipe) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
    m.WaitForPlay();
    ASSERT_TRUE(m.StepUntil(TurnLive, 5));
    Vector2 end = m.ScreenOf(Vector3(0, 1, 0));
    m.Down(Vector2(end.x, end.y - 300));
    LM().PausedButtonPressed();
    m.Move(end);
    m.Up(end);
    FindButton("ResumeButton")->Click();
    m.StepSeconds(1);
    EXPECT_EQ(m.Events("shoot").size(), 0u);
}

// Level 2 run out of time: the failure names the clock and stays; nothing played on it counts.
TEST(PlayIntegrity, ALevelFailedOnTimeStaysFailed) {
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}, {"TotalEarning", 300}, {"Level3Locked", 1}});
    m.WaitForPlay();
    ClearTheWay();
    LM().LevelTime[1] = 1.1f;
    ASSERT_TRUE(m.StepUntil([] { return Engine::Current().Find("LevelFailedPanel") != nullptr; }, 3));
    EXPECT_EQ(TextOf("FailedReasonText"), "TIME UP");
    const std::string clock = TextOf("TimerText");
    m.KickAt(Vector3(0, 1, 0), 300);
    m.StepSeconds(3);
    EXPECT_EQ(m.Events("shoot").size(), 0u);
    // Even a goal that came anyway, and the completion it would schedule, change nothing.
    GM().Goal();
    LM().LevelComplete();
    m.StepSeconds(3);
    EXPECT_EQ(GM().TargetAchieved, 0);
    EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), 300);
    EXPECT_FALSE(Engine::Current().Find("LevelCompletePanel"));
    EXPECT_TRUE(Engine::Current().Find("LevelFailedPanel"));
    EXPECT_EQ(PlayerPrefs::GetInt("Level3Locked"), 1);
    EXPECT_EQ(TextOf("TimerText"), clock);
    GM().GetAnotherChancePanel();
    EXPECT_FALSE(Engine::Current().Find("ExtraChancePanel"));
}

// The last chance missed just before the clock runs out: the time ends the level, with no offer over it.
TEST(PlayIntegrity, NoOfferOnceTheClockHasRunOut) {
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}, {"TotalEarning", 300}});
    m.WaitForPlay();
    ClearTheWay();
    GM().Chances[1] = 1;
    GM().ChanceAtcurrentTime = 1;
    ASSERT_TRUE(m.StepUntil(TurnLive, 5));
    m.Step(2);
    m.KickAt(Vector3(9, 1, 0), 260);  // wide
    ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 5));
    // The next turn comes 1.5 s after the finish; the clock ends 1.2 s after it.
    LM().LevelTime[1] = 1.2f;
    m.StepSeconds(4);
    EXPECT_TRUE(Engine::Current().Find("LevelFailedPanel"));
    EXPECT_FALSE(Engine::Current().Find("ExtraChancePanel"));
    EXPECT_EQ(TextOf("FailedReasonText"), "TIME UP");
    EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), 300);
}

TEST(PlayIntegrity, OutOfChancesNamesItsCause) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
    m.WaitForPlay();
    GM().GetAnotherChancePanel();
    FindButton("NoThanksButton")->Click();
    EXPECT_EQ(TextOf("FailedReasonText"), "OUT OF CHANCES");
}

// A full-screen ad holds the game: game time, the clock and the physics wait; real time runs the ad.
TEST(PlayIntegrity, AFullScreenAdHoldsTheGame) {
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}});
    m.WaitForPlay();
    const double before = Time::time;
    const float clock = LM().LevelTime[1];
    ads::AdOverlay* ad = ads::AdOverlay::Open("Rewarded", 2, -1);
    m.StepSeconds(1.5);
    EXPECT_DOUBLE_EQ(Time::time, before);
    EXPECT_EQ(LM().LevelTime[1], clock);
    EXPECT_TRUE(Engine::Current().gameHeld());
    m.StepSeconds(1);  // the ad's own count-down ran on real time
    ASSERT_TRUE(FindButton("AdCloseButton"));
    (void)ad;
    FindButton("AdCloseButton")->Click();
    m.Step(2);
    EXPECT_FALSE(Engine::Current().gameHeld());
    m.StepSeconds(1);
    EXPECT_GT(Time::time, before + 0.9);
    EXPECT_LT(LM().LevelTime[1], clock - 0.9f);
    auto holds = m.Events("hold");
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_EQ(holds[0]["held"], true);
    EXPECT_EQ(holds[1]["held"], false);
}

// Press, moves and release within one frame still make the shot, in order.
TEST(PlayIntegrity, ASwipeWithinOneFrameIsNotLost) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
    m.WaitForPlay();
    ASSERT_TRUE(m.StepUntil(TurnLive, 5));
    m.Step(2);
    Vector2 end = m.ScreenOf(Vector3(0, 1, 0));
    UiInput::PointerDown(Vector2(end.x, end.y - 300));
    UiInput::PointerMove(Vector2(end.x, end.y - 150));
    UiInput::PointerMove(end);
    UiInput::PointerUp(end);
    m.Step();
    EXPECT_EQ(m.Events("shoot").size(), 1u);
}

// Shots that meet a post squarely, and the front of the bar, come off it and are judged within seconds.
TEST(PlayIntegrity, BallsComeOffThePostsAndTheBar) {
    struct Case {
        const char* name;
        float x, y;
    } cases[] = {{"left post", -3.72f, 1.0f}, {"right post", 3.72f, 0.8f}, {"bar", 0.5f, 2.50f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
        m.WaitForPlay();
        ClearTheWay();
        ASSERT_TRUE(m.StepUntil(TurnLive, 5));
        m.Step(2);
        m.Launch(m.VelocityTo(c.x, c.y));
        ASSERT_TRUE(m.StepUntil([&] { return m.Count("\"tag\":\"Pole\"") > 0; }, 3));
        const double hit = Time::unscaledTime;
        m.Step(10);
        // It rebounds: no longer driven into the woodwork.
        EXPECT_LT(m.kick().VelocityInShotFrame().z, m.kick()._zVelocity * 0.5f);
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 4));
        EXPECT_LT(Time::unscaledTime - hit, 3.0);
    }
}

// A repeated call whose rate is shorter than the frame runs once for every due time: the level's coin
// count-up takes 0.75 s at every level.
TEST(PlayIntegrity, CoinsCountUpInThreeQuartersOfASecondAtEveryLevel) {
    for (int level : {1, 4, 6}) {
        SCOPED_TRACE(level);
        Match m({{"CurrentLevel", level}, {"settingDone0001", 11111}, {"TotalEarning", 100}});
        m.Step();
        GM().Goal();
        const std::string done = std::to_string(100 + 15 * level) + " $";
        // The first coin at 0.5 s, the last one 0.75 s of coins later.
        m.StepSeconds(0.5 + 0.6);
        EXPECT_NE(TextOf("EarningText"), done);
        m.StepSeconds(0.2);
        EXPECT_EQ(TextOf("EarningText"), done);
    }
}

// The keeper stands on the bisector of the posts from the first turn, not in the middle of the goal.
TEST(PlayIntegrity, KeeperIsPlacedOnTheFirstTurn) {
    for (int level : {2, 4, 5}) {
        SCOPED_TRACE(level);
        Match m({{"CurrentLevel", level}, {"settingDone0001", 11111}});
        m.Step(2);
        ASSERT_TRUE(GoalKeeper::share);
        const Vector3 first = GoalKeeper::share->transform().position();
        GoalKeeper::share->placeGK();
        const Vector3 placed = GoalKeeper::share->transform().position();
        EXPECT_NEAR(first.x, placed.x, 1e-4);
        EXPECT_NEAR(first.z, placed.z, 1e-4);
    }
}

// A save and a miss are shown as plainly as a goal.
TEST(PlayIntegrity, SavesAndMissesAreShown) {
    {
        Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
        m.WaitForPlay();
        ClearTheWay();
        ASSERT_TRUE(m.StepUntil(TurnLive, 5));
        m.Step(2);
        m.KickAt(Vector3(9, 1, 0), 260);
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 5));
        EXPECT_EQ(TextOf("ShotOutcomeShow"), "MISSED");
    }
    {
        // Level 2's first turn has the keeper's body; a ball at his chest is saved.
        Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}});
        m.WaitForPlay();
        ASSERT_TRUE(m.StepUntil(TurnLive, 5));
        GoalKeeperLevel::share->setLevel(6);
        m.Step(2);
        m.Launch(m.VelocityTo(GoalKeeper::share->transform().position().x + 0.4f, 1.0f));
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 6));
        EXPECT_EQ(m.Events("finish")[0]["goal"], false);
        EXPECT_EQ(TextOf("ShotOutcomeShow"), "SAVED!");
    }
}
