// The tuning workshop headless: reachable by name, its sliders change the running game at once, the keeper
// demonstration shoots at the keeper in a loop, the shooter demonstration draws the planned path without a
// keeper, and the replay panel plays the last shot back.
#include <gtest/gtest.h>

#include "match/MatchHarness.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/keeper/ShootRecord.h"
#include "match/setpiece/AI_Kicking.h"
#include "platform/core/Time.h"
#include "platform/render/Ui.h"
#include "workshop/WorkshopBench.h"

namespace tb {
namespace {

// The workshop scene started as a match is (MatchHarness.h), with its bench.
struct Workshop : test::Match {
    WorkshopBench* bench = nullptr;
    Workshop() : Match({}, 1080, 1920, "Workshop") {
        Step(2);
        bench = Engine::Current().FindObjectOfType<WorkshopBench>();
    }
    Slider* FindSlider(const std::string& name) {
        for (auto* s : Engine::Current().FindObjectsOfType<Slider>())
            if (s->gameObject()->name == name) return s;
        return nullptr;
    }
};

TEST(Workshop, SlidersTuneTheRunningTurn) {
    Workshop w;
    ASSERT_TRUE(w.started);
    ASSERT_NE(w.bench, nullptr);
    struct Case {
        const char* slider;
        float value;
    } cases[] = {{"KeeperLevel", 9},
                 {"FlyDistance", 2.4f},
                 {"ComputerDifficulty", 0.9f},
                 {"ComputerCurve", 0.7f},
                 {"FactorBend", 1.3f}};
    for (auto& c : cases) {
        Slider* s = w.FindSlider(c.slider);
        ASSERT_NE(s, nullptr) << c.slider;
        s->SetValue(c.value);
    }
    w.Step(1);
    EXPECT_EQ(GoalKeeperLevel::share->_level, 9);
    EXPECT_FLOAT_EQ(GoalKeeperHorizontalFly::share->_deltaDistance, 2.4f);
    EXPECT_FLOAT_EQ(AI_Kicking::shareAI->_difficulty, 0.9f);
    EXPECT_FLOAT_EQ(AI_Kicking::shareAI->_curveLevel, 0.7f);
    EXPECT_FLOAT_EQ(AI_Kicking::shareAI->factorLeftRightMultiply, 1.3f);
}

TEST(Workshop, DemonstrationsLoopAndTheReplayPlays) {
    Workshop w;
    ASSERT_TRUE(w.started);
    w.bench->SetMode(WorkshopBench::Mode::KeeperDemo);
    for (int i = 0; i < 60 * 14 && w.bench->shotsTaken() < 3; ++i) w.Step(1);
    EXPECT_GE(w.bench->shotsTaken(), 3);  // shot after shot, by itself
    EXPECT_TRUE(GoalKeeper::share->gameObject()->activeSelf());
    EXPECT_TRUE(w.bench->pathMarkers().empty());

    // The replay of the last shot puts the ball back and plays the recording.
    w.bench->SetMode(WorkshopBench::Mode::Player);
    ASSERT_FALSE(ShootRecord::share->ballRecordPosRot.empty());
    ASSERT_TRUE(w.bench->Play());
    for (int i = 0; i < 90 && !ShootRecord::share->shouldReplay; ++i) w.Step(1);
    EXPECT_TRUE(ShootRecord::share->shouldReplay);
    w.bench->Step();
    w.Step(2);
    EXPECT_EQ(Time::timeScale, 0.f);  // held after the one frame
    w.bench->Stop();
    EXPECT_EQ(Time::timeScale, 1.f);
    EXPECT_FALSE(ShootRecord::share->shouldReplay);

    // The shooter alone, its path drawn.
    w.bench->SetMode(WorkshopBench::Mode::ShooterDemo);
    EXPECT_FALSE(w.bench->keeper->activeSelf());
    for (int i = 0; i < 120 && w.bench->pathMarkers().empty(); ++i) w.Step(1);
    ASSERT_FALSE(w.bench->pathMarkers().empty());
    EXPECT_EQ(w.bench->pathMarkers().size(), AI_Kicking::shareAI->_ballPath.size());
}

}  // namespace
}  // namespace tb
