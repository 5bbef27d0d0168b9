// Level 1 played to the end with real kicks, some of them wide on purpose: the stars it earns, the best kept
// in the store, and the completion panel counting them in with a chime each and a burst of confetti.
#include <gtest/gtest.h>

#include <optional>

#include "match/level/LevelStars.h"
#include "platform/render/Confetti.h"
#include "scenes/LevelData.h"
#include "match/MatchHarness.h"

using namespace tb;
using namespace tb::test;

namespace {

struct StarsCase {
    const char* what;
    int misses;                 // wide kicks before the goals
    std::optional<int> stored;  // "Level1Stars" before the play
    int stars;                  // earned by this play
    int best;                   // kept afterwards
};

class LevelOneStars : public ::testing::TestWithParam<StarsCase> {};

TEST_P(LevelOneStars, EarnedByThePlayAndTheBestKept) {
    const StarsCase& c = GetParam();
    std::vector<std::pair<std::string, int>> prefs{
        {"CurrentLevel", 1}, {"settingDone0001", 11111}, {"FirstKickHintShown", 1}};
    if (c.stored) prefs.push_back({"Level1Stars", *c.stored});
    Match m(prefs);
    m.WaitForPlay();
    ClearTheWay();
    const int target = GM().TargetPoint[0];
    for (int kick = 0; kick < c.misses + target; ++kick) {
        ASSERT_TRUE(m.StepUntil(TurnLive, 20)) << c.what << ", kick " << kick;
        m.Step(2);
        const bool wide = kick < c.misses;
        const int goals = GM().TargetAchieved;
        m.KickAt(wide ? Vector3(9, 1, 0) : Vector3(0, 1, 0), 260);
        ASSERT_EQ(m.PlayOut(8), !wide) << c.what << ", kick " << kick;
        EXPECT_EQ(GM().TargetAchieved, goals + (wide ? 0 : 1)) << c.what << ", kick " << kick;
    }
    const size_t mark = m.Mark();
    // Two seconds of game time after the last goal; a shot in slow motion (every fourth) stretches them.
    ASSERT_TRUE(m.StepUntil([] { return Shown("LevelCompletePanel"); }, 12)) << c.what;
    auto* stars = Engine::Current().FindObjectOfType<LevelStars>();
    EXPECT_EQ(stars->shots(), c.misses + target) << c.what;
    auto awarded = m.Events("stars");
    ASSERT_EQ(awarded.size(), 1u) << c.what;
    EXPECT_EQ(awarded[0]["level"], 1);
    EXPECT_EQ(awarded[0]["stars"], c.stars) << c.what;
    EXPECT_EQ(awarded[0]["best"], c.best) << c.what;
    EXPECT_EQ(PlayerPrefs::GetInt("Level1Stars"), c.best) << c.what;
    EXPECT_EQ(TextOf("LevelCompletePanelStarsRule"),
              "\u2605 COMPLETE  \u2605\u2605 UP TO 4 MISSES  \u2605\u2605\u2605 UP TO 1");

    // The count-in: nothing at once, then one chime a star, half a second apart, and the confetti with the last.
    EXPECT_EQ(stars->shown(), 0);
    m.StepSeconds(3);
    std::vector<double> chimes;
    double confetti = -1;
    for (auto& j : m.Since(mark)) {
        if (j["event"] == "sound" && j["clip"] == "Sound/star") chimes.push_back(j["t"].get<double>());
        if (j["event"] == "confetti") confetti = j["t"].get<double>();
    }
    ASSERT_EQ(chimes.size(), static_cast<size_t>(c.stars)) << c.what;
    for (size_t k = 1; k < chimes.size(); ++k) EXPECT_NEAR(chimes[k] - chimes[k - 1], 0.5, 0.02) << c.what;
    EXPECT_NEAR(confetti, chimes.back(), 1e-9) << c.what;
    EXPECT_EQ(stars->shown(), c.stars);
    for (int k = 0; k < 3; ++k) {
        const Color col = stars->StarImage[k]->color;
        EXPECT_EQ(col.r > 0.9f && col.g > 0.7f, k < c.stars) << c.what << ": star " << k + 1 << " lit";
    }
}

// Level 1: 18 chances for 10 goals, so 8 misses to afford: three stars for one miss at most, two for four.
INSTANTIATE_TEST_SUITE_P(Play, LevelOneStars,
                         ::testing::Values(StarsCase{"every kick a goal, first play", 0, std::nullopt, 3, 3},
                                           StarsCase{"one miss still earns three", 1, std::nullopt, 3, 3},
                                           StarsCase{"four misses beat a stored one", 4, 1, 2, 2},
                                           StarsCase{"five misses keep the stored three", 5, 3, 1, 3},
                                           StarsCase{"a stored value out of range reads none", 5, 9, 1, 1}),
                         [](const ::testing::TestParamInfo<StarsCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

struct RuleCase {
    int chances, shots, goals, stars;
};

TEST(LevelStarsRule, MissesCountAgainstWhatTheLevelAffords) {
    // Level 4: 13 chances for 7 goals, 6 to afford: three stars for one miss, two for three. Level 3: 28 for
    // 7, 21 to afford: three for three, two for ten. Shots beyond the chances were bought: one star.
    for (const RuleCase& c :
         {RuleCase{13, 7, 7, 3}, RuleCase{13, 8, 7, 3}, RuleCase{13, 9, 7, 2}, RuleCase{13, 10, 7, 2},
          RuleCase{13, 11, 7, 1}, RuleCase{28, 10, 7, 3}, RuleCase{28, 11, 7, 2}, RuleCase{28, 17, 7, 2},
          RuleCase{28, 18, 7, 1}, RuleCase{18, 21, 10, 1}})
        EXPECT_EQ(LevelStars::StarsFor(c.chances, c.shots, c.goals), c.stars)
            << c.chances << " chances, " << c.shots << " shots, " << c.goals << " goals";
    EXPECT_EQ(LevelStars::RuleLine(13, 7), "\u2605 COMPLETE  \u2605\u2605 UP TO 3 MISSES  \u2605\u2605\u2605 UP TO 1");
    EXPECT_EQ(LevelStars::RuleLine(28, 7), "\u2605 COMPLETE  \u2605\u2605 UP TO 10 MISSES  \u2605\u2605\u2605 UP TO 3");
    EXPECT_EQ(LevelStars::RuleLine(12, 10), "\u2605 COMPLETE  \u2605\u2605 UP TO 1 MISS  \u2605\u2605\u2605 NO MISS");
}

// Bought chances are not the level's: they add to what is left and count as no shot.
TEST(LevelStarsRule, BoughtChancesAreNoShots) {
    Match m({{"CurrentLevel", 1}, {"settingDone0001", 11111}, {"FirstKickHintShown", 1}, {"TotalEarning", 100}});
    m.WaitForPlay();
    ClearTheWay();
    auto* stars = Engine::Current().FindObjectOfType<LevelStars>();
    // One turn taken, then the offer bought as if the chances had run out: three more, and no shot for them.
    ASSERT_TRUE(m.StepUntil(TurnLive, 20));
    m.Step(2);
    m.KickAt(Vector3(9, 1, 0), 260);
    ASSERT_FALSE(m.PlayOut(8));
    GM().GetAnotherChancePanel();
    ASSERT_TRUE(FindButton("PayCoinsButton"));
    FindButton("PayCoinsButton")->Click();
    m.Step();
    EXPECT_EQ(GM().ChancesLeft(), GameLevels()[0].chances - 1 + 3);
    EXPECT_EQ(stars->shots(), 1);
}

}  // namespace
