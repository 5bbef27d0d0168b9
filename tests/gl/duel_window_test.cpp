// The duel's keeper half in a real window (under xvfb-run): the view from behind the goal during the
// computer's shot shows the pitch, the flying ball and the keeper, and a ">" held down with the real mouse
// (through the X server) walks the keeper to the right of the screen for as long as it is held.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Pixels.h"
#include "WindowHarness.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/RunAfter.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "match/shot/Kick.h"
#include "platform/input/Input.h"
#include "platform/render/Ui.h"

namespace tb {
namespace {

using test::At;
using test::Grass;
using test::Mouse;
using test::Rgb;

bool Greyish(Rgb c) { return std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12; }

class DuelWindow : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        WindowOptions o = test::WindowGame("DuelScene");
        o.soundDir = TOPBINS_SOUNDS_DIR;
        ASSERT_NO_FATAL_FAILURE(Open(o));
    }
    SimpleMatchLogic* Logic() { return w.host().engine.FindObjectOfType<SimpleMatchLogic>(); }
    // The player's shot is over: the turn where the player keeps goal (the headless tests play the way there),
    // without the computer's shot that comes two seconds later.
    void ToTheComputersTurn() {
        Frames(2);
        Logic()->_count = 1;
        Logic()->NextTurn();
        RunAfter::removeTasks(Logic()->gameObject());
        ASSERT_FALSE(GoalKeeperHorizontalFly::share->IsAIControl());
        Frames(3);
    }
    Camera* Back() { return CameraManager::share->_cameraBack->GetComponent<Camera>(); }
};

TEST_F(DuelWindow, TheComputersShotIsSeenFromBehindTheGoal) {
    ToTheComputersTurn();
    // The computer shoots; a few frames later the ball is on its way.
    Logic()->DoShootAI();
    w.Step();
    ASSERT_EQ(Count("\"event\":\"shoot\""), 1u);
    Frames(12);
    Picture p = Shot("duel_computer_shot.png");
    const int W = p.width, H = p.height;
    ASSERT_EQ(W, 540);

    // Above the keeper's buttons and below the stands, the picture is pitch, not the grey of a stand.
    int grass = 0, grey = 0, total = 0;
    for (int y = H / 5; y < H / 2; y += 3)
        for (int x = 0; x < W; x += 3, ++total) {
            const Rgb c = At(p, x, y);
            grass += Grass(c);
            grey += Greyish(c) && c.r < 150;
        }
    EXPECT_GT(grass, total * 70 / 100) << grass << " of " << total;
    EXPECT_LT(grey, total * 5 / 100) << grey << " of " << total;

    // The ball in flight and the keeper's head are drawn where the camera puts them.
    Camera* cam = Back();
    auto notGrassNear = [&](const Vector3& world) {
        const Vector3 s = cam->WorldToScreenPoint(world);
        EXPECT_GT(s.z, 0);
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) n += !Grass(At(p, static_cast<int>(s.x) + dx, static_cast<int>(s.y) + dy));
        return n;
    };
    const Vector3 ball = Kick::share->_ball->position();
    EXPECT_GT(ball.z, -18.f) << "the ball has left its spot";
    EXPECT_GT(notGrassNear(ball), 5) << "no ball where it flies";
    GameObject* head = GoalKeeper::share->gameObject()->FindChild("HeadMesh");
    ASSERT_NE(head, nullptr);
    EXPECT_GT(notGrassNear(head->transform.position()), 15) << "no keeper";
}

TEST_F(DuelWindow, HeldRightButtonWalksTheKeeper) {
    Mouse mouse(w, 10);
    ASSERT_TRUE(mouse.ok());
    ToTheComputersTurn();
    Button* right = FindButton("MoveGKToRight");
    ASSERT_NE(right, nullptr);
    GameObject* head = GoalKeeper::share->gameObject()->FindChild("HeadMesh");
    auto headX = [&] { return Back()->WorldToScreenPoint(head->transform.position()).x; };
    mouse.MoveTo(test::ScreenOfCanvas(right->rect.x, right->rect.y));
    Picture before = Shot("duel_keeper_before.png");
    const float x0 = headX();
    const Vector3 h0 = Back()->WorldToScreenPoint(head->transform.position());

    mouse.Press();
    EXPECT_TRUE(right->held) << "the press did not reach the button";
    for (int i = 0; i < 50; ++i) mouse.Settle();
    const float x1 = headX();
    EXPECT_GT(x1 - x0, 25.f) << "the keeper did not walk while > was held";
    for (int i = 0; i < 20; ++i) mouse.Settle();
    EXPECT_GT(headX() - x1, 5.f) << "the keeper stopped while > was still held";
    Picture after = Shot("duel_keeper_after.png");
    mouse.Release();
    EXPECT_FALSE(right->held);
    // The picture shows it: the head has left the place where it stood, and is drawn where it is now.
    const Vector3 h1 = Back()->WorldToScreenPoint(head->transform.position());
    EXPECT_FALSE(Grass(At(before, static_cast<int>(h0.x), static_cast<int>(h0.y))));
    EXPECT_FALSE(Grass(At(after, static_cast<int>(h1.x), static_cast<int>(h1.y))));
    EXPECT_TRUE(Grass(At(after, static_cast<int>(h0.x), static_cast<int>(h0.y))))
        << "the keeper is still where it stood";
    // Released: it stands.
    for (int i = 0; i < 20; ++i) mouse.Settle();
    const float x2 = headX();
    for (int i = 0; i < 20; ++i) mouse.Settle();
    EXPECT_NEAR(headX(), x2, 1.f);
    EXPECT_EQ(Count("\"event\":\"shoot\""), 0u) << "the presses kicked the ball";
}

}  // namespace
}  // namespace tb
