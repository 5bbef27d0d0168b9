// Whole levels played headless with scripted kicks, and the level game's rules around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "match/keeper/GoalKeeper.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/level/ToAndFroMotion.h"
#include "match/setpiece/SlowMotion.h"
#include "match/setpiece/Wall.h"
#include "platform/render/Fade.h"
#include "platform/render/Ui.h"
#include "scenes/LevelData.h"
#include "match/MatchHarness.h"

using namespace tb;
using namespace tb::test;

namespace {

// Waits for the turn to be live, then kicks at `aim`.
void NextKick(Match& m, const Vector3& aim, float up = 260) {
    // Slow motion stretches a turn to several real seconds.
    ASSERT_TRUE(m.StepUntil(TurnLive, 20));
    m.Step(2);  // the ball settles on its spot
    m.KickAt(aim, up);
}

}  // namespace

TEST(Level, OneIsPlayedToCompletion) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}, {"TotalEarning", 0}, {"Level2Locked", 1}});
    m.WaitForPlay();
    ClearTheWay();
    const int target = GM().TargetPoint[0];
    for (int goal = 0; goal < target; ++goal) {
        NextKick(m, Vector3(0, 1.0f, 0));
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(m.StepUntil([&] { return GM().TargetAchieved == goal + 1; }, 4)) << "goal " << goal + 1;
    }
    // The completion panel 2 s after the target goal, the next level opened and saved.
    EXPECT_FALSE(Engine::Current().Find("LevelCompletePanel"));
    m.StepSeconds(1.9);
    EXPECT_FALSE(Engine::Current().Find("LevelCompletePanel"));
    m.StepSeconds(0.2);
    EXPECT_TRUE(Engine::Current().Find("LevelCompletePanel"));
    EXPECT_EQ(PlayerPrefs::GetInt("Level2Locked"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), target * 15 * 1);
    EXPECT_EQ(TextOf("GoalText"), "10");
    char left[8];
    std::snprintf(left, sizeof left, "%02d", GameLevels()[0].chances - target);  // one chance per goal
    EXPECT_EQ(TextOf("ChancesLeftText"), left);
    m.StepSeconds(1.5);
    EXPECT_EQ(TextOf("EarningText"), std::to_string(target * 15) + " $") << "the display counted up to the balance";
    // Every shot took exactly one chance, the ball went from spot to spot, and the next turn came by itself.
    EXPECT_EQ(m.Events("shoot").size(), static_cast<size_t>(target));
    auto turns = m.Events("turn");
    ASSERT_EQ(turns.size(), static_cast<size_t>(target));
    const LevelData& l1 = GameLevels()[0];
    for (int k = 0; k < target; ++k) {
        EXPECT_EQ(turns[k]["x"].get<float>(), l1.spots[k].x);
        EXPECT_EQ(turns[k]["z"].get<float>(), l1.spots[k].y);
    }
    EXPECT_EQ(m.Count("\"save\""), static_cast<size_t>(target + 2))
        << "each goal saved at once, the unlock with the stars too, and the first kick's hint marked done";
}

TEST(Level, LostOnChancesWithoutCoinsFailsOnceASecondLater) {
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}, {"TotalEarning", 99}});
    m.WaitForPlay();
    ClearTheWay();
    const int chances = GM().Chances[1];
    for (int i = 0; i < chances; ++i) {
        NextKick(m, Vector3(9, 1.0f, 0));  // wide of the post
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(m.StepUntil([&] { return Kick::share->_isShooting == false; }, 20));
    }
    EXPECT_EQ(GM().Chances[1], 0);
    EXPECT_EQ(TextOf("ChancesLeftText"), "00");
    // The last miss: next turn after 1.5 s, which fails the level 1 s later (99 coins buy nothing).
    ASSERT_TRUE(m.StepUntil([] { return Engine::Current().Find("LevelFailedPanel") != nullptr; }, 5));
    // The panel, then the HUD it covers, go to the trace.
    auto shown = m.Events("active");
    while (!shown.empty() && shown.back()["name"] == "MainCanvas") shown.pop_back();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back()["name"], "LevelFailedPanel");
    EXPECT_FALSE(Engine::Current().Find("ExtraChancePanel"));
    auto failedAt = shown.back()["t"].get<double>();
    auto lastFinish = m.Events("finish").back()["t"].get<double>();
    EXPECT_NEAR(failedAt - lastFinish, 2.5, 0.05);
    m.StepSeconds(3);
    size_t panels = 0;
    for (auto& a : m.Events("active"))
        if (a["name"] == "LevelFailedPanel" && a["active"] == true) panels++;
    EXPECT_EQ(panels, 1u);
    // The crowd groans at every miss, and once more at the failure.
    EXPECT_EQ(m.Count("Sound/crowd_out"), static_cast<size_t>(chances) + 1);
    EXPECT_EQ(m.Events("turn").size(), static_cast<size_t>(chances));
    for (auto& t : m.Events("turn")) EXPECT_EQ(t["x"], m.Events("turn")[0]["x"]) << "a miss repeats the spot";
}

TEST(Level, ExtraChanceBoughtWithCoins) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}, {"TotalEarning", 120}});
    m.WaitForPlay();
    ClearTheWay();
    // Both counters are set, so the single miss below uses up the last chance and brings the
    // offer.
    GM().Chances[0] = 1;
    GM().ChanceAtcurrentTime = 1;
    NextKick(m, Vector3(9, 1.0f, 0));
    ASSERT_TRUE(m.StepUntil([] { return Engine::Current().Find("ExtraChancePanel") != nullptr; }, 5));
    EXPECT_TRUE(Engine::Current().Find("PayCoinsOption"));
    EXPECT_FALSE(Engine::Current().Find("WatchAdOption")) << "no ad controller: no rewarded ad";
    Vector3 spot = Kick::share->_ball->position();
    (void)spot;
    // The click takes effect without a step in between: the checks below expect the panel gone, 0
    // chances raised to 3 and 120 - 100 = 20 coins in the same frame.
    FindButton("PayCoinsButton")->Click();
    EXPECT_FALSE(Engine::Current().Find("ExtraChancePanel"));
    EXPECT_EQ(GM().Chances[0], 3);
    EXPECT_EQ(TextOf("ChancesLeftText"), "03");
    EXPECT_EQ(TextOf("EarningText"), "20 $");
    EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), 20) << "the payment is stored at once";
    auto turns = m.Events("turn");
    // The opening turn and the one started by the purchase; with fewer, comparing the last with
    // the first would prove nothing.
    ASSERT_GE(turns.size(), 2u);
    EXPECT_EQ(turns.back()["x"], turns.front()["x"]) << "back on the same spot";
    // The level goes on: a goal now pays on top of the paid balance.
    NextKick(m, Vector3(0, 1, 0));
    ASSERT_TRUE(m.StepUntil([] { return GM().TargetAchieved == 1; }, 4));
    // The 20 coins left after paying plus 15 for a goal in level 1.
    EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), 35);
}

TEST(Level, NoThanksFailsAtOnceAndClosesTheOffer) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}, {"TotalEarning", 500}});
    m.WaitForPlay();
    // The offer is opened directly, without using up the chances. The 500 coins would pay for it,
    // so an unchanged balance shows that declining costs nothing.
    GM().GetAnotherChancePanel();
    FindButton("NoThanksButton")->Click();
    EXPECT_TRUE(Engine::Current().Find("LevelFailedPanel"));
    EXPECT_FALSE(Engine::Current().Find("ExtraChancePanel"));
    EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), 500);
}

TEST(Level, LostOnTimeOnceAndTheClockFormat) {
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}});
    EXPECT_EQ(GameLevels()[1].time, 240);
    // One frame off 240 s already shows 3:59, because the clock drops the fraction of a second.
    m.Step();
    EXPECT_EQ(TextOf("TimerText"), "3:59");
    m.WaitForPlay();
    EXPECT_EQ(TextOf("TimerText"), "3:56") << "the clock runs during the count-down";
    EXPECT_TRUE(Engine::Current().Find("TimerText"));
    // Jump to the last 1.15 s with frames of 0.2 s (the longest frame the clock counts).
    LM().LevelTime[1] = 1.15f;
    m.dt = 0.2f;
    m.Step();
    // 1.15 - 0.2 leaves 0.95 s, which shows as 0:00 while the limit is still running. The next
    // frame ends it and sets the remaining time to 0, so the level is over once less than a whole
    // second is left.
    EXPECT_EQ(TextOf("TimerText"), "0:00");
    EXPECT_FALSE(LM().LimitedTime == false);
    m.Step();
    EXPECT_FALSE(LM().LimitedTime);
    EXPECT_EQ(LM().LevelTime[1], 0.f);
    EXPECT_FALSE(Engine::Current().Find("LevelFailedPanel"));
    // The failure follows 1 s after the clock ends: four frames make 0.8 s, still without the
    // panel, and two more make 1.2 s.
    m.Step(4);
    EXPECT_FALSE(Engine::Current().Find("LevelFailedPanel"));
    m.Step(2);
    EXPECT_TRUE(Engine::Current().Find("LevelFailedPanel"));
    EXPECT_EQ(m.Count("Sound/crowd_out"), 1u);
}

TEST(Level, TheClockCannotRunOutWhileTheOfferIsOpen) {
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}, {"TotalEarning", 300}});
    m.WaitForPlay();
    GM().GetAnotherChancePanel();
    LM().LevelTime[1] = 1.1f;
    m.StepSeconds(2.5);
    EXPECT_FLOAT_EQ(LM().LevelTime[1], 1.1f) << "the clock is held while the player decides";
    EXPECT_FALSE(Engine::Current().Find("LevelFailedPanel"));
    ASSERT_NE(FindButton("PayCoinsButton"), nullptr);
    // Declined, the level fails at once; the offer closes with it.
    FindButton("NoThanksButton")->Click();
    m.Step();
    EXPECT_TRUE(Engine::Current().Find("LevelFailedPanel"));
    EXPECT_FALSE(Engine::Current().Find("ExtraChancePanel")) << "a failed level offers no more chances";
}

TEST(Level, UnlimitedLevelShowsTheSymbolAndNeverFailsByTime) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
    m.StepSeconds(5);
    EXPECT_TRUE(Engine::Current().Find("InfiniteTimeSymbol"));
    EXPECT_FALSE(Engine::Current().Find("TimerText"));
    // Searches the whole trace, so a clock text written at any moment of the five seconds is
    // caught, not just one still visible at the end.
    EXPECT_EQ(m.Count("\"name\":\"TimerText\",\"text\""), 0u);
}

TEST(Level, CountDownWhistleAndPause) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
    m.StepSeconds(3.1);
    auto images = m.Events("image");
    // Has to be an assertion, since the lines below index into the list.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0]["sprite"], "countdown_3");
    EXPECT_EQ(images[2]["sprite"], "countdown_1");
    EXPECT_EQ(m.Count("Sound/whistle"), 1u);
    EXPECT_TRUE(Engine::Current().Find("MainCanvas"));
    FindButton("PauseButton")->Click();
    EXPECT_EQ(Time::timeScale, 0.f);
    EXPECT_TRUE(Engine::Current().Find("PausePanel"));
    // Frames go on while the time scale is 0, and the resume button must still work after them.
    m.StepSeconds(1);
    FindButton("ResumeButton")->Click();
    EXPECT_EQ(Time::timeScale, 1.f);
    EXPECT_FALSE(Engine::Current().Find("PausePanel"));
}

TEST(Level, CompletionUnlocksUpToLevelSixAndTheLastOffersNoNext) {
    // Completing level 5 opens level 6 and offers the next level. Completing level 6 leaves the
    // lock of 6 as it was, writes no key for a level 7 and shows no next button.
    for (int level : {5, 6}) {
        Match m({{"CurrentLevel", level}, {"settingDone0001", 11111}, {"Level6Locked", 1}});
        m.Step();
        LM().LevelComplete();
        EXPECT_EQ(PlayerPrefs::GetInt("Level6Locked"), level == 5 ? 0 : 1);
        EXPECT_EQ(PlayerPrefs::HasKey("Level7Locked"), false);
        EXPECT_EQ(FindButton("NextButton") != nullptr, level == 5);
    }
}

TEST(Level, NextStoresTheLevelBeforeTheFade) {
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}});
    m.Step();
    LM().LevelComplete();
    FindButton("NextButton")->Click();
    // Read before any further step, so the level must have been stored by the click itself. The
    // match scene loaded after the fade then starts with it.
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 3);
    EXPECT_TRUE(SceneFade::Busy());
    // Through the loading screen back into the match, for level 3.
    ASSERT_TRUE(m.StepUntil([&] { return m.Events("scene").size() >= 3; }, 10));
    m.Step();
    auto scenes = m.Events("scene");
    ASSERT_GE(scenes.size(), 3u);
    // The last scene is the match again, so the loading screen is the one before it.
    EXPECT_EQ(scenes[scenes.size() - 2]["name"], "Loading");
    EXPECT_EQ(Engine::Current().FindObjectOfType<GameManager>()->CurrentLevel, 3);
}

// Levels played goal by goal: level 1 stands the keeper's body on the turns after goals 1, 2, 3, 6 and 8 only;
// level 4 (seven goals) takes it away after the fourth only; level 6 (five goals) leaves it standing.
TEST(Level, KeeperBodyHiddenOnTheListedTurns) {
    struct Case {
        int level;
        std::vector<bool> shown;  // turn by turn
    } cases[] = {{1, {false, true, true, true, false, false, true, false, true, false}},
                 {4, {true, true, true, true, false, true, true}},
                 {6, {true, true, true, true, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Match m({{"CurrentLevel", c.level}, {"settingDone0001", 11111}});
        m.WaitForPlay();
        ASSERT_FALSE(GM().GoalKeeperBody.empty());
        GameObject* body = GM().GoalKeeperBody.front();
        std::vector<bool> shown;
        for (size_t goal = 0; goal < c.shown.size(); ++goal) {
            ASSERT_TRUE(m.StepUntil(TurnLive, 20));
            // The body's own flag is what the level sets, whatever its keeper and wall do.
            ClearTheWay();
            if (Wall::share) Wall::share->SetIsWall(false);
            shown.push_back(body->activeSelf());
            NextKick(m, Vector3(0, 1.0f, 0));
            if (::testing::Test::HasFatalFailure()) return;
            const int goals = static_cast<int>(goal) + 1;
            ASSERT_TRUE(m.StepUntil([&] { return GM().TargetAchieved == goals; }, 6)) << "goal " << goals;
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// A real goal in level 4 pays 60 coins at once; the display counts them up a coin a frame of 0.0125 s from
// half a second after the goal.
TEST(Level, CoinsCountUpAfterHalfASecondAtTheLevelsPace) {
    Match m({{"CurrentLevel", 4}, {"settingDone0001", 11111}, {"TotalEarning", 100}});
    m.WaitForPlay();
    m.dt = 0.0125f / 2;
    ClearTheWay();
    if (GameObject* h = Engine::Current().Find("Level4Hurdles")) h->SetActive(false);
    NextKick(m, Vector3(0, 1.0f, 0));
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(m.StepUntil([] { return GM().TargetAchieved == 1; }, 6));
    const double scored = m.Events("finish").back()["t"].get<double>();
    EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), 160);
    EXPECT_EQ(TextOf("EarningText"), "100 $");
    ASSERT_TRUE(m.StepUntil([] { return TextOf("EarningText") != "100 $"; }, 1));
    EXPECT_EQ(TextOf("EarningText"), "101 $");
    EXPECT_NEAR(Time::unscaledTime - scored, 0.5, 0.01) << "the first coin half a second after the goal";
    ASSERT_TRUE(m.StepUntil([] { return TextOf("EarningText") == "160 $"; }, 2));
    EXPECT_NEAR(Time::unscaledTime - scored, 0.5 + 59 * 0.0125, 0.02) << "the last coin 59 steps later";
    m.StepSeconds(0.5);
    EXPECT_EQ(TextOf("EarningText"), "160 $");
}

// Stored values come from a file anything may have written: a level past the last plays level 1 (with one
// warning; none stored, or below 1, is level 1 as a first start), a negative balance reads 0, and a goal pays
// what level 1 pays.
TEST(Level, StoredValuesOutOfRangePlayLevelOne) {
    struct Case {
        int storedLevel, storedCoins;
        int coinsAfterGoal;
        size_t warnings;
    };
    for (const Case& c : {Case{99, 40, 55, 1}, Case{-3, -500, 15, 0}, Case{0, 0, 15, 0}}) {
        SCOPED_TRACE("CurrentLevel " + std::to_string(c.storedLevel));
        Match m({{"CurrentLevel", c.storedLevel}, {"settingDone0001", 11111}, {"TotalEarning", c.storedCoins}});
        m.WaitForPlay();
        EXPECT_EQ(GM().CurrentLevel, 1);
        EXPECT_EQ(LM().CurrentLevel, 1);
        EXPECT_EQ(TextOf("LevelText"), "01");
        ClearTheWay();
        NextKick(m, Vector3(0, 1.0f, 0));
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(m.StepUntil([] { return GM().TargetAchieved == 1; }, 4));
        EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), c.coinsAfterGoal);
        size_t warnings = 0;
        for (auto& l : m.trace)
            if (l.find("\"warning\"") != std::string::npos && l.find("is not a level") != std::string::npos) ++warnings;
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST(Aftermath, EveryFourthShotRunsSlow) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
    m.WaitForPlay();
    ClearTheWay();
    std::vector<bool> slow;
    for (size_t shot = 1; shot <= 9; ++shot) {
        NextKick(m, Vector3(0, 1, 0));
        if (::testing::Test::HasFatalFailure()) return;
        const size_t mark = m.Mark();
        ASSERT_TRUE(m.StepUntil([&] { return m.Events("finish").size() == shot; }, 10)) << "shot " << shot;
        bool slowed = false;
        for (auto& j : m.Since(mark)) slowed |= j["event"] == "time_scale" && j["value"].get<double>() < 1;
        slow.push_back(slowed);
    }
    EXPECT_EQ(slow, (std::vector<bool>{false, false, false, true, false, false, false, true, false}));
}

TEST(Aftermath, FourthShotRunsSlowNearTheGoal) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
    m.WaitForPlay();
    ClearTheWay();
    // Three shots count as taken, so the next one is the fourth and arms slow motion.
    SlowMotion::share->_count = 3;
    NextKick(m, Vector3(0, 1, 0));
    ASSERT_TRUE(m.StepUntil([] { return Time::timeScale < 1; }, 3));
    EXPECT_FLOAT_EQ(Time::timeScale, 0.1f);
    // The origin lies on the goal line in the middle of the goal, so the length of the position is
    // the ball's distance from there.
    EXPECT_LT(glm::length(Kick::share->_ball->position()), 3.2f);
    // The goal is judged in slow motion; the next turn comes 1.5 s of game time after it.
    ASSERT_TRUE(m.StepUntil([] { return Time::timeScale == 1; }, 8));
    // The literal is a float widened to double, so the trace must hold the float's own value; a
    // double 0.1 would not compare equal.
    EXPECT_EQ(m.Events("time_scale").front()["value"].get<double>(), 0.1f);
}

TEST(Aftermath, BallTargetPredictsAndClampsTheCrossing) {
    Match m;
    m.WaitForPlay();
    ClearTheWay();
    m.KickAt(Vector3(2, 1.5f, 0), 260);
    m.Step(3);
    GameObject* marker = Engine::Current().Find("BallTarget");
    Vector3 p = marker->transform.position();
    // The marker lies in the plane of the goal line, z = 0. Its x only has to be clearly on the
    // side aimed at, and its height may not pass 3.
    EXPECT_NEAR(p.z, 0, 1e-3);
    EXPECT_GT(p.x, 0.5f);
    EXPECT_LE(p.y, 3.f);
}

TEST(Hurdles, OneSetPerGoalAndMovingHurdlesTurnBack) {
    Match m({{"CurrentLevel", 4}, {"settingDone0001", 11111}});
    m.Step();
    GameObject* sets = Engine::Current().Find("Level4Hurdles");
    ASSERT_NE(sets, nullptr);
    int active = 0;
    for (auto* c : sets->children()) active += c->activeSelf();
    // No goal has been scored yet, so only the first set may be on.
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(sets->Child(0)->activeSelf());
    // A hurdle between local x 0 and 4 at speed 2 reaches 4 after 2 s, says "true" and turns back.
    GameObject* h = Engine::Current().CreateObject("TestHurdle");
    auto* tf = h->AddComponent<ToAndFroMotion>();
    tf->Pos1 = Vector3(0.f);
    tf->Pos2 = Vector3(4, 0, 0);
    tf->speed = 2;
    m.Step();
    m.StepSeconds(2.0);
    EXPECT_NEAR(h->transform.localPosition().x, 4, 0.05);
    // A few more frames let the hurdle reach the end, flip its direction and move visibly back
    // below 4.
    m.Step(3);
    EXPECT_FALSE(tf->MoveRight);
    EXPECT_LT(h->transform.localPosition().x, 4);
    EXPECT_GE(m.Count("\"text\":\"true\""), 1u);
}

TEST(Level, FirstRunDefaultsAreSavedInOneGoWithTheirMarker) {
    // Without settingDone0001 in the store the match takes this for a first run and writes the
    // defaults.
    Match m({{"CurrentLevel", 1}});
    m.Step();
    // The keys written up to the first save after the marker: all of them, or a kill could keep the
    // marker without the locks.
    std::vector<std::string> keys;
    bool marker = false, saved = false;
    for (auto& l : m.trace) {
        Json j = Json::parse(l);
        // The marker is recognised before the key is collected, so it is in the list itself. A
        // lock stored ahead of it would be skipped and missing from the comparison below.
        if (j["event"] == "store" && j["key"] == "settingDone0001") marker = true;
        if (!marker) continue;
        if (j["event"] == "save") {
            saved = true;
            break;
        }
        if (j["event"] == "store") keys.push_back(j["key"]);
    }
    ASSERT_TRUE(saved);
    // The order of the writes after the marker is free, so the keys are sorted. Capitals sort
    // before small letters, which puts settingDone0001 last.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"Level1Locked", "Level2Locked", "Level3Locked", "Level4Locked",
                                              "Level5Locked", "Level6Locked", "TotalEarning", "settingDone0001"}));
    EXPECT_EQ(PlayerPrefs::GetInt("Level2Locked"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("settingDone0001"), 11111);
}

TEST(Level, CoinsStopAtTheIntegerLimit) {
    // A goal in level 2 pays 30 coins, 10 more than there is room for, so a plain addition would
    // overflow.
    const int nearLimit = std::numeric_limits<int>::max() - 20;
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}, {"TotalEarning", nearLimit}});
    m.Step();
    GM().Goal();
    EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), std::numeric_limits<int>::max());
    m.StepSeconds(2);
    EXPECT_EQ(TextOf("EarningText"), std::to_string(std::numeric_limits<int>::max()) + " $");
    // A goal scored with the balance already at the limit must leave both the running and the
    // stored value there.
    GM().Goal();
    EXPECT_EQ(GM().Earning, std::numeric_limits<int>::max());
    EXPECT_EQ(PlayerPrefs::GetInt("TotalEarning"), std::numeric_limits<int>::max());
}
