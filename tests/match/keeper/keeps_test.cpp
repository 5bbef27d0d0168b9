// The keeper keeps what he touches: shots struck at him from the spots of the levels that have a clock or a
// wall (2, 4, 5 and 6), at the goal's centre, at his body and at his hands' reach, with a real swipe and real
// physics in the level game. Every one of them meets the keeper and none goes in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "match/MatchHarness.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/level/LevelManager.h"
#include "match/setpiece/DemoShoot.h"
#include "match/setpiece/Wall.h"

namespace tb {
namespace {

using test::Match;

constexpr float kGravity = 9.81f;

// Where the swipe is aimed: the goal's centre, or a point beside the keeper as he stands for the turn.
enum class At { Centre, Keeper };

struct Case {
    int level;
    Vector2 spot;  // the ball's spot (x, z), one of the level's
    At at;
    float dx, y;  // crossing point: sideways from the aim's origin and height
    const char* what;
    float up = 0;  // a swipe of this many pixels aimed at the screen point of (dx, y) instead
};

// Puts the ball on `spot` as a new turn does (keeper and wall placed for it), unless the turn has put it
// there, and clears the level's hurdles: nothing but the keeper and the wall stands between ball and goal.
void PlaceOnSpot(Match& m, Vector2 spot) {
    Kick& k = m.kick();
    const Vector3 ball = k._ball->position();
    if (std::fabs(ball.x - spot.x) > 0.01f || std::fabs(ball.z - spot.y) > 0.01f) {
        k._ballPostitionX = spot.x;
        k._ballPostitionZ = spot.y;
        ASSERT_NE(DemoShoot::share, nullptr);
        DemoShoot::share->Reset(false);
    }
    if (auto* lm = Engine::Current().FindObjectOfType<LevelManager>())
        for (GameObject* level : lm->LevelContainer)
            if (level)
                for (GameObject* hurdles : level->children()) hurdles->SetActive(false);
    m.Step(2);
}

// A swipe that ends on the screen point of (x, y) in the goal mouth with the lift that brings the ball
// there; returns the story of the shot for a failure's message.
std::string Shoot(Match& m, float x, float y, float up) {
    Kick& k = m.kick();
    const Vector3 ball = k._ball->position();
    const float flight = std::hypot(x - ball.x, ball.z) / k._zVelocity;
    const float vy = (y - ball.y + 0.5f * kGravity * flight * flight) / flight;
    m.KickAt(Vector3(x, y, 0), up > 0 ? up : std::round(vy / k.factorUp));
    char buf[96];
    std::snprintf(buf, sizeof buf, "ball (%.1f, %.1f) aimed at (%.2f, %.2f), keeper at %.2f:", ball.x, ball.z, x, y,
                  GoalKeeper::share->transform().position().x);
    return buf;
}

TEST(KeeperKeeps, ShotsAtHimFromTheLevelsSpotsStayOut) {
    const Case cases[] = {
        // The shots that went in: a swipe of 300 pixels at the goal's centre from level 4's first two spots.
        {4, {-4, -21}, At::Centre, 0, 1.0f, "centre, up 300", 300},
        {4, {4, -22}, At::Centre, 0, 1.0f, "centre, up 300", 300},
        {4, {-4, -21}, At::Centre, 0, 0.7f, "centre, low"},
        {4, {0, -25}, At::Centre, 0, 1.4f, "centre"},
        {4, {-8, -26}, At::Keeper, 0, 1.0f, "body"},
        {4, {8, -27}, At::Keeper, -1.7f, 1.3f, "hand's reach"},
        {4, {-3, -30}, At::Keeper, 1.7f, 0.5f, "hand's reach, low"},
        {2, {-5, -20}, At::Centre, 0, 1.0f, "centre"},
        {2, {5, -21}, At::Keeper, 0, 1.2f, "body"},
        {2, {0, -24}, At::Keeper, 0, 0.4f, "body, at the feet"},
        {2, {-9, -23}, At::Keeper, 1.7f, 1.4f, "hand's reach"},
        {2, {9, -24}, At::Keeper, -1.7f, 0.6f, "hand's reach, low"},
        {5, {-5, -21}, At::Centre, 0, 2.0f, "centre, over the wall"},
        {5, {5, -22}, At::Keeper, 0, 1.9f, "body, over the wall"},
        {5, {0, -24}, At::Keeper, 0, 1.7f, "body, over the wall"},
        {5, {-9, -23}, At::Keeper, 1.7f, 1.6f, "hand's reach, the open side"},
        {5, {9, -24}, At::Keeper, -1.7f, 1.0f, "hand's reach, the open side"},
        {6, {0, -22}, At::Centre, 0, 2.0f, "centre, over the wall"},
        {6, {-7, -23}, At::Keeper, 0, 1.2f, "body"},
        {6, {7, -24}, At::Keeper, 0, 1.8f, "body, over the wall"},
        {6, {-4, -25}, At::Keeper, 1.7f, 1.5f, "hand's reach, the open side"},
        {6, {4, -26}, At::Keeper, -1.7f, 0.8f, "hand's reach, the open side"},
    };
    for (const Case& c : cases) {
        // The headless runner's screen, where the script's kicks that went in were swiped.
        Match m({{"CurrentLevel", c.level}, {"settingDone0001", 1}}, 540, 960);
        m.WaitForPlay();
        // Twice from the spot: the first shot of a level and one of a later turn, after his last dive.
        for (int attempt = 0; attempt < 2; ++attempt) {
            PlaceOnSpot(m, c.spot);
            const float kx = GoalKeeper::share->transform().position().x;
            const size_t shots = m.Events("shoot").size(), contacts = m.Events("contact").size();
            // As a player takes them: the first some seconds into the level, the second a while after the next
            // turn has begun.
            m.StepUntil([&] { return Time::unscaledTime >= 4.5 + 5.5 * attempt; }, 10.0);
            std::string story = Shoot(m, c.at == At::Centre ? c.dx : kx + c.dx, c.y, c.up);
            bool finished = false, goal = false;
            GoalDetermine::EventFinishShoot.Add(&m, "case", [&](bool g, Area) {
                finished = true;
                goal = g;
            });
            m.StepUntil([&] { return finished; }, 6.0);
            GoalDetermine::EventFinishShoot.Remove(&m, "case");
            story += " dive " + (m.Events("keeper_dive").empty()
                                     ? std::string("none")
                                     : m.Events("keeper_dive").back()["state"].get<std::string>());
            const auto all = m.Events("contact");
            bool touched = false, wall = false;
            for (size_t i = contacts; i < all.size(); ++i) {
                const std::string tag = all[i]["tag"];
                story += " " + tag;
                touched = touched || tag == "Player";
                wall = wall || tag == "Wall";
            }
            ASSERT_EQ(m.Events("shoot").size(), shots + 1) << c.what << " " << story;
            const std::string name =
                "level " + std::to_string(c.level) + " " + c.what + " (shot " + std::to_string(attempt + 1) + "): ";
            EXPECT_TRUE(touched && !wall) << name << "the shot must meet the keeper, " << story;
            EXPECT_TRUE(finished && !goal) << name << "went in, " << story;
            // The next turn: a save repeats the spot.
            Kick& k = m.kick();
            ASSERT_TRUE(m.StepUntil([&] { return k._isShooting && !k._isShoot && k._enableTouch; }, 8.0)) << name;
        }
    }
}

// With the wall standing he moves from the middle of the angle toward the side the wall leaves open, by
// more the more of the mouth the wall hides; without it he stands in the middle again.
TEST(KeeperKeeps, BesideTheWallHeCoversTheOpenSide) {
    struct Spot {
        Vector2 at;
        float open;  // the side the wall leaves open: +1 toward +x
    } spots[] = {{{-5, -21}, 1}, {{5, -22}, -1}, {{0, -24}, -1}, {{-9, -23}, 1}, {{6, -29}, -1}};
    for (const Spot& s : spots) {
        Match m({{"CurrentLevel", 5}, {"settingDone0001", 1}}, 540, 960);
        m.WaitForPlay();
        PlaceOnSpot(m, s.at);
        ASSERT_TRUE(Wall::share && Wall::share->IsWall());
        const float beside = GoalKeeper::share->transform().position().x;
        const float edge = Wall::share->ShadowEdge(m.kick()._ball->position());
        Wall::share->SetIsWall(false);
        const float middle = GoalKeeper::share->transform().position().x;
        EXPECT_GT((beside - middle) * s.open, 0.1f)
            << "spot " << s.at.x << "," << s.at.y << ": beside the wall " << beside << ", in the middle " << middle;
        // He stays on the open side of the wall's shadow and in the goal mouth.
        EXPECT_GT((beside - edge) * s.open, 0.f) << s.at.x << "," << s.at.y << " edge " << edge;
        EXPECT_LT(std::fabs(beside), 3.f);
    }
}

}  // namespace
}  // namespace tb
