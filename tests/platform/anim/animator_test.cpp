// The animation-controller layer: states, parameters, transitions, controller swap, IK pass, root-motion
// callback and the recorder, in a small scene run by the engine's frame.
#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"

namespace tb {
namespace {

struct Counter : Component {
    int moves = 0, iks = 0;
    Animator* a = nullptr;
    bool reach = false;
    Vector3 goal{0.f};
    void OnAnimatorMove() override { ++moves; }
    void OnAnimatorIK(int) override {
        ++iks;
        if (!reach) return;
        a->SetIKPosition(AvatarIKGoal::LeftHand, goal);
        a->SetIKPositionWeight(AvatarIKGoal::LeftHand, 5.f);  // counts as 1
    }
};

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = engine.CreateObject("Rig");
        anim = root->AddComponent<Animator>();
        counter = root->AddComponent<Counter>();
        counter->a = anim;
        // A two-bone arm hanging down from (0, 2, 0), each bone 0.5 long, tip 0.5 below the second.
        GameObject* upper = engine.CreateObject("Upper", root);
        upper->transform.SetLocalPosition(Vector3(0, 2, 0));
        GameObject* lower = engine.CreateObject("Lower", upper);
        lower->transform.SetLocalPosition(Vector3(0, -0.5f, 0));
        anim->AddBone("Upper", &upper->transform);
        anim->AddBone("Lower", &lower->transform);
        anim->leftHand = IKChain{{&upper->transform, &lower->transform}, Vector3(0, -0.5f, 0)};

        auto idle = std::make_shared<AnimationClip>();
        idle->length = 2.f;
        idle->loop = true;
        auto dive = std::make_shared<AnimationClip>();
        dive->length = 0.5f;
        dive->sample = [](Animator& a, float t) { a.SetBonePosition("Upper", Vector3(t, 2, 0)); };
        controller = std::make_shared<AnimatorController>();
        controller->AddState("idle", idle);
        controller->AddState("walk", idle, 2.f);
        controller->AddState("dive", dive);
        controller->AddState("down", idle);
        controller->intParameters = {{"move", 0}};
        controller->floatParameters = {{"height", 0.25f}};
        controller->FindState("idle")->transitions = {{"walk", {{AnimatorCondition::Mode::Equals, "move", 1}}}};
        controller->FindState("walk")->transitions = {{"idle", {{AnimatorCondition::Mode::Equals, "move", 0}}}};
        controller->FindState("dive")->transitions = {{"down", {}, 1.f}};
        anim->SetController(controller);
        engine.WakePending();
    }
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) engine.Frame(dt);
    }

    Engine engine;
    AnimationSystem system{engine};
    GameObject* root = nullptr;
    Animator* anim = nullptr;
    Counter* counter = nullptr;
    std::shared_ptr<AnimatorController> controller;
};

TEST_F(AnimatorTest, StatesAdvanceInNormalisedTimeAndFollowTransitions) {
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "idle");
    Frames(5);  // 0.5 s of a 2 s clip
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-4);
    EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo(0).length, 2.f);

    anim->SetInteger("move", 1);
    Frames(1);
    auto walk = anim->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(walk.name, "walk");
    EXPECT_FLOAT_EQ(walk.length, 1.f);  // the state's speed 2 halves it
    anim->SetInteger("move", 0);
    Frames(1);
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "idle");
    EXPECT_FLOAT_EQ(anim->GetFloat("height"), 0.25f);
}

TEST_F(AnimatorTest, PlayTakesEffectAtTheNextUpdateFromTheGivenTimeAndExitTimeLeaves) {
    anim->Play("dive", 0, 0.4f);
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "idle");  // not before the animation update
    Frames(1, 0.05f);                                              // +0.1 of the 0.5 s clip
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "dive");
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4);
    EXPECT_NEAR(root->FindChild("Upper")->transform.localPosition().x, 0.5f, 1e-4);  // the clip posed the bone
    Frames(3, 0.1f);                                                                 // past the end
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "down");
    EXPECT_EQ(root->FindChild("Upper")->transform.localPosition(), Vector3(0, 2, 0));  // a clip posing nothing: rest
    // Beyond 1: the end pose at once, then the exit.
    anim->Play("dive", 0, 1.5f);
    Frames(1, 0.01f);
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "down");
}

TEST_F(AnimatorTest, SwapAndReEnableRestartFromTheDefaultState) {
    anim->SetInteger("move", 1);
    Frames(2);
    ASSERT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "walk");
    anim->SetEnabled(false);
    Frames(3);
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "walk");  // a disabled animator stands still
    anim->SetEnabled(true);
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "idle");
    EXPECT_EQ(anim->GetInteger("move"), 0);

    auto other = std::make_shared<AnimatorController>(*controller);
    other->defaultState = "down";
    anim->Play("dive");
    anim->SetController(other);
    Frames(1);
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "down");  // the pending play went with the old one
    EXPECT_EQ(anim->runtimeAnimatorController(), other);
}

// A pose held from frame to frame does not move the bones again: what hangs from them keeps its placement.
TEST_F(AnimatorTest, AHeldPoseLeavesTheBonesUnmoved) {
    auto hold = std::make_shared<AnimationClip>();
    hold->length = 1.f;
    hold->loop = true;
    hold->sample = [](Animator& a, float) { a.SetBonePosition("Upper", Vector3(0.3f, 2, 0)); };
    controller->AddState("hold", hold);
    anim->Play("hold");
    Frames(2);
    Transform& lower = root->FindChild("Lower")->transform;
    EXPECT_NEAR(lower.position().x, 0.3f, 1e-6);
    const auto kept = lower.version();
    Frames(3);
    EXPECT_EQ(lower.version(), kept);
    anim->Play("idle");
    Frames(1);
    EXPECT_NE(lower.version(), kept);
    EXPECT_NEAR(lower.position().x, 0.f, 1e-6);
}

TEST_F(AnimatorTest, IkPassPullsTheHandToItsGoalAndRootMotionIsCalledBack) {
    Frames(1);
    EXPECT_EQ(counter->moves, 1);
    EXPECT_EQ(counter->iks, 1);
    const Vector3 rest = anim->leftHand.TipPosition();
    EXPECT_NEAR(glm::length(rest - Vector3(0, 1, 0)), 0, 1e-4);

    counter->reach = true;
    counter->goal = Vector3(0.7f, 1.6f, 0.3f);  // within the arm's reach of 1.0
    Frames(1);
    EXPECT_LT(glm::length(anim->leftHand.TipPosition() - counter->goal), 0.01f);
    EXPECT_FLOAT_EQ(anim->GetIKPositionWeight(AvatarIKGoal::LeftHand), 1.f);

    counter->goal = Vector3(3, 2, 0);  // out of reach: the arm points at it, fully stretched
    Frames(1);
    const Vector3 tip = anim->leftHand.TipPosition();
    EXPECT_NEAR(glm::length(tip - Vector3(0, 2, 0)), 1.f, 1e-3);
    EXPECT_GT(tip.x, 0.99f);

    controller->ikPass = false;
    Frames(1);
    EXPECT_EQ(counter->iks, 3);
    EXPECT_NEAR(glm::length(anim->leftHand.TipPosition() - rest), 0, 1e-4);  // the pose as animated
}

TEST_F(AnimatorTest, RecorderKeepsStartAndStopTimesAndPlaysThePoseBack) {
    anim->Play("dive", 0, 0);
    anim->StartRecording(0);
    EXPECT_FLOAT_EQ(anim->recorderStartTime(), 0.f);
    Frames(4, 0.1f);  // the bone moves 0.2 a frame
    anim->StopRecording();
    EXPECT_EQ(anim->recordedFrames(), 4u);
    EXPECT_NEAR(anim->recorderStopTime(), 0.3f, 1e-5);

    anim->StartPlayback();
    anim->playbackTime = 0.1f;
    Frames(1);
    Transform& upper = root->FindChild("Upper")->transform;
    EXPECT_NEAR(upper.localPosition().x, 0.4f, 1e-4);  // the second recorded frame
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "dive");
    anim->playbackTime = 5.f;
    Frames(1);
    EXPECT_NEAR(upper.localPosition().x, 0.8f, 1e-4);  // held at the last one
    anim->StopPlayback();
    EXPECT_EQ(anim->recorderMode(), AnimatorRecorderMode::Offline);
}

}  // namespace
}  // namespace tb
