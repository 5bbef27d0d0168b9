// The back key in a level and in the duel (pause, then resume; the duel's pause panel leads to the menu), and
// a tap during slow motion, which plays the rest of the shot at normal speed. Real scenes, real input.
#include <gtest/gtest.h>

#include "match/MatchHarness.h"
#include "match/level/GameManager.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "match/setpiece/SlowMotion.h"
#include "platform/render/Ui.h"

using namespace tb;
using tb::test::Match;

namespace {

bool Shown(const std::string& name) {
    GameObject* g = Engine::Current().Find(name);
    return g && g->activeInHierarchy();
}

void Back(Match& m) {
    Input::KeyDownEvent(KeyCode::Escape);
    m.Step();
}

}  // namespace

TEST(MatchBackKey, PausesAndResumesTheLevelAndTheDuel) {
    for (const char* scene : {"KickScene", "DuelScene"}) {
        SCOPED_TRACE(scene);
        Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}}, 1080, 1920, scene);
        m.WaitForPlay();
        ASSERT_FALSE(Shown("PausePanel"));
        Back(m);
        EXPECT_TRUE(Shown("PausePanel"));
        EXPECT_EQ(Time::timeScale, 0.f);
        EXPECT_TRUE(Shown("MenuButton")) << "the pause panel leads to the menu";
        const double gameTime = Time::time;
        m.StepSeconds(1);
        EXPECT_DOUBLE_EQ(Time::time, gameTime);
        EXPECT_EQ(Engine::Current().activeScene(), scene) << "the back key does not leave the match";
        Back(m);
        EXPECT_FALSE(Shown("PausePanel"));
        EXPECT_EQ(Time::timeScale, 1.f);
        m.Step(3);
        EXPECT_GT(Time::time, gameTime);
        EXPECT_EQ(Engine::Current().activeScene(), scene);
    }
}

TEST(MatchBackKey, DoesNothingUnderALevelsOfferOrDuringItsCountDown) {
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}, {"TotalEarning", 300}});
    m.Step(30);
    Back(m);
    EXPECT_FALSE(Shown("PausePanel")) << "no pause before the pause button shows";
    m.WaitForPlay();
    Engine::Current().FindObjectOfType<GameManager>()->GetAnotherChancePanel();
    m.Step();
    Back(m);
    EXPECT_FALSE(Shown("PausePanel"));
    EXPECT_TRUE(Shown("ExtraChancePanel"));
}

TEST(SlowMotionTap, ATapPlaysTheRestAtNormalSpeedASwipeDoesNot) {
    struct Case {
        const char* scene;
        bool tap;  // a tap, or a press that moves on (steering)
    };
    for (Case c :
         {Case{"KickScene", true}, Case{"KickScene", false}, Case{"DuelScene", true}, Case{"DuelScene", false}}) {
        SCOPED_TRACE(testing::Message() << c.scene << (c.tap ? " tap" : " swipe"));
        Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}}, 1080, 1920, c.scene);
        m.Step();
        ASSERT_TRUE(
            m.StepUntil([] { return Kick::share && Kick::share->_isShooting && Kick::share->_enableTouch; }, 6));
        SlowMotion::share->_mode = "Always";
        m.Step(2);
        m.KickAt(Vector3(1.0f, 1.2f, 0), 260);
        ASSERT_TRUE(m.StepUntil([] { return Time::timeScale < 0.5f; }, 3)) << "no slow motion";
        // A press on the match (off every button), in the lower part of the screen.
        const Vector2 at(540, 400);
        UiInput::PointerDown(at);
        m.Step();
        if (!c.tap) {
            UiInput::PointerMove(at + Vector2(0, 200));
            m.Step();
        }
        UiInput::PointerUp(c.tap ? at : at + Vector2(0, 200));
        m.Step(2);
        if (c.tap) {
            EXPECT_EQ(Time::timeScale, 1.f);
            // The shot is judged within a couple of real seconds, as at normal speed.
            EXPECT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 2.5));
            EXPECT_EQ(Time::timeScale, 1.f);
        } else {
            EXPECT_LT(Time::timeScale, 0.5f) << "a moving finger steers; it does not end the slow motion";
        }
    }
}
