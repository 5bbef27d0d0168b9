// The first kick's hint: on the very first turn of level 1, first play only, a hand swipes up from the ball
// and curls in, again and again, until the player kicks; the kick marks it done in the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "match/shot/FirstKickHint.h"
#include "match/MatchHarness.h"

using namespace tb;
using namespace tb::test;

namespace {

struct HintCase {
    const char* what;
    int level;
    std::optional<int> mark;  // "FirstKickHintShown" before the play
    bool shown;
};

class FirstKick : public ::testing::TestWithParam<HintCase> {};

TEST_P(FirstKick, HandShownUntilTheKickOnTheFirstPlayOnly) {
    const HintCase& c = GetParam();
    std::vector<std::pair<std::string, int>> prefs{{"CurrentLevel", c.level}, {"settingDone0001", 11111}};
    if (c.mark) prefs.push_back({"FirstKickHintShown", *c.mark});
    Match m(prefs);
    m.StepSeconds(2);
    EXPECT_FALSE(Shown("FirstKickHand")) << c.what << ": not during the count-down";
    ASSERT_TRUE(m.StepUntil(TurnLive, 5)) << c.what;
    m.Step(2);
    EXPECT_EQ(Shown("FirstKickHand"), c.shown) << c.what;
    if (c.shown) {
        // One swipe: from under the ball up towards the goal, then curling back in at the top.
        Image* hand = Named("FirstKickHand")->GetComponent<Image>();
        const Vector3 ball = Camera::main()->WorldToScreenPoint(Kick::share->_ball->position());
        const Vector2 ballCanvas = ScreenToCanvas(Vector2(ball.x, ball.y));
        std::vector<Vector2> path;
        for (int i = 0; i < 150; ++i) {
            path.push_back(Vector2(hand->rect.x, hand->rect.y));
            m.Step();
        }
        const auto lowest = std::min_element(path.begin(), path.end(), [](auto a, auto b) { return a.y < b.y; });
        const auto highest = std::max_element(path.begin(), path.end(), [](auto a, auto b) { return a.y < b.y; });
        const auto rightmost = std::max_element(path.begin(), path.end(), [](auto a, auto b) { return a.x < b.x; });
        EXPECT_LT(lowest->y + 0.47f * hand->rect.h, ballCanvas.y) << c.what << ": the swipe starts under the ball";
        EXPECT_GT(highest->y - lowest->y, 300) << c.what << ": and goes well up";
        EXPECT_GT(rightmost->x - path[120].x, 60) << c.what << ": and curls back in from the right";
        EXPECT_FALSE(PlayerPrefs::HasKey("FirstKickHintShown")) << c.what << ": nothing stored before the kick";
    }
    const size_t mark = m.Mark();
    m.KickAt(Vector3(0, 1, 0), 260);
    EXPECT_FALSE(Shown("FirstKickHand")) << c.what << ": gone with the kick";
    if (c.shown) {
        EXPECT_EQ(PlayerPrefs::GetInt("FirstKickHintShown"), 1) << c.what;
        bool saved = false;
        for (auto& j : m.Since(mark)) saved = saved || j["event"] == "save";
        EXPECT_TRUE(saved) << c.what << ": and saved at once";
    } else {
        EXPECT_EQ(PlayerPrefs::GetInt("FirstKickHintShown"), c.mark.value_or(0)) << c.what;
    }
    // Never again in this play: the next turns go without it.
    m.PlayOut(8);
    ASSERT_TRUE(m.StepUntil(TurnLive, 20)) << c.what;
    m.StepSeconds(1);
    EXPECT_FALSE(Shown("FirstKickHand")) << c.what << ": not on the next turn";
    if (!c.shown) return;
    // The level played again from the pause panel's restart: the store remembers the kick.
    LM().PausedButtonPressed();
    FindButton("ReplayButton")->Click();
    ASSERT_TRUE(m.StepUntil([] { return Engine::Current().activeScene() == "Loading"; }, 5)) << c.what;
    ASSERT_TRUE(m.StepUntil([] { return Engine::Current().activeScene() == "KickScene"; }, 10)) << c.what;
    ASSERT_TRUE(m.StepUntil([] { return Kick::share && TurnLive(); }, 8)) << c.what;
    m.StepSeconds(1);
    EXPECT_TRUE(Named("FirstKickHand")) << c.what;
    EXPECT_FALSE(Shown("FirstKickHand")) << c.what << ": not on the second play";
}

INSTANTIATE_TEST_SUITE_P(Plays, FirstKick,
                         ::testing::Values(HintCase{"level 1, first play", 1, std::nullopt, true},
                                           HintCase{"level 1, second play", 1, 1, false},
                                           HintCase{"level 2 never shows it", 2, std::nullopt, false}),
                         [](const ::testing::TestParamInfo<HintCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

}  // namespace
