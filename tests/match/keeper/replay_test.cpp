// The replay of the last shot in the real match scene, headless: the ball and the keeper are played back in
// step, a replay ends as the shot itself ended, no shot can be taken while a replay is pending or running,
// and the turn the replay interrupted is handed back.
#include <gtest/gtest.h>

#include "match/keeper/KeeperHarness.h"
#include "match/level/GameManager.h"
#include "match/setpiece/SlowMotion.h"
#include "platform/input/Input.h"
#include "platform/render/Render.h"

namespace tb {
namespace {

using test::KeeperMatch;

// Inside the goal as the judge counts a goal: past the line, before the net, between the posts, under the bar.
bool InGoal(const Vector3& p) { return p.z >= 0 && p.z <= 2 && std::fabs(p.x) < 3.66f && p.y > 0 && p.y < 2.44f; }

// A turn after the first: the ball recorder has the near limit of a turn, the keeper's animation has restarted.
void FreshTurn(KeeperMatch& m) {
    m.UntilReady();
    Kick::share->reset(Kick::share->_ballPostitionX, Kick::share->_ballPostitionZ);
    m.Step(3);
}

// Plays the replay through to the hand-back; whether the ball went in meanwhile.
bool ReplayGoes(KeeperMatch& m) {
    bool goal = false;
    for (int i = 0; i < 20 * 60 && ShotReplay::Busy(); ++i) {
        m.Step();
        goal = goal || InGoal(Kick::share->_ball->position());
    }
    EXPECT_FALSE(ShotReplay::Busy()) << "the replay never handed the turn back";
    return goal;
}

// A real swipe through the pointer, as a finger makes it: from below the ball up to the aim point.
void Swipe(KeeperMatch& m, const Vector3& aim) {
    Vector3 s = Camera::main()->WorldToScreenPoint(aim);
    const Vector2 end(std::round(s.x), std::round(s.y));
    Input::PointerDownEvent(Vector2(end.x, end.y - 250));
    m.Step();
    Input::PointerMoveEvent(Vector2(end.x, end.y - 120));
    m.Step();
    Input::PointerMoveEvent(end);
    m.Step();
    Input::PointerUpEvent(end);
    m.Step();
}

TEST(ShotReplay, BallAndKeeperPlayBackInStep) {
    KeeperMatch m;
    FreshTurn(m);
    // A corner the keeper walks and dives to, and touches.
    m.Launch(m.VelocityTo(-2.6f, 1.2f));
    struct Frame {
        Vector3 ball, keeper, leftGlove, rightGlove, head;
    };
    GameObject* keeper = GoalKeeper::share->gameObject();
    Transform& lg = keeper->FindChild("LeftGlove")->transform;
    Transform& rg = keeper->FindChild("RightGlove")->transform;
    Transform& head = keeper->FindChild("HeadMesh")->transform;
    auto now = [&] {
        return Frame{Kick::share->_ball->position(), keeper->transform.position(), lg.position(), rg.position(),
                     head.position()};
    };
    std::vector<Frame> shot;
    for (int i = 0; i < 90; ++i) {
        m.Step();
        shot.push_back(now());
    }
    m.PlayOut();
    m.StepSeconds(2.f);  // the automatic next turn ends the recording
    ASSERT_GE(ShootRecord::share->ballRecordPosRot.size(), shot.size())
        << "the ball is recorded to the end of the turn";
    ASSERT_TRUE(ShotReplay::share->ReplayLastShot());
    std::vector<Frame> again;
    int parryFresh = 0, ballFlying = 0;
    bool wasFlying = false;
    for (int i = 0; i < 200; ++i) {
        m.Step();
        again.push_back(now());
        // The keeper is switched off during the replay; the body's parry still gets the ball's velocity of
        // this frame's physics steps (the ball flew into them and out of them).
        const bool flying = Kick::share->_ball->velocity().z > 5;
        if (GoalKeeperRecord::share->shouldReplay && wasFlying && flying) {
            ++ballFlying;
            parryFresh += GoalKeeper::share->BallVelocityBeforeStep().z > 5;
        }
        wasFlying = flying;
    }
    EXPECT_FALSE(GoalKeeper::share->enabled() && GoalKeeperRecord::share->shouldReplay);
    EXPECT_GT(ballFlying, 20);
    EXPECT_EQ(parryFresh, ballFlying);
    // From the first replayed frame of the ball on, frame by frame, ball and keeper as they were.
    size_t j = 0;
    while (j < again.size() && glm::length(again[j].ball - shot[0].ball) > 1e-4f) ++j;
    ASSERT_LT(j + shot.size(), again.size());
    int keeperMoved = 0;
    for (size_t i = 0; i < shot.size(); ++i) {
        EXPECT_LT(glm::length(again[j + i].ball - shot[i].ball), 1e-3f) << i;
        EXPECT_LT(glm::length(again[j + i].keeper - shot[i].keeper), 1e-3f) << i;
        EXPECT_LT(glm::length(again[j + i].leftGlove - shot[i].leftGlove), 1e-3f) << i;
        EXPECT_LT(glm::length(again[j + i].rightGlove - shot[i].rightGlove), 1e-3f) << i;
        EXPECT_LT(glm::length(again[j + i].head - shot[i].head), 1e-3f) << i;
        if (i > 0) keeperMoved += glm::length(shot[i].rightGlove - shot[i - 1].rightGlove) > 1e-3f;
    }
    EXPECT_GT(keeperMoved, 20) << "the keeper must move during the shot for this to tell anything";
}

TEST(ShotReplay, EndsAsTheShotEnded) {
    struct Case {
        float x, y;  // where the shot crosses the goal line unless something stops it
        bool slowMotion;
    };
    // Goals past the keeper, saves with the glove and the body (what he touches he keeps), a shot wide, one
    // over the bar; at normal speed and in slow motion (the keeper then records many short frames).
    const Case cases[] = {{-3.3f, 1.2f, false}, {3.3f, 2.2f, false}, {-0.8f, 0.5f, false}, {-2.0f, 0.5f, false},
                          {-0.3f, 1.9f, false}, {1.4f, 0.5f, false}, {-3.3f, 2.2f, false}, {5.5f, 1.0f, false},
                          {0.f, 3.4f, false},   {-3.3f, 1.2f, true}, {0.8f, 1.2f, true},   {2.0f, 0.5f, true},
                          {-1.4f, 1.2f, true},  {3.3f, 2.2f, true},  {3.3f, 0.3f, true}};
    int goals = 0, saves = 0;
    for (const Case& c : cases) {
        KeeperMatch m;
        FreshTurn(m);
        if (c.slowMotion) SlowMotion::share->_mode = "Always";
        bool touched = false;
        Kick::EventOnCollisionEnter.Add(&touched, "test",
                                        [&touched](const Collision& col) { touched |= col.tag == "Player"; });
        m.Launch(m.VelocityTo(c.x, c.y));
        const bool goal = m.PlayOut(c.slowMotion ? 12 : 6);
        Kick::EventOnCollisionEnter.Remove(&touched, "test");
        ASSERT_TRUE(m.finished) << c.x << "," << c.y;
        goals += goal;
        saves += !goal && touched;
        m.StepSeconds(2.f);
        const size_t finishes = m.Events("finish").size();
        ASSERT_TRUE(ShotReplay::share->ReplayLastShot());
        EXPECT_EQ(ReplayGoes(m), goal) << "shot to " << c.x << "," << c.y << (c.slowMotion ? " in slow motion" : "")
                                       << (goal ? ": a goal" : ": no goal");
        // The replay is not judged again: nothing counted twice.
        EXPECT_EQ(m.Events("finish").size(), finishes);
    }
    EXPECT_GE(goals, 5);
    EXPECT_GE(saves, 5);
}

TEST(ShotReplay, NoShotWhileAReplayIsPendingOrRunningAndTheTurnComesBack) {
    KeeperMatch m;
    FreshTurn(m);
    m.Launch(m.VelocityTo(3.0f, 1.5f));
    ASSERT_TRUE(m.PlayOut());
    m.StepSeconds(2.f);
    const Vector3 spot = Kick::share->_ball->position();
    const size_t recorded = ShootRecord::share->ballRecordPosRot.size();
    ASSERT_TRUE(ShotReplay::share->ReplayLastShot());
    EXPECT_TRUE(ShotReplay::Busy());
    const size_t shots = m.Events("shoot").size();
    // In the second before the replay starts, and while it runs.
    m.StepSeconds(0.3f);
    Swipe(m, Vector3(-2, 1, 0));
    EXPECT_EQ(m.Events("shoot").size(), shots) << "a swipe before the replay launched the ball";
    EXPECT_FALSE(Kick::share->_isShoot);
    m.StepSeconds(0.9f);
    ASSERT_TRUE(ShootRecord::share->shouldReplay);
    Swipe(m, Vector3(-2, 1, 0));
    EXPECT_EQ(m.Events("shoot").size(), shots) << "a swipe during the replay launched the ball";
    EXPECT_EQ(ShootRecord::share->ballRecordPosRot.size(), recorded) << "the recording was overwritten";
    EXPECT_FALSE(ShootRecord::share->shouldCapture);
    // The replay ends and the player has a live turn on the spot where the replayed shot began.
    ASSERT_TRUE(ReplayGoes(m));
    EXPECT_TRUE(Kick::share->_isShooting);
    EXPECT_FALSE(Kick::share->_isShoot);
    EXPECT_TRUE(GoalKeeper::share->enabled());
    const size_t turns = m.Events("turn").size();
    m.Step(3);
    Swipe(m, Vector3(-2, 1, 0));
    ASSERT_EQ(m.Events("shoot").size(), shots + 1) << "no shot after the replay";
    m.PlayOut(8);
    EXPECT_TRUE(m.finished) << "the shot after the replay never ended";
    m.StepSeconds(2.f);
    EXPECT_EQ(m.Events("turn").size(), turns + 1) << "no next turn after the shot";
    (void)spot;
}

TEST(ShotReplay, HandsBackTheTurnItInterrupted) {
    // Asked for in the wait after a goal: the hand-back is the next turn, on the next spot, as the
    // automatic next turn would have made it. Asked for at the start of a turn: the same spot again.
    for (bool afterShot : {true, false}) {
        KeeperMatch m;
        FreshTurn(m);
        auto* gm = Engine::Current().FindObjectOfType<GameManager>();
        const Vector3 first = Kick::share->_ball->position();
        m.Launch(m.VelocityTo(3.2f, 1.2f));
        ASSERT_TRUE(m.PlayOut());
        const int achieved = gm->TargetAchieved;
        if (!afterShot) m.StepSeconds(2.f);
        const Vector3 spot = Kick::share->_ball->position();
        m.Step(10);
        ASSERT_TRUE(ShotReplay::share->ReplayLastShot()) << afterShot;
        EXPECT_NEAR(Kick::share->_ball->position().z, first.z, 1e-3) << "the replay starts on the shot's spot";
        m.StepSeconds(1.f);  // the automatic next turn would have run meanwhile
        ASSERT_TRUE(ShotReplay::Busy()) << afterShot;
        ReplayGoes(m);
        EXPECT_EQ(gm->TargetAchieved, achieved);
        const Vector3 now = Kick::share->_ball->position();
        if (afterShot) {
            EXPECT_GT(glm::length(Vector2(now.x, now.z) - Vector2(first.x, first.z)), 1.f) << "not the next spot";
        } else {
            EXPECT_NEAR(now.x, spot.x, 1e-3);
            EXPECT_NEAR(now.z, spot.z, 1e-3);
        }
        EXPECT_TRUE(Kick::share->_isShooting);
    }
    // Not while a shot is in flight: it would replay half of itself.
    KeeperMatch m;
    FreshTurn(m);
    m.Launch(m.VelocityTo(3.2f, 1.2f));
    m.PlayOut();
    m.StepSeconds(2.f);
    m.Launch(m.VelocityTo(-3.2f, 1.2f));
    m.Step(5);
    EXPECT_FALSE(ShotReplay::share->ReplayLastShot());
    EXPECT_FALSE(ShotReplay::Busy());
    EXPECT_TRUE(m.PlayOut());
}

}  // namespace
}  // namespace tb
