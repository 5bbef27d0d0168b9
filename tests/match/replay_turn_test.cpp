// REPLAY LAST SHOT in a level replays the turn that was played, with its keeper, hurdles and banner, and
// hands back the turn it interrupted; the level's clock is held while the replay runs, as it is under the
// pause panel, the extra-chance offer and the offer's video; the time a level sums up leaves the replay out. Real
// scene, physics and pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "match/MatchHarness.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/ShotReplay.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/level/ToAndFroMotion.h"
#include "platform/core/Time.h"
#include "platform/render/Ui.h"
#include "scenes/MatchPanels.h"

using namespace tb;
using tb::test::Match;

namespace {

GameManager& GM() { return *Engine::Current().FindObjectOfType<GameManager>(); }
LevelManager& LM() { return *Engine::Current().FindObjectOfType<LevelManager>(); }

Button* ActiveButton(const std::string& name) {
    for (auto& o : Engine::Current().objects())
        if (o->name == name && !o->destroyed() && o->activeInHierarchy())
            if (auto* b = o->GetComponent<Button>()) return b;
    return nullptr;
}

bool KeeperShown() {
    for (GameObject* part : GM().GoalKeeperBody)
        if (!part->activeSelf()) return false;
    return true;
}

// Which of the level's hurdle sets stand (one per goal index).
std::vector<bool> HurdleSets() {
    std::vector<bool> out;
    for (GameObject* set : LM().LevelContainer[GM().CurrentLevel - 1]->children()) out.push_back(set->activeSelf());
    return out;
}

bool CuePlaying() {
    GameObject* cue = Engine::Current().Find("OpenGoalCue");
    auto* anim = cue ? cue->GetComponent<UiAnimation>() : nullptr;
    return anim && anim->progress < 1;
}

bool TurnLive() {
    return Kick::share->_isShooting && !Kick::share->_isShoot && Kick::share->_enableTouch && !ShotReplay::Busy();
}

// Kicks at the corners until one goes in; false if none did.
bool ScoreOnce(Match& m) {
    const Vector3 aims[] = {{-3.1f, 2.1f, 0}, {3.1f, 2.1f, 0},  {-3.2f, 0.4f, 0},
                            {3.2f, 0.4f, 0},  {-2.8f, 1.6f, 0}, {2.8f, 1.6f, 0}};
    for (const Vector3& aim : aims) {
        if (!m.StepUntil(TurnLive, 8)) return false;
        m.Step(2);
        m.KickAt(aim, 260);
        if (m.StepUntil([] { return GM().TargetAchieved == 1; }, 4)) return true;
    }
    return false;
}

}  // namespace

TEST(ReplayTurn, TheReplayShowsThePlayedTurnAndHandsBackTheLiveOne) {
    // Level 2: the first turn has the keeper and its cone; the second is an open goal with another hurdle.
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}});
    m.WaitForPlay();
    ASSERT_TRUE(KeeperShown());
    const std::vector<bool> firstTurn = HurdleSets();
    ASSERT_TRUE(firstTurn.at(0));
    ASSERT_TRUE(ScoreOnce(m)) << "no kick went in";
    ASSERT_TRUE(m.StepUntil(TurnLive, 5));
    m.StepSeconds(2);  // the second turn's "OPEN GOAL" has been shown
    ASSERT_FALSE(KeeperShown()) << "the second turn of level 2 is an open goal";
    const std::vector<bool> secondTurn = HurdleSets();
    ASSERT_NE(secondTurn, firstTurn);
    ASSERT_FALSE(CuePlaying());

    ActiveButton("PauseButton")->Click();
    m.Step();
    const float clock = LM().LevelTime[1];
    const size_t turnsBefore = m.Events("turn").size();
    ActiveButton("ReplayLastShotButton")->Click();
    m.Step();
    ASSERT_TRUE(ShotReplay::Busy());
    bool keeperAlways = true, hurdlesAlways = true, cue = false;
    bool clockHeld = true;
    for (int i = 0; i < 15 * 60 && ShotReplay::Busy(); ++i) {
        keeperAlways = keeperAlways && KeeperShown();
        hurdlesAlways = hurdlesAlways && HurdleSets() == firstTurn;
        cue = cue || CuePlaying();
        clockHeld = clockHeld && LM().LevelTime[1] == clock;
        m.Step();
    }
    EXPECT_TRUE(clockHeld) << "the clock ran during the replay";
    EXPECT_EQ(m.Events("turn").size(), turnsBefore + 2) << "the replay's turn and the handed-back one";
    EXPECT_TRUE(keeperAlways) << "the replayed turn had the keeper";
    EXPECT_TRUE(hurdlesAlways) << "the replayed turn had its own hurdles";
    EXPECT_FALSE(cue) << "\"OPEN GOAL\" belongs to the live turn, not to the replayed one";
    ASSERT_FALSE(ShotReplay::Busy());
    // Handed back: the open goal again, with its hurdle and its cue, and the clock running on.
    EXPECT_FALSE(KeeperShown());
    EXPECT_EQ(HurdleSets(), secondTurn);
    EXPECT_TRUE(CuePlaying());
    m.StepSeconds(1);
    EXPECT_LT(LM().LevelTime[1], clock);
}

TEST(HeldClock, PauseOfferReplayAndVideo) {
    struct Way {
        const char* what;
        std::function<void(Match&)> hold, release;
    };
    static int videoToken = 0;
    const Way ways[] = {
        {"pause", [](Match&) { ActiveButton("PauseButton")->Click(); },
         [](Match&) { ActiveButton("ResumeButton")->Click(); }},
        {"offer", [](Match&) { GM().GetAnotherChancePanel(); },
         [](Match&) { GM().ExtraChanceInput(1); }},  // pays 100 coins for three chances
        {"replay", [](Match&) { ASSERT_TRUE(ShotReplay::share->ReplayLastShot()); },
         [](Match& m) { ASSERT_TRUE(m.StepUntil([] { return !ShotReplay::Busy(); }, 15)); }},
        {"video", [](Match&) { Engine::Current().HoldGame(&videoToken, true); },
         [](Match&) { Engine::Current().HoldGame(&videoToken, false); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}, {"TotalEarning", 300}});
        m.WaitForPlay();
        // One shot taken and judged, so that there is something to replay.
        ASSERT_TRUE(m.StepUntil(TurnLive, 5));
        m.Step(2);
        m.KickAt(Vector3(6, 1, 0), 260);
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 6));
        ASSERT_TRUE(m.StepUntil(TurnLive, 5));
        w.hold(m);
        m.Step();
        const float clock = LM().LevelTime[1];
        const std::string shown = LM().TimerText->text();
        m.StepSeconds(3);
        EXPECT_EQ(LM().LevelTime[1], clock);
        EXPECT_EQ(LM().TimerText->text(), shown);
        w.release(m);
        m.StepSeconds(1.5);
        EXPECT_LT(LM().LevelTime[1], clock) << "the clock runs again";
    }
}

// The failure panel's TIME is the time played: the seconds a replay of the last shot took are not in it.
TEST(ReplayTurn, TheResultsTimeLeavesTheReplayOut) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}});
    m.WaitForPlay();
    ASSERT_TRUE(m.StepUntil(TurnLive, 5));
    m.Step(2);
    m.KickAt(Vector3(6, 1, 0), 260);
    ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 6));
    ASSERT_TRUE(m.StepUntil(TurnLive, 5));
    m.StepSeconds(1);
    const double requested = Time::time;
    ASSERT_TRUE(ShotReplay::share->ReplayLastShot());
    ASSERT_TRUE(m.StepUntil([] { return !ShotReplay::Busy(); }, 15));
    const double replayed = Time::time - requested;
    ASSERT_GT(replayed, 3) << "the replay took seconds";
    // Played on to the middle of a second, so that a frame either way cannot change the shown second.
    ASSERT_TRUE(m.StepUntil([&] { return std::fmod(Time::time - replayed, 1.0) > 0.4; }, 2));
    const double played = Time::time - replayed;
    LM().LevelFailed();
    m.Step();
    ASSERT_TRUE(tb::test::Shown("LevelFailedPanel"));
    EXPECT_EQ(tb::test::TextOf("LevelFailedPanelTime"), "TIME  " + kit::ClockText(played))
        << "with the replay it would read " << kit::ClockText(played + replayed);
}

// A moving hurdle replays heading the way it went at the shot, and the turn handed back has it where it stood
// and heading the way it went when the replay was asked for, at whatever moment that was.
TEST(ReplayTurn, AMovingHurdleKeepsItsHeading) {
    for (double wait : {0.4, 1.3, 2.2}) {
        SCOPED_TRACE("replay asked for " + std::to_string(wait) + " s into the turn");
        // Level 4: a mannequin crosses the first spot's course, 2 units a second between x -2 and 2.
        Match m({{"CurrentLevel", 4}, {"settingDone0001", 11111}});
        m.WaitForPlay();
        GameObject* hurdle = tb::test::Named("Level4Hurdles")->FindChild("Goal0")->FindChild("Mannequin0");
        ASSERT_NE(hurdle, nullptr);
        auto* motion = hurdle->GetComponent<ToAndFroMotion>();
        ASSERT_TRUE(m.StepUntil(TurnLive, 5));
        m.Step(2);
        bool headingAtShot = false;
        Kick::EventShoot.Add(&headingAtShot, "test", [&] { headingAtShot = motion->MoveRight; });
        m.KickAt(Vector3(-6, 1, 0), 260);
        Kick::EventShoot.Remove(&headingAtShot, "test");
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 6));
        ASSERT_TRUE(m.StepUntil(TurnLive, 5));
        m.StepSeconds(wait);
        const Vector3 at = hurdle->transform.localPosition();
        const bool heading = motion->MoveRight;
        ASSERT_TRUE(ShotReplay::share->ReplayLastShot());
        m.Step();
        EXPECT_EQ(motion->MoveRight, headingAtShot) << "the replay's hurdle heads as it did at the shot";
        ASSERT_TRUE(m.StepUntil([] { return !ShotReplay::Busy(); }, 15));
        EXPECT_EQ(hurdle->transform.localPosition(), at);
        EXPECT_EQ(motion->MoveRight, heading);
        m.Step(3);
        const float dx = hurdle->transform.localPosition().x - at.x;
        EXPECT_GT(heading ? dx : -dx, 0.f) << "it goes on the way it went";
    }
}
