// The sounds of a shot, played for real (scene, physics, scripted kicks) in the level game and in the duel:
// one table of moments and the clips they must start, run against both scenes; and the clock's tick in a
// level's last ten seconds.
#include <gtest/gtest.h>

#include <algorithm>

#include "match/MatchHarness.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/level/LevelManager.h"

using namespace tb;
using tb::test::Match;

namespace {

std::vector<std::string> SoundsFrom(const Match& m, size_t from) {
    std::vector<std::string> out;
    auto all = m.Events("sound");
    for (size_t i = from; i < all.size(); ++i) out.push_back(all[i]["clip"]);
    return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (auto& x : v) s += x + " ";
    return s;
}

// Waits for the player's turn to be live (the duel's first shot is the player's).
bool UntilTurn(Match& m) {
    m.Step();
    return m.StepUntil(
        [] { return Kick::share && Kick::share->_isShooting && !Kick::share->_isShoot && Kick::share->_enableTouch; },
        8);
}

struct Moment {
    const char* what;
    Vector3 aim;                        // where the straight swipe sends the ball
    bool keeperStays;                   // false: the keeper (and a level's hurdles) are taken out of the way
    std::vector<std::string> heard;     // clips that start from the kick to the judgement
    std::vector<std::string> notHeard;  // clips that must not
};

const std::vector<Moment>& Moments() {
    static const std::vector<Moment> table = {
        {"a goal in the net",
         {0.5f, 1.0f, 0},
         false,
         {"Sound/shoot", "Sound/ball_hit_goal_signal", "Sound/ball_hit_net", "Sound/crowd_goal"},
         {"Sound/crowd_out"}},
        {"a goal in the top corner",
         {-3.0f, 2.1f, 0},
         false,
         {"Sound/shoot", "Sound/ball_hit_goal_extra_signal", "Sound/crowd_goal"},
         {"Sound/crowd_out"}},
        {"a shot wide of the post",
         {6.5f, 1.0f, 0},
         false,
         {"Sound/shoot", "Sound/crowd_out"},
         {"Sound/crowd_goal", "Sound/ball_hit_net"}},
        {"a shot off the post", {3.72f, 1.0f, 0}, false, {"Sound/shoot", "Sound/ball_hit_bar"}, {}},
        {"a shot at the keeper", {0.0f, 1.0f, 0}, true, {"Sound/shoot", "Sound/goalkeeper_catch"}, {}},
    };
    return table;
}

void PlayMoments(const std::string& scene, std::vector<std::pair<std::string, int>> prefs) {
    for (const Moment& c : Moments()) {
        SCOPED_TRACE(scene + ": " + c.what);
        Match m(prefs, 1080, 1920, scene);
        ASSERT_TRUE(UntilTurn(m));
        if (!c.keeperStays) {
            if (GoalKeeper::share) GoalKeeper::share->gameObject()->SetActive(false);
            if (GameObject* h = Engine::Current().Find("LevelHurdles")) h->SetActive(false);
        }
        m.Step(2);
        const size_t from = m.Events("sound").size();
        m.KickAt(c.aim, 260);
        ASSERT_EQ(m.Events("shoot").size(), 1u) << "the kick was not taken";
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 12)) << "the shot was never judged";
        m.StepSeconds(0.5);
        const auto heard = SoundsFrom(m, from);
        for (const std::string& clip : c.heard) EXPECT_TRUE(Has(heard, clip)) << clip << " not among: " << Join(heard);
        for (const std::string& clip : c.notHeard) EXPECT_FALSE(Has(heard, clip)) << clip << " among: " << Join(heard);
        // Each cue starts once for its moment: a ball bouncing in the net is one swish.
        EXPECT_LE(std::count(heard.begin(), heard.end(), "Sound/ball_hit_net"), 1) << Join(heard);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "Sound/shoot"), 1) << Join(heard);
    }
}

}  // namespace

TEST(ShotSounds, LevelGame) {
    // Level 2's first turn has the keeper and a cone.
    PlayMoments("KickScene", {{"CurrentLevel", 2}, {"settingDone0001", 11111}});
}

TEST(ShotSounds, Duel) { PlayMoments("DuelScene", {}); }

TEST(ShotSounds, TheClockTicksInItsLastTenSeconds) {
    // Level 2 has four minutes; the test takes the clock to its last seconds.
    Match m({{"CurrentLevel", 2}, {"settingDone0001", 11111}});
    m.WaitForPlay();
    auto* lm = Engine::Current().FindObjectOfType<LevelManager>();
    ASSERT_TRUE(lm->LimitedTime);
    lm->LevelTime[1] = 14.5f;
    auto ticks = [&] { return m.Count("\"clip\":\"Sound/stopwatch\""); };
    m.StepSeconds(4.4);
    EXPECT_EQ(ticks(), 0u) << "no tick before the last ten seconds";
    // One restart of the stopwatch for every second shown from 0:09 down to 0:00, then the level fails.
    m.StepSeconds(11);
    EXPECT_EQ(ticks(), 10u);
    EXPECT_TRUE(lm->levelEnded());
    EXPECT_FALSE(lm->ClockTick->isPlaying()) << "the tick stops with the level";
}
