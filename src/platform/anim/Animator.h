#pragma once
// Animation controllers: clips that pose a rig's bones, states on layer 0 with durations and normalised time,
// float and integer parameters with transitions on them, the IK pass for hand position goals, the root-motion
// callback, and the controller's own recorder with playback. The AnimationSystem runs every enabled Animator
// in the engine's animation slot of the frame.
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

namespace tb {

class Animator;

// A clip writes the pose of the animator's bones for a normalised time (0 start, 1 end; looping clips get the
// fraction of the current loop, others are held at 1 past their end).
struct AnimationClip {
    std::string name;
    float length = 1.f;  // seconds at speed 1
    bool loop = false;
    std::function<void(Animator&, float normalizedTime)> sample;
    // Animation events: at a normalised time of the clip, the named method is sent to the animator's object.
    struct ClipEvent {
        float time = 0;
        std::string function;
    };
    std::vector<ClipEvent> events;
};

struct AnimatorCondition {
    enum class Mode { Greater, Less, Equals, NotEqual } mode = Mode::Equals;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorTransition {
    std::string to;
    std::vector<AnimatorCondition> conditions;  // all must hold
    float exitTime = -1;                        // >= 0: only once the state's normalised time has reached it
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> clip;
    float speed = 1.f;
    std::vector<AnimatorTransition> transitions;
};

// The asset: layer 0's states and the parameters with their defaults.
class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorState> states;
    std::string defaultState;
    std::map<std::string, float> floatParameters;
    std::map<std::string, int> intParameters;
    bool ikPass = true;  // layer 0 runs the inverse-kinematics pass

    // Adds a state; the reference is only good until the next AddState (find states by name afterwards).
    AnimatorState& AddState(const std::string& stateName, std::shared_ptr<AnimationClip> clip, float speed = 1.f);
    const AnimatorState* FindState(const std::string& stateName) const;
    AnimatorState* FindState(const std::string& stateName);
};

struct AnimatorStateInfo {
    std::string name;
    float length = 0;          // seconds the state takes at its speed
    float normalizedTime = 0;  // 0 at the start, 1 at the end, beyond 1 once past the end (or after loops)
    float speed = 1;
    bool IsName(const std::string& n) const { return name == n; }
};

enum class AvatarIKGoal { LeftHand = 0, RightHand = 1 };

// The bones from shoulder to hand that the IK pass turns to bring the hand's tip to its goal; `tip` is the
// hand's end point in the last bone's own frame.
struct IKChain {
    std::vector<Transform*> bones;
    Vector3 tip{0.f};
    Vector3 TipPosition() const;
};

enum class AnimatorRecorderMode { Offline, Record, Playback };

class Animator : public Component {
public:
    Animator();
    ~Animator() override;
    // Every animator alive, in creation order: the animation system steps these.
    static const std::vector<Animator*>& Live();
    // The bones the clips pose; their rest pose is taken when they are added. A bone's index is its place in
    // the order of adding: a rig resolves names to indices once when it is built, and clips pose by index, so
    // the animation loop never looks a name up.
    int AddBone(const std::string& boneName, Transform* bone);
    int BoneIndex(const std::string& boneName) const;  // -1 when there is no such bone
    Transform* Bone(const std::string& boneName) const;
    Transform* Bone(int index) const;
    size_t boneCount() const { return bones_.size(); }
    // Pose helpers for clips: rest pose plus an offset. Out-of-range indices are ignored.
    void SetBoneRotation(int index, const Quaternion& local);
    void SetBonePosition(int index, const Vector3& local);
    void SetBoneRotation(const std::string& boneName, const Quaternion& local);
    void SetBonePosition(const std::string& boneName, const Vector3& local);
    Vector3 RestPosition(const std::string& boneName) const;

    IKChain leftHand, rightHand;

    // The controller; swapping it restarts from the new controller's default state and parameters.
    const std::shared_ptr<AnimatorController>& runtimeAnimatorController() const { return controller_; }
    void SetController(std::shared_ptr<AnimatorController> controller);

    // Layer 0 only; other layers read as layer 0.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // Plays `state` from `normalizedTime` at the next animation update (negative infinity: from where it is,
    // or from 0 when it is another state).
    void Play(const std::string& state, int layer = 0, float normalizedTime = -std::numeric_limits<float>::infinity());

    void SetFloat(const std::string& p, float v);
    float GetFloat(const std::string& p) const;
    void SetInteger(const std::string& p, int v);
    int GetInteger(const std::string& p) const;

    // IK goals, set by OnAnimatorIK handlers; weights 0..1 (larger values count as 1).
    void SetIKPosition(AvatarIKGoal goal, const Vector3& position);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    Vector3 GetIKPosition(AvatarIKGoal goal) const { return ikPos_[static_cast<int>(goal)]; }
    float GetIKPositionWeight(AvatarIKGoal goal) const { return ikWeight_[static_cast<int>(goal)]; }

    float speed = 1.f;

    // Recorder: records the animator's state and pose every update while recording; playback poses the rig
    // from the recording at `playbackTime` instead of running the controller.
    void StartRecording(int frameCount);  // 0: no frame limit
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    float recorderStartTime() const { return recorderStart_; }
    float recorderStopTime() const { return recorderStop_; }
    float playbackTime = 0;
    AnimatorRecorderMode recorderMode() const { return recorderMode_; }
    size_t recordedFrames() const { return recording_.size(); }

    // One animation update of `dt` seconds: state machine, pose, root motion, IK pass. The AnimationSystem
    // calls it once a frame.
    void Step(float dt);

    void OnEnable() override;

private:
    struct Rest {
        Vector3 pos;
        Quaternion rot;
    };
    struct RecordedFrame {
        float time;
        std::string state;
        float normalizedTime;
        float length;
        std::vector<std::pair<Vector3, Quaternion>> pose;  // in bones_ order
    };
    void Restart();
    void EnterState(const AnimatorState* s, float normalizedTime);
    void RunTransitions();
    void Sample();
    void FireEvents(float from, float to);
    void SolveIK(IKChain& chain, const Vector3& goal, float weight);
    float Param(const std::string& p) const;
    void Record(float dt);
    void ApplyPlayback();

    std::shared_ptr<AnimatorController> controller_;
    const AnimatorState* state_ = nullptr;
    float time_ = 0;  // normalised time of the current state
    bool pending_ = false;
    std::string pendingState_;
    float pendingTime_ = 0;
    std::map<std::string, float> floats_;
    std::map<std::string, int> ints_;
    std::vector<Transform*> bones_;
    std::vector<Rest> rest_;
    // While a clip samples, the pose is gathered here and then written to the bones once, so that a bone
    // posed as in the last frame is not moved at all (nor is anything that hangs from it).
    std::vector<Rest> pose_;
    bool gathering_ = false;
    std::map<std::string, int> boneIndex_;  // names, for building and lookups outside the loop
    Vector3 ikPos_[2]{Vector3(0.f), Vector3(0.f)};
    float ikWeight_[2]{0, 0};

    AnimatorRecorderMode recorderMode_ = AnimatorRecorderMode::Offline;
    std::vector<RecordedFrame> recording_;
    int recordLimit_ = 0;
    float recordClock_ = 0;
    float recorderStart_ = -1;
    float recorderStop_ = -1;
    AnimatorStateInfo playbackInfo_;
};

class AnimationSystem : public EngineSystem {
public:
    explicit AnimationSystem(Engine& engine);
    ~AnimationSystem() override;
    static AnimationSystem* Current();
    void Animate() override;

private:
    Engine& engine_;
};

}  // namespace tb
