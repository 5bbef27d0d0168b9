// The duel scene: the computer's level from the slider, the order of the ten shots with their spots, wall,
// keeper and camera, the score and the result, restarting, and the sound cues with their manager.
#include <gtest/gtest.h>

#include <algorithm>

#include "match/MatchHarness.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/setpiece/AI_Kicking.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/CameraSwitching.h"
#include "match/setpiece/RunAfter.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "match/setpiece/SoundManager.h"
#include "match/setpiece/Wall.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Fade.h"
#include "platform/render/Ui.h"

using namespace tb;
using tb::test::Match;
using tb::test::Named;
using tb::test::TextOf;

namespace {

struct Duel : Match {
    Duel() : Match({}, 1080, 1920, "DuelScene") {}
};

SimpleMatchLogic& Logic() { return *Engine::Current().FindObjectOfType<SimpleMatchLogic>(); }
AI_Kicking& AI() { return *AI_Kicking::shareAI; }

// Until the computer's shot of the first turn is set up: the player's shot has ended two seconds ago.
void UntilComputersTurn(Duel& m) {
    m.Step();
    GoalDetermine::EventFinishShoot.Raise(false, Area::None);
    ASSERT_TRUE(m.StepUntil([] { return Logic()._count == 1 && !GoalKeeperHorizontalFly::share->IsAIControl(); }, 3));
    m.Step();
}

}  // namespace

// The slider's third the computer's level is in, shown beside it, and the level's row of curve and difficulty
// is what the computer's next shot is planned with; the rows grow harder with the level.
TEST(Duel, SliderSetsTheComputersLevel) {
    struct Case {
        float value;
        int level;
    };
    for (Case c : {Case{0.5f, 1}, Case{0.99f, 2}, Case{1, 3}, Case{0.3333f, 0}, Case{0.34f, 1}, Case{0.66f, 1},
                   Case{0.67f, 2}, Case{0, 0}, Case{-1, 0}, Case{1.5f, 3}}) {
        SCOPED_TRACE(c.value);
        Duel m;
        m.Step();
        Named("ShootAILevelSlider")->GetComponent<Slider>()->SetValue(c.value);
        EXPECT_EQ(TextOf("TextLevelShootAI"), std::to_string(c.level));
        UntilComputersTurn(m);
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("ai_shot").empty(); }, 2.5));
        const Json shot = m.Events("ai_shot").front();
        EXPECT_FLOAT_EQ(shot["curveLevel"].get<float>(), Logic()._curveLevels[c.level]);
        EXPECT_FLOAT_EQ(shot["difficulty"].get<float>(), Logic()._difficultyShootLevels[c.level]);
    }
    Duel m;
    m.Step();
    for (size_t level = 1; level < Logic()._curveLevels.size(); ++level) {
        EXPECT_GT(Logic()._curveLevels[level], Logic()._curveLevels[level - 1]);
        EXPECT_GT(Logic()._difficultyShootLevels[level], Logic()._difficultyShootLevels[level - 1]);
    }
}

TEST(Duel, TenShotsInTurnOrderWithTheirSpotsWallKeeperAndResult) {
    Duel m;
    m.Step();
    auto* fly = GoalKeeperHorizontalFly::share;
    GameObject* controls = Named("KeeperControls");
    const std::vector<Vector2> spots = Logic()._spots;
    ASSERT_EQ(spots.size(), 5u);
    int me = 0, ai = 0, goalBanners = 0, otherBanners = 0;
    bool touched = false;
    GoalKeeper::EventBallHitGK.Add(&touched, "test", [&touched] { touched = true; });
    for (int shot = 0; shot < 10; ++shot) {
        const int turn = shot / 2;
        const bool player = shot % 2 == 0;
        const size_t shotsBefore = m.Events("shoot").size();
        const size_t finishBefore = m.Events("finish").size();
        touched = false;
        if (player) {
            ASSERT_TRUE(m.StepUntil(
                [&] { return AI()._isShooting && !AI()._isShoot && fly->IsAIControl() && AI()._enableTouch; }, 8))
                << "shot " << shot;
            m.Step(2);
        }
        // The spot of the turn for both shots, the wall in turns 2 and 4, the keeper and the view by the shooter.
        EXPECT_EQ(TextOf("TextCountTurn"), std::to_string(turn + 1));
        const Vector3 b = AI()._ball->position();
        EXPECT_NEAR(b.x, spots[turn].x, 0.05f) << "shot " << shot;
        EXPECT_NEAR(b.z, spots[turn].y, 0.05f) << "shot " << shot;
        EXPECT_EQ(Wall::share->IsWall(), turn % 2 == 1) << "shot " << shot;
        EXPECT_EQ(Wall::share->_bodies.size(), turn % 2 == 1 ? static_cast<size_t>(Wall::PlayersFor(Wall::Heading(b)))
                                                             : Wall::share->_bodies.size());
        EXPECT_EQ(fly->IsAIControl(), player);
        EXPECT_EQ(CameraSwitching::share->IsFront(), player);
        EXPECT_EQ(controls->activeSelf(), !player);
        if (player) {
            m.KickAt(Vector3(turn % 2 ? 2.8f : -2.6f, 1.1f, 0), 250);
            ASSERT_EQ(m.Events("shoot").size(), shotsBefore + 1) << "shot " << shot;
        } else {
            // The keeper half begins with its banner; the computer shoots once it has been read, fully shown
            // for at least 1.5 s of it.
            EXPECT_TRUE(test::Shown("KeeperBanner")) << "shot " << shot;
            EXPECT_EQ(TextOf("KeeperBannerText"), "YOU'RE IN GOAL");
            EXPECT_EQ(TextOf("KeeperBannerHint"), "HOLD < OR > TO MOVE");
            auto* banner = Named("KeeperBanner")->GetComponent<UiAnimation>();
            m.StepSeconds(1.5);
            EXPECT_LT(banner->progress, 0.75f) << "shot " << shot << ": not fading yet";
            m.StepSeconds(0.8);
            EXPECT_EQ(m.Events("shoot").size(), shotsBefore);
            ASSERT_TRUE(m.StepUntil([&] { return m.Events("shoot").size() == shotsBefore + 1; }, 0.3))
                << "shot " << shot;
            double shownAt = -1;
            for (auto& j : m.Events("active"))
                if (j["name"] == "KeeperBanner" && j["active"] == true) shownAt = j["t"].get<double>();
            EXPECT_GE(m.Events("shoot").back()["t"].get<double>() - shownAt, 2.3) << "shot " << shot;
            EXPECT_FALSE(test::Shown("KeeperBanner")) << "shot " << shot << ": gone with the shot";
        }
        if (player) { EXPECT_FALSE(test::Shown("KeeperBanner")) << "shot " << shot; }
        ASSERT_TRUE(m.StepUntil([&] { return m.Events("finish").size() == finishBefore + 1; }, 8)) << "shot " << shot;
        const bool goal = m.Events("finish").back()["goal"];
        // Every outcome is shown as the level game shows it: the goal banner, or the save or the miss.
        (goal ? goalBanners : otherBanners) += 1;
        EXPECT_EQ(Named("GoalShow")->GetComponent<UiAnimation>()->plays, goalBanners) << "shot " << shot;
        EXPECT_EQ(Named("ShotOutcomeShow")->GetComponent<UiAnimation>()->plays, otherBanners) << "shot " << shot;
        if (!goal) { EXPECT_EQ(TextOf("ShotOutcomeShow"), touched ? "SAVED!" : "MISSED") << "shot " << shot; }
        (player ? me : ai) += goal;
        EXPECT_EQ(m.Events("shoot").size(), shotsBefore + 1) << "one shot event for shot " << shot;
        EXPECT_EQ(TextOf("TextCountGoalMe"), std::to_string(me));
        EXPECT_EQ(TextOf("TextCountGoalAI"), std::to_string(ai));
        // The next shot is set up two seconds of game time after this one ended (longer in slow motion).
        const size_t turnsBefore = m.Events("turn").size();
        m.StepSeconds(1.9);
        if (shot < 9) {
            EXPECT_EQ(m.Events("turn").size(), turnsBefore);
            ASSERT_TRUE(m.StepUntil([&] { return m.Events("turn").size() == turnsBefore + 1; }, 8));
        }
    }
    ASSERT_TRUE(m.StepUntil([] { return Named("PanelResult") && Named("PanelResult")->activeSelf(); }, 8));
    GoalKeeper::EventBallHitGK.Remove(&touched, "test");
    EXPECT_EQ(TextOf("TextResult"), me > ai ? "You Won" : (me < ai ? "You Lose" : "Duel"));
    EXPECT_EQ(TextOf("TextScore"), std::to_string(me) + " - " + std::to_string(ai));
    EXPECT_FALSE(controls->activeSelf());
    EXPECT_EQ(m.Events("shoot").size(), 10u);
    // Computer shots were planned once each and crossed inside the mouth unless saved or blocked.
    EXPECT_EQ(m.Events("ai_shot").size(), 5u);

    // Restart: a new duel from the first turn.
    m.host.Frame(m.dt);
    FindButton("RestartButton")->Click();
    EXPECT_FALSE(Named("PanelResult")->activeSelf());
    EXPECT_EQ(TextOf("TextCountGoalMe"), "0");
    EXPECT_EQ(TextOf("TextCountGoalAI"), "0");
    EXPECT_EQ(TextOf("TextCountTurn"), "1");
    EXPECT_EQ(Logic()._count, 0);
}

TEST(Duel, ResultTexts) {
    Duel m;
    m.Step();
    struct Case {
        int me, ai;
        const char* text;
        const char* score;
    };
    for (Case c : {Case{3, 3, "Duel", "3 - 3"}, Case{2, 3, "You Lose", "2 - 3"}, Case{3, 2, "You Won", "3 - 2"},
                   Case{0, 0, "Duel", "0 - 0"}, Case{5, 0, "You Won", "5 - 0"}}) {
        Logic().SetCountGoalMe(c.me);
        Logic().SetCountGoalAi(c.ai);
        Logic().Finalize();
        EXPECT_EQ(TextOf("TextResult"), c.text);
        EXPECT_EQ(TextOf("TextScore"), c.score);
        EXPECT_TRUE(Named("PanelResult")->activeSelf());
        EXPECT_EQ(TextOf("TextCountGoalMe"), std::to_string(c.me));
        EXPECT_EQ(TextOf("TextCountGoalAI"), std::to_string(c.ai));
    }
}

TEST(Duel, RestartCancelsThePendingComputerShot) {
    Duel m;
    m.Step();
    // The player's shot ends without a goal: the computer's turn is set up two seconds later.
    GoalDetermine::EventFinishShoot.Raise(false, Area::None);
    m.StepSeconds(2.1);
    ASSERT_EQ(Logic()._count, 1);
    ASSERT_FALSE(GoalKeeperHorizontalFly::share->IsAIControl());
    EXPECT_EQ(RunAfter::PendingCount(Logic().gameObject()), 1u) << "the computer's shot";
    Logic().OnClick_RestartGame();
    m.StepSeconds(2.5);
    EXPECT_TRUE(m.Events("shoot").empty());
    EXPECT_EQ(Logic()._count, 0);
    EXPECT_TRUE(GoalKeeperHorizontalFly::share->IsAIControl());
    EXPECT_EQ(TextOf("TextCountTurn"), "1");
}

TEST(Duel, GoalCuesAndWhoseGoalItIs) {
    Duel m;
    m.Step();
    struct Case {
        int count;  // shots finished before this one: odd is the computer's
        bool goal;
        Area area;
        std::vector<std::string> sounds;
        int me, ai;
    };
    const std::string extra = "Sound/ball_hit_goal_extra_signal", normal = "Sound/ball_hit_goal_signal";
    for (const Case& c : {Case{1, true, Area::Top, {extra, "Sound/crowd_goal"}, 0, 1},
                          Case{0, true, Area::Normal, {normal, "Sound/crowd_goal"}, 1, 0},
                          Case{3, true, Area::CornerLeft, {extra, "Sound/crowd_goal"}, 0, 1},
                          Case{2, true, Area::None, {normal, "Sound/crowd_goal"}, 1, 0},
                          Case{1, false, Area::None, {"Sound/crowd_out"}, 0, 0}}) {
        Logic().SetCountGoalMe(0);
        Logic().SetCountGoalAi(0);
        Logic()._count = c.count;
        const size_t before = m.Mark();
        GoalDetermine::EventFinishShoot.Raise(c.goal, c.area);
        EXPECT_EQ(m.SoundsSince(before), c.sounds);
        EXPECT_EQ(Logic().CountGoalMe(), c.me);
        EXPECT_EQ(Logic().CountGoalAi(), c.ai);
        EXPECT_EQ(Logic()._count, c.count + 1);
        RunAfter::removeTasks(Logic().gameObject());
    }
    // The kick and the keeper's catch.
    size_t before = m.Mark();
    Kick::EventShoot.Raise();
    GoalKeeper::EventBallHitGK.Raise();
    EXPECT_EQ(m.SoundsSince(before), (std::vector<std::string>{"Sound/shoot", "Sound/goalkeeper_catch"}));
    // A shot at the left post rings it.
    RunAfter::removeTasks(Logic().gameObject());
    GoalDetermine::share->reset();
    before = m.Mark();
    m.Launch(m.VelocityTo(GoalDetermine::share->_poleLeft->position().x, 1.2f));
    ASSERT_TRUE(m.StepUntil([&] { return m.Count("\"tag\":\"Pole\"") > 0; }, 3));
    const auto cues = m.SoundsSince(before);
    EXPECT_EQ(std::count(cues.begin(), cues.end(), "Sound/ball_hit_bar"), 1) << ::testing::PrintToString(cues);
}

TEST(Duel, SoundManagerPlayersThemesMutingAndPause) {
    Duel m;
    m.Step();
    SoundManager& sm = *SoundManager::share;
    auto children = [&] { return sm.gameObject()->children().size(); };
    // One player per cue, a child named after it, reused.
    GameObject* a = sm.playSoundSFX(SOUND_NAME::Whistle);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "Whistle");
    EXPECT_EQ(a->parent(), sm.gameObject());
    const size_t n = children();
    EXPECT_EQ(sm.playSoundSFX(SOUND_NAME::Whistle), a);
    EXPECT_EQ(children(), n);
    EXPECT_EQ(a->GetComponent<AudioSource>()->clip->path, "Sound/whistle");
    GameObject* silent = sm.playSoundSFX(SOUND_NAME::None);
    EXPECT_EQ(silent->GetComponent<AudioSource>()->clip, nullptr) << "no clip for None";
    // A destroyed player is made again.
    Engine::Current().Destroy(a);
    m.Step();
    GameObject* again = sm.playSoundSFX(SOUND_NAME::Whistle);
    EXPECT_EQ(again->name, "Whistle");
    EXPECT_EQ(children(), n + 1) << "the silent one and the new whistle";

    // Themes: the current one again does nothing; another one stops the old.
    GameObject* crowd = sm.playSoundBackGround(SOUND_NAME::BG_Crowd);
    ASSERT_NE(crowd, nullptr);
    EXPECT_TRUE(crowd->GetComponent<AudioSource>()->loop);
    EXPECT_TRUE(crowd->GetComponent<AudioSource>()->isPlaying());
    const size_t before = m.Events("sound").size();
    EXPECT_EQ(sm.playSoundBackGround(SOUND_NAME::BG_Crowd), nullptr);
    EXPECT_EQ(m.Events("sound").size(), before);
    GameObject* menu = sm.playSoundBackGround(SOUND_NAME::BG_Menu);
    EXPECT_EQ(menu->GetComponent<AudioSource>()->clip->path, "Sound/BG_Football_Menu");
    EXPECT_FALSE(crowd->GetComponent<AudioSource>()->isPlaying());
    EXPECT_EQ(sm.currentThemeSound, SOUND_NAME::BG_Menu);

    // Muting follows the switches; every re-check announces both.
    std::vector<std::pair<bool, bool>> rechecks;
    SoundManager::EventRecheckAllSound.Add(&rechecks, "test", [&](bool bg, bool sfx) {
        rechecks.push_back({bg, sfx});
    });
    sm.SetIsBGMusicOn(false);
    EXPECT_TRUE(menu->GetComponent<AudioSource>()->mute);
    EXPECT_FALSE(again->GetComponent<AudioSource>()->mute);
    ASSERT_FALSE(rechecks.empty());
    EXPECT_EQ(rechecks.back(), std::make_pair(false, true));

    // Paused with effects on and music off, then resumed: effects on, music off, silent meanwhile.
    Engine::Current().SetApplicationPaused(true);
    EXPECT_FALSE(sm.IsSFXOn());
    EXPECT_FALSE(sm.IsBGMusicOn());
    EXPECT_TRUE(again->GetComponent<AudioSource>()->mute);
    Engine::Current().SetApplicationPaused(true);  // a repeated report keeps the state to come back to
    Engine::Current().SetApplicationPaused(false);
    EXPECT_TRUE(sm.IsSFXOn());
    EXPECT_FALSE(sm.IsBGMusicOn());
    EXPECT_FALSE(again->GetComponent<AudioSource>()->mute);
    EXPECT_TRUE(menu->GetComponent<AudioSource>()->mute);
    EXPECT_EQ(m.Count("Pause : True"), 2u);
    EXPECT_EQ(m.Count("Pause : False"), 1u);
    SoundManager::EventRecheckAllSound.Remove(&rechecks, "test");

    // Clearing forgets the players without removing them.
    sm.clearAll();
    EXPECT_TRUE(sm.soundSFX.empty());
    EXPECT_TRUE(sm.soundBG.empty());
    EXPECT_EQ(children(), n + 3);
}

namespace {

// The stadium around the pitch as the renderer draws it: advertising boards 0.9 high, 4.5 behind the goal
// line; the stand behind the goal from 9 behind it. The back of the net is 2.3 behind the line.
constexpr float kBoardsZ = 4.5f, kBoardsHeight = 0.9f, kStandZ = 9.f, kNetBackZ = 2.3f;

}  // namespace

TEST(Duel, FromBehindTheGoalThePlayerSeesPitchBallSpotAndKeeper) {
    struct Case {
        int width, height;
    };
    for (Case c : {Case{1080, 1920}, Case{540, 960}, Case{1920, 1080}}) {
        tb::test::Match m({}, c.width, c.height, "DuelScene");
        m.Step();
        for (int turn = 0; turn < 5; ++turn) {
            Logic()._count = 2 * turn + 1;  // the computer's shot of that turn
            RunAfter::removeTasks(Logic().gameObject());
            Logic().NextTurn();
            m.Step(2);
            GameObject* backObj = CameraManager::share->_cameraBack;
            ASSERT_TRUE(backObj->activeSelf());
            Camera* back = backObj->GetComponent<Camera>();
            ASSERT_FALSE(CameraManager::share->_cameraMain->activeSelf())
                << "the view from behind the goal is the one drawn";
            const Vector3 cam = backObj->transform.position();
            // Behind the net, in front of the stand.
            EXPECT_GT(cam.z, kNetBackZ) << turn;
            EXPECT_LT(cam.z, kStandZ - 0.3f) << turn;
            const Vector3 ball = AI()._ball->position();
            const Vector3 keeper = GoalKeeper::share->transform().position();
            // In sight: the ball on its spot, the keeper from head to feet, the goal line beside it.
            for (const Vector3& p : {ball, keeper, keeper + Vector3(0, 1.9f, 0), Vector3(keeper.x + 1.5f, 0, 0),
                                     Vector3(keeper.x - 1.5f, 0, 0)}) {
                const Vector3 s = back->WorldToScreenPoint(p);
                EXPECT_GT(s.z, 0) << turn;
                EXPECT_GT(s.x, 0) << turn << " " << c.width;
                EXPECT_LT(s.x, c.width) << turn << " " << c.width;
                EXPECT_GT(s.y, 0) << turn << " " << c.width;
                EXPECT_LT(s.y, c.height) << turn << " " << c.width;
            }
            // Nothing of the stadium between the camera and them: the sight lines pass over the boards.
            for (const Vector3& p : {ball, keeper}) {
                const float t = (kBoardsZ - cam.z) / (p.z - cam.z);
                EXPECT_GT(cam.y + t * (p.y - cam.y), kBoardsHeight + 0.2f) << turn;
            }
            // Nor the boards themselves anywhere in the picture: the lowest sight line meets the pitch before them.
            const Ray low = back->ScreenPointToRay(Vector3(c.width / 2.f, 0, 0));
            ASSERT_LT(low.direction.y, 0);
            const float ground = -low.origin.y / low.direction.y;
            EXPECT_LT(low.origin.z + ground * low.direction.z, kBoardsZ) << turn;
        }
    }
}

TEST(Duel, PauseStopsTheGameAndTakesNoSwipe) {
    Duel m;
    UntilComputersTurn(m);
    const size_t shots = m.Events("shoot").size();
    FindButton("PauseButton")->Click();
    EXPECT_TRUE(Named("PausePanel")->activeSelf());
    EXPECT_EQ(Time::timeScale, 0.f);
    EXPECT_TRUE(Logic().paused());
    const float gameTime = Time::time;
    // Long past the computer's two seconds: nothing moves, nothing is shot; a swipe on the panel kicks nothing.
    m.StepSeconds(4);
    EXPECT_FLOAT_EQ(Time::time, gameTime);
    EXPECT_EQ(m.Events("shoot").size(), shots);
    m.Down(Vector2(540, 300));
    m.Move(Vector2(560, 700));
    m.Up(Vector2(560, 700));
    EXPECT_EQ(m.Events("shoot").size(), shots);
    // Resumed: the clock runs and the computer shoots.
    FindButton("ResumeButton")->Click();
    EXPECT_FALSE(Named("PausePanel")->activeSelf());
    EXPECT_EQ(Time::timeScale, 1.f);
    ASSERT_TRUE(m.StepUntil([&] { return m.Events("shoot").size() == shots + 1; }, 2.5));
}

TEST(Duel, MenuButtonsLeaveThroughTheFade) {
    enum class Way { PauseMenu, BackKeyThenMenu, ResultMenu };
    for (Way way : {Way::PauseMenu, Way::BackKeyThenMenu, Way::ResultMenu}) {
        Duel m;
        UntilComputersTurn(m);
        const size_t shots = m.Events("shoot").size();
        switch (way) {
            case Way::PauseMenu:
                FindButton("PauseButton")->Click();
                FindButton("MenuButton")->Click();
                break;
            case Way::BackKeyThenMenu:
                // The back key opens the pause panel; its MENU leaves.
                Input::KeyDownEvent(KeyCode::Escape);
                m.Step();
                ASSERT_TRUE(Logic().paused());
                FindButton("MenuButton")->Click();
                break;
            case Way::ResultMenu:
                Logic().Finalize();
                ASSERT_NE(FindButton("RestartButton"), nullptr);
                FindButton("MenuButton")->Click();
                break;
        }
        m.Step();
        EXPECT_TRUE(SceneFade::Busy()) << static_cast<int>(way);
        EXPECT_EQ(Time::timeScale, 1.f);
        ASSERT_TRUE(m.StepUntil(
            [&] { return !m.Events("scene").empty() && m.Events("scene").back()["name"] == "MainMenu"; }, 2))
            << static_cast<int>(way);
        EXPECT_EQ(m.Events("shoot").size(), shots) << "the duel played on under the fade";
        m.StepSeconds(1);
        EXPECT_FALSE(SceneFade::Busy());
    }
}

TEST(Duel, OutcomeOfEveryShot) {
    Duel m;
    m.Step();
    struct Case {
        bool touched, goal;
        const char* banner;  // the banner shown
        const char* text;
    };
    auto* goalShow = Named("GoalShow")->GetComponent<UiAnimation>();
    auto* otherShow = Named("ShotOutcomeShow")->GetComponent<UiAnimation>();
    EXPECT_GE(goalShow->progress, 1.f) << "nothing shown before the first shot";
    EXPECT_GE(otherShow->progress, 1.f) << "nothing shown before the first shot";
    for (Case c : {Case{false, true, "GoalShow", "GOAL!"}, Case{true, true, "GoalShow", "GOAL!"},
                   Case{true, false, "ShotOutcomeShow", "SAVED!"}, Case{false, false, "ShotOutcomeShow", "MISSED"},
                   Case{true, false, "ShotOutcomeShow", "SAVED!"}}) {
        for (int count : {0, 1}) {  // the player's shot and the computer's
            Logic()._count = count;
            auto* shown = Named(c.banner)->GetComponent<UiAnimation>();
            auto* other = shown == goalShow ? otherShow : goalShow;
            const int plays = shown->plays, otherPlays = other->plays;
            Kick::EventShoot.Raise();
            GoalDetermine::share->reset();  // no judging of a ball that never left its spot
            if (c.touched) GoalKeeper::EventBallHitGK.Raise();
            GoalDetermine::EventFinishShoot.Raise(c.goal, c.goal ? Area::Normal : Area::None);
            RunAfter::removeTasks(Logic().gameObject());
            EXPECT_EQ(TextOf(c.banner), c.text);
            EXPECT_EQ(shown->plays, plays + 1);
            EXPECT_EQ(other->plays, otherPlays);
            m.StepSeconds(1.3);
            EXPECT_GE(shown->progress, 1.f) << "the outcome fades out";
        }
    }
}

namespace {

// A finger held down on a button through the pointer's router, as the window and a script press it.
Vector2 ScreenOfButton(const std::string& name) {
    const Button* b = FindButton(name);
    const float s = Screen::height / 1920.f, offX = (Screen::width - 1080 * s) / 2;
    return Vector2(offX + b->rect.x * s, b->rect.y * s);
}

}  // namespace

TEST(Duel, HoldingAKeeperButtonWalksTheKeeperThatWay) {
    Duel m;
    UntilComputersTurn(m);
    RunAfter::removeTasks(Logic().gameObject());  // no computer shot: the keeper walks between shots
    ASSERT_TRUE(Named("KeeperControls")->activeSelf());
    Camera* back = CameraManager::share->_cameraBack->GetComponent<Camera>();
    Transform& keeper = GoalKeeper::share->transform();
    auto screenX = [&] { return back->WorldToScreenPoint(keeper.position()).x; };
    struct Case {
        const char* button;
        float sign;  // +1: the keeper goes right on the screen
    };
    for (Case c :
         {Case{"MoveGKToRight", 1}, Case{"MoveGKToLeft", -1}, Case{"MoveGKToLeft", -1}, Case{"MoveGKToRight", 1}}) {
        const Vector2 at = ScreenOfButton(c.button);
        const float x0 = screenX();
        m.Down(at);
        ASSERT_TRUE(FindButton(c.button)->held) << c.button;
        m.StepSeconds(0.8);
        const float x1 = screenX();
        // Walking all the time it is held, not a single step.
        EXPECT_GT((x1 - x0) * c.sign, 20.f) << c.button;
        m.StepSeconds(0.4);
        EXPECT_GT((screenX() - x1) * c.sign, 5.f) << c.button << " stopped while still held";
        m.Up(at);
        EXPECT_FALSE(FindButton(c.button)->held);
        m.Step(30);  // into standing
        const float x2 = screenX();
        m.StepSeconds(0.5);
        EXPECT_NEAR(screenX(), x2, 1.f) << c.button << " walked on after the release";
    }
    // A press that slides off the button stops the walk; nothing of it reaches the match as a swipe.
    const size_t shots = m.Events("shoot").size();
    m.Down(ScreenOfButton("MoveGKToRight"));
    m.StepSeconds(0.3);
    m.Move(ScreenOfButton("MoveGKToRight") + Vector2(0, 400));
    EXPECT_FALSE(FindButton("MoveGKToRight")->held);
    m.Step(30);
    const float x3 = screenX();
    m.StepSeconds(0.5);
    EXPECT_NEAR(screenX(), x3, 1.f);
    m.Up(ScreenOfButton("MoveGKToRight") + Vector2(0, 400));
    EXPECT_EQ(m.Events("shoot").size(), shots);
}

// Two players on one device: a hand-over panel before each half names the shooter and the keeper and holds
// the swipe until it is tapped away; both halves are swiped by a person against a keeper a person steers
// (the arrow keys here); the captions, the result and the score name the players.
TEST(Duel, TwoPlayersTakeTurnsBehindTheHandOver) {
    Duel m;
    m.Step();
    FindButton("TwoPlayersButton")->Click();
    m.Step();
    EXPECT_EQ(TextOf("CaptionMe"), "P1");
    EXPECT_EQ(TextOf("CaptionAI"), "P2");
    EXPECT_FALSE(Named("CpuLevelRow")->activeSelf());
    EXPECT_TRUE(Named("VsCpuButton")->activeSelf());
    int goals[2] = {0, 0}, finishes = 0;
    GoalDetermine::EventFinishShoot.Add(&m, "two players", [&](bool g, Area) {
        ++finishes;
        if (g) ++goals[Logic()._count % 2];
    });
    for (int half = 0; half < 10; ++half) {
        SCOPED_TRACE(half);
        ASSERT_TRUE(m.StepUntil([] { return Named("HandOverPanel")->activeSelf(); }, 4));
        const bool first = half % 2 == 0;
        EXPECT_EQ(TextOf("HandOverShooter"), first ? "PLAYER 1 SHOOTS" : "PLAYER 2 SHOOTS");
        EXPECT_EQ(TextOf("HandOverKeeper"), first ? "PLAYER 2 IN GOAL" : "PLAYER 1 IN GOAL");
        EXPECT_FALSE(GoalKeeperHorizontalFly::share->IsAIControl());
        EXPECT_TRUE(Named("KeeperControls")->activeSelf());
        EXPECT_EQ(Wall::share->IsWall(), half / 2 % 2 == 1);
        // The panel takes a swipe meant for the ball while the phone is passed.
        const size_t shots = m.Events("shoot").size();
        m.KickAt(Vector3(2.5f, 1.5f, 0), 300);
        m.StepSeconds(0.5);
        EXPECT_EQ(m.Events("shoot").size(), shots);
        FindButton("ReadyButton")->Click();
        m.Step();
        EXPECT_FALSE(Named("HandOverPanel")->activeSelf());
        ASSERT_TRUE(m.StepUntil([] { return tb::test::TurnLive(); }, 3));
        if (half == 0) {
            // The keeper's player at the keyboard: held Right walks him right until it is let go.
            const float x0 = GoalKeeper::share->transform().position().x;
            Input::KeyDownEvent(KeyCode::Right);
            m.StepSeconds(0.6);
            Input::KeyUpEvent(KeyCode::Right);
            m.Step(30);
            const float x1 = GoalKeeper::share->transform().position().x;
            EXPECT_GT(std::abs(x1 - x0), 0.3f) << "the arrow key walks the keeper";
            m.StepSeconds(0.5);
            EXPECT_NEAR(GoalKeeper::share->transform().position().x, x1, 0.01f) << "and stops on its release";
        }
        // Player 1 goes for the corners, player 2 at the keeper.
        m.KickAt(first ? Vector3(half % 4 == 0 ? 2.6f : -2.6f, 1.6f, 0) : Vector3(0, 1, 0), 300);
        EXPECT_EQ(m.Events("shoot").size(), shots + 1) << "the half's shot is the swipe";
        ASSERT_TRUE(m.StepUntil([&] { return finishes == half + 1; }, 10));
    }
    GoalDetermine::EventFinishShoot.Remove(&m, "two players");
    EXPECT_TRUE(m.Events("ai_shot").empty()) << "the computer never shoots";
    ASSERT_TRUE(m.StepUntil([] { return Named("PanelResult")->activeSelf(); }, 4));
    const char* result = goals[0] > goals[1] ? "PLAYER 1 WINS" : goals[0] < goals[1] ? "PLAYER 2 WINS" : "Duel";
    EXPECT_EQ(TextOf("TextResult"), result);
    EXPECT_EQ(TextOf("TextScore"), std::to_string(goals[0]) + " - " + std::to_string(goals[1]));
    EXPECT_EQ(Logic().CountGoalMe(), goals[0]);
    EXPECT_EQ(Logic().CountGoalAi(), goals[1]);

    // Back to the computer: the captions again, and the computer takes the second half.
    FindButton("VsCpuButton")->Click();
    m.Step();
    EXPECT_EQ(TextOf("CaptionMe"), "YOU");
    EXPECT_EQ(TextOf("CaptionAI"), "CPU");
    EXPECT_TRUE(Named("CpuLevelRow")->activeSelf());
    EXPECT_FALSE(Named("PanelResult")->activeSelf());
    EXPECT_FALSE(Named("HandOverPanel")->activeSelf());
    UntilComputersTurn(m);
    EXPECT_TRUE(GoalKeeperHorizontalFly::share->IsAIControl() == false);
    ASSERT_TRUE(m.StepUntil([&] { return !m.Events("ai_shot").empty(); }, 4)) << "the computer shoots again";
}
