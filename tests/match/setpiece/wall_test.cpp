// The defensive wall: its size by the heading, its line to the near post, the pool, showing and hiding,
// transparency, and the wall in the levels that ask for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "match/MatchHarness.h"
#include "match/setpiece/CameraSwitching.h"
#include "match/setpiece/DemoShoot.h"
#include "match/setpiece/Wall.h"

using namespace tb;
using tb::test::Match;

namespace {

// Dereferences the shared pointer on each call, so the tests build a Match and step it before they
// use this. Wall::PlayersFor and Wall::Heading are static and are called without it.
Wall& W() { return *Wall::share; }

// Counts over both lists because the pool is split between them: setWall leaves the placed players
// in _bodies and the spare ones in _bodiesEditor. A spare left visible therefore makes the count
// too high.
int Shown() {
    int n = 0;
    for (auto* list : {&W()._bodies, &W()._bodiesEditor})
        for (GameObject* b : *list) n += b->activeSelf();
    return n;
}

// A ball 25 from the goal centre whose heading to it is `deg` (positive: on the -x side).
Vector3 BallAtHeading(float deg) {
    // Degrees to radians. With the goal centre at the origin, a heading of 30 gives x = -12.5 and
    // z = -21.65.
    const float r = deg / Rad2Deg;
    return Vector3(-25 * std::sin(r), 0.16f, -25 * std::cos(r));
}

}  // namespace

TEST(Wall, SizeByHeading) {
    struct Case {
        float angle;
        int players;
    };
    // Exactly on a boundary the smaller wall applies; the sign of the heading does not matter.
    for (Case c : {Case{0, 6}, Case{9.999f, 6}, Case{10, 5}, Case{19.99f, 5}, Case{20, 4}, Case{30, 3}, Case{40, 2},
                   Case{-10, 5}, Case{-20, 4}, Case{-30, 3}, Case{-40, 2}, Case{75, 2}})
        EXPECT_EQ(Wall::PlayersFor(c.angle), c.players) << c.angle;

    Match m;
    m.Step();
    W().SetIsWall(true);
    // These headings lie in the middle of their bands. The heading is worked out again from a
    // float position, so a ball placed exactly on 10 or 20 could fall to either side.
    for (Case c : {Case{5, 6}, Case{15, 5}, Case{25, 4}, Case{35, 3}, Case{45, 2}, Case{-5, 6}, Case{-15, 5},
                   Case{-25, 4}, Case{-35, 3}, Case{-45, 2}}) {
        const Vector3 b = BallAtHeading(c.angle);
        EXPECT_NEAR(Wall::Heading(b), c.angle, 1e-3f);
        W().setWall(b);
        EXPECT_EQ(W()._bodies.size(), static_cast<size_t>(c.players)) << c.angle;
        EXPECT_EQ(Shown(), c.players) << c.angle;
    }
}

// Rebuilds the expected positions from the ball and the posts alone, then compares them with
// _bodies in list order, so the order of the players is checked along with their places.
TEST(Wall, StandsOnTheLineToTheNearPostElevenInFront) {
    Match m;
    m.Step();
    W().SetIsWall(true);
    const Vector3 left = W()._poleLeft->transform.position(), right = W()._poleRight->transform.position();
    struct Case {
        Vector3 ball;
        bool leftPost;
        float step;
    };
    // Straight ahead: the heading is 0, so the right post and a step of +0.5 (first player at P.x - 0.5).
    for (Case c :
         {Case{{0, 0.16f, -20}, false, 0.5f}, Case{{-10, 0.16f, -20}, true, 0.5f}, Case{{10, 0.16f, -20}, false, -0.5f},
          Case{{-4, 0.16f, -30}, true, 0.5f}, Case{{2, 0.16f, -9}, false, -0.5f}}) {
        W().setWall(c.ball);
        const Vector3 post = c.leftPost ? left : right;
        const float pz = c.ball.z + 11;
        // The point where the line from ball to post reaches the wall's depth, 11 past the ball in
        // z. For the ball at z = -9 that depth is 2, beyond the goal line, so the line simply runs
        // on past the post.
        const float px = c.ball.x + 11 * (post.x - c.ball.x) / (post.z - c.ball.z);
        ASSERT_FALSE(W()._bodies.empty());
        // The first player stands one step before that point and the second exactly on it. From
        // (0, -20) with the post at 3.72 the point is 2.046, so the six stand at 1.546, 2.046 and
        // so on up to 4.046.
        float x = px - c.step;
        for (GameObject* b : W()._bodies) {
            const Vector3 p = b->transform.position();
            EXPECT_NEAR(p.x, x, 1e-4f) << c.ball.x << "," << c.ball.z;
            EXPECT_NEAR(p.y, 0, 1e-5f);
            EXPECT_NEAR(p.z, pz, 1e-4f);
            EXPECT_TRUE(b->activeSelf());
            x += c.step;
        }
    }
    // The straight-ahead case in numbers: six players from 11 x 3.72 / 20 - 0.5 on.
    W().setWall(Vector3(0, 0.16f, -20));
    ASSERT_EQ(W()._bodies.size(), 6u);
    EXPECT_NEAR(W()._bodies[0]->transform.position().x, 11 * right.x / 20 - 0.5f, 1e-4f);
}

TEST(Wall, TwoPlacementsInARowUseThePoolOnce) {
    Match m;
    m.Step();
    W().SetIsWall(true);
    // Taken before the first placement, as the total that every later placement must keep. It has
    // to cover the largest wall, which is six.
    const size_t pool = W()._bodies.size() + W()._bodiesEditor.size();
    ASSERT_GE(pool, 6u);
    // The headings are 0, about 26.6, 0 and about 48, so the wall goes 6, 4, 6, 2: players must
    // return to the spare list and come out again.
    for (Vector3 b :
         {Vector3(0, 0.16f, -20), Vector3(-10, 0.16f, -20), Vector3(0, 0.16f, -25), Vector3(20, 0.16f, -18)}) {
        const int n = Wall::PlayersFor(Wall::Heading(b));
        W().setWall(b);
        // The repeat starts with the players already in _bodies, so it fails if they are not put
        // back before the new ones are taken.
        W().setWall(b);
        EXPECT_EQ(W()._bodies.size(), static_cast<size_t>(n));
        EXPECT_EQ(W()._bodies.size() + W()._bodiesEditor.size(), pool) << "no player added or lost";
        // The set drops duplicates. As the two list sizes already add up to the pool, a player
        // listed twice would make the set smaller than it.
        std::set<GameObject*> all(W()._bodies.begin(), W()._bodies.end());
        all.insert(W()._bodiesEditor.begin(), W()._bodiesEditor.end());
        EXPECT_EQ(all.size(), pool) << "every player in exactly one list";
        EXPECT_EQ(Shown(), n);
        for (GameObject* b : W()._bodies) {
            // The contact events carry this tag, and the level test below recognises a hit on the
            // wall by it.
            EXPECT_EQ(b->tag, "Wall");
            EXPECT_NE(b->GetComponent<BoxCollider>(), nullptr);
        }
    }
}

TEST(Wall, ShowingAndHiding) {
    Match m;
    m.Step();
    const int pool = static_cast<int>(W()._bodies.size() + W()._bodiesEditor.size());
    EXPECT_FALSE(W().IsWall());
    EXPECT_EQ(Shown(), 0) << "all players start hidden";
    W().SetIsWall(true);
    EXPECT_EQ(Shown(), pool) << "writing the flag shows the whole pool until the placement";
    // The heading here is about 26.6, which calls for four players; the rest of the pool, shown by
    // the flag, must be hidden again.
    W().setWall(Vector3(-10, 0.16f, -20));
    EXPECT_EQ(Shown(), 4);
    W().OnToggle_Wall(true);
    EXPECT_EQ(Shown(), pool);
    EXPECT_TRUE(W().IsWall());
    W().SetIsWall(false);
    W().OnToggle_Wall(true);
    EXPECT_FALSE(W().IsWall()) << "the toggle leaves the flag alone";
    W().setWall(Vector3(-10, 0.16f, -20));
    EXPECT_EQ(Shown(), 0) << "a placement without the wall hides them all";
    EXPECT_TRUE(W()._bodies.size() + W()._bodiesEditor.size() == static_cast<size_t>(pool));
}

TEST(Wall, SeeThroughFromBehindTheGoalAndRestored) {
    Match m;
    m.Step();
    ASSERT_GE(W()._renderers.size(), 6u);
    // An ASSERT in here leaves only the lambda, so the test goes on to its next step after such a
    // failure.
    auto expect = [](float alpha, const char* shader) {
        for (const WallRenderer& r : W()._renderers) {
            ASSERT_GE(r.materials.size(), 3u);
            for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r.materials[i]->color.a, alpha) << "material " << i;
            EXPECT_EQ(r.materials[2]->shader, shader);
            // Fading changes the materials in the list, so a part drawing with some other material
            // would stay solid.
            for (Renderer* part : r.parts)
                EXPECT_NE(std::find(r.materials.begin(), r.materials.end(), part->sharedMaterial), r.materials.end())
                    << "every part draws with one of the player's materials";
        }
    };
    W().setWallAlpha(false);
    expect(0.4f, "Transparent/Diffuse");
    W().setWallAlpha(true);
    expect(1.0f, "Diffuse");
    // The camera switch takes the wall with it.
    CameraSwitching::share->OnToggle_BeGoalKeeper(true);
    expect(0.4f, "Transparent/Diffuse");
    CameraSwitching::share->OnToggle_BeGoalKeeper(false);
    expect(1.0f, "Diffuse");
}

TEST(Wall, StandsInEveryTurnOfALevelThatAsksForIt) {
    // Level 3 asks for the wall, level 1 does not.
    for (int level : {3, 1}) {
        Match m({{"CurrentLevel", level}, {"settingDone0001", 11111}});
        m.WaitForPlay();
        const bool wall = level == 3;
        EXPECT_EQ(W().IsWall(), wall) << "the first turn";
        const Vector3 b = m.kick()._ball->position();
        EXPECT_EQ(Shown(), wall ? Wall::PlayersFor(Wall::Heading(b)) : 0);
        // A low shot at the middle of where the wall stands (or would stand).
        float mid = 0;
        {
            // The wall is placed in both levels just to measure its middle, giving level 1 the
            // same kind of shot with nobody in the way.
            W().SetIsWall(true);
            W().setWall(b);
            for (GameObject* p : W()._bodies) mid += p->transform.position().x / static_cast<float>(W()._bodies.size());
            W().SetIsWall(wall);
            // Setting the flag to true shows the whole pool, so the wall must be placed again to
            // leave only its own players standing.
            if (wall) W().setWall(b);
        }
        // Aimed at the wall's own depth, 11 in front of the ball, so the shot passes through the
        // measured middle at a height of 0.9.
        m.KickAt(Vector3(mid, 0.9f, b.z + 11), 230);
        ASSERT_TRUE(m.StepUntil([&] { return !m.Events("finish").empty(); }, 6));
        bool hitWall = false;
        for (const Json& c : m.Events("contact")) hitWall |= c["tag"] == "Wall";
        EXPECT_EQ(hitWall, wall);
        // The first turn has its own event, so two of them mean the next turn has begun. The
        // ball's position is read again after that, because the size of the wall depends on it.
        ASSERT_TRUE(m.StepUntil([&] { return m.Events("turn").size() >= 2; }, 6)) << "the next turn";
        const Vector3 next = m.kick()._ball->position();
        EXPECT_EQ(W().IsWall(), wall);
        EXPECT_EQ(Shown(), wall ? Wall::PlayersFor(Wall::Heading(next)) : 0) << "the next turn";
    }
}
