/*
 * Plays clips on a set of bones through a state machine, then adds arm IK and can record and
 * replay the resulting poses. AnimationSystem calls Step on each active animator: it applies a
 * pending Play, advances the normalized clock, fires clip events, follows transitions, samples the
 * clip into a pose buffer, writes the bones, runs the component callbacks and IK, and records
 * last. Bones have to be added while they stand in their rest pose, since clip rotations are
 * relative to it. During playback the recorded frames replace all of these steps.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace tb {

// ---- controller ----

AnimatorState& AnimatorController::AddState(const std::string& stateName, std::shared_ptr<AnimationClip> clip,
                                            float speed) {
    AnimatorState s;
    s.name = stateName;
    s.clip = std::move(clip);
    s.speed = speed;
    states.push_back(std::move(s));
    // The first state added becomes the default unless one has been set already.
    if (defaultState.empty()) defaultState = stateName;
    return states.back();
}

// With duplicate names the first state added wins. The pointer refers into the controller's own
// list.
const AnimatorState* AnimatorController::FindState(const std::string& stateName) const {
    for (auto& s : states)
        if (s.name == stateName) return &s;
    return nullptr;
}

AnimatorState* AnimatorController::FindState(const std::string& stateName) {
    for (auto& s : states)
        if (s.name == stateName) return &s;
    return nullptr;
}

Vector3 IKChain::TipPosition() const { return bones.empty() ? Vector3(0.f) : bones.back()->TransformPoint(tip); }

// ---- bones and pose ----

int Animator::AddBone(const std::string& boneName, Transform* bone) {
    // Adding a name again swaps the transform and its rest pose but keeps the index, so indices
    // already handed out stay valid.
    if (auto it = boneIndex_.find(boneName); it != boneIndex_.end()) {
        bones_[it->second] = bone;
        rest_[it->second] = {bone->localPosition(), bone->localRotation()};
        return it->second;
    }
    const int index = static_cast<int>(bones_.size());
    bones_.push_back(bone);
    rest_.push_back({bone->localPosition(), bone->localRotation()});
    boneIndex_[boneName] = index;
    return index;
}

int Animator::BoneIndex(const std::string& boneName) const {
    auto it = boneIndex_.find(boneName);
    return it == boneIndex_.end() ? -1 : it->second;
}

Transform* Animator::Bone(const std::string& boneName) const { return Bone(BoneIndex(boneName)); }

Transform* Animator::Bone(int index) const {
    return index >= 0 && index < static_cast<int>(bones_.size()) ? bones_[static_cast<size_t>(index)] : nullptr;
}

// The rotation is an offset applied on top of the rest rotation, so identity gives the rest pose.
// While a clip is being sampled it goes to the pose buffer, otherwise straight to the transform.
// An index out of range, such as the -1 of an unknown name, is ignored.
void Animator::SetBoneRotation(int index, const Quaternion& local) {
    if (index < 0 || index >= static_cast<int>(bones_.size())) return;
    const size_t i = static_cast<size_t>(index);
    const Quaternion q = rest_[i].rot * local;
    if (gathering_) pose_[i].rot = q;
    else bones_[i]->SetLocalRotation(q);
}

// Unlike the rotation, the position replaces the rest position; a clip that wants an offset has to
// add RestPosition itself.
void Animator::SetBonePosition(int index, const Vector3& local) {
    if (index < 0 || index >= static_cast<int>(bones_.size())) return;
    const size_t i = static_cast<size_t>(index);
    if (gathering_) pose_[i].pos = local;
    else bones_[i]->SetLocalPosition(local);
}

void Animator::SetBoneRotation(const std::string& boneName, const Quaternion& local) {
    SetBoneRotation(BoneIndex(boneName), local);
}

void Animator::SetBonePosition(const std::string& boneName, const Vector3& local) {
    SetBonePosition(BoneIndex(boneName), local);
}

Vector3 Animator::RestPosition(const std::string& boneName) const {
    const int i = BoneIndex(boneName);
    return i < 0 ? Vector3(0.f) : rest_[static_cast<size_t>(i)].pos;
}

// ---- controller, states, parameters ----

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    controller_ = std::move(controller);
    Restart();
}

void Animator::OnEnable() { Restart(); }

// Everything is cleared before the controller is checked, because the state pointer may belong to
// the previous controller. Since OnEnable comes here too, disabling and enabling resets parameters
// to the controller's values and drops a Play that was still pending.
void Animator::Restart() {
    floats_.clear();
    ints_.clear();
    pending_ = false;
    state_ = nullptr;
    time_ = 0;
    if (!controller_) return;
    floats_ = controller_->floatParameters;
    ints_ = controller_->intParameters;
    state_ = controller_->FindState(controller_->defaultState);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
    if (recorderMode_ == AnimatorRecorderMode::Playback) return playbackInfo_;
    AnimatorStateInfo info;
    if (!state_) return info;
    info.name = state_->name;
    float len = state_->clip ? state_->clip->length : 0.f;
    float sp = std::fabs(state_->speed * speed);
    // The length is in played time: a 2 second clip at state speed 1 and animator speed 2 reports
    // 1 second. At speed 0 the clip's own length is returned, which avoids a division by zero.
    info.length = sp > 0 ? len / sp : len;
    // Not wrapped, so a looping clip halfway through its third pass reports 2.5.
    info.normalizedTime = time_;
    info.speed = state_->speed * speed;
    return info;
}

// Only noted here and applied at the start of the next Step, so of several calls in between the
// last one wins.
void Animator::Play(const std::string& state, int /*layer*/, float normalizedTime) {
    pending_ = true;
    pendingState_ = state;
    pendingTime_ = normalizedTime;
}

void Animator::SetFloat(const std::string& p, float v) { floats_[p] = v; }
float Animator::GetFloat(const std::string& p) const {
    auto it = floats_.find(p);
    return it == floats_.end() ? 0.f : it->second;
}
void Animator::SetInteger(const std::string& p, int v) { ints_[p] = v; }
int Animator::GetInteger(const std::string& p) const {
    auto it = ints_.find(p);
    return it == ints_.end() ? 0 : it->second;
}

// Integers are looked up first, so an integer hides a float of the same name. A parameter that is
// in neither map reads as 0.
float Animator::Param(const std::string& p) const {
    if (auto it = ints_.find(p); it != ints_.end()) return static_cast<float>(it->second);
    return GetFloat(p);
}

void Animator::SetIKPosition(AvatarIKGoal goal, const Vector3& position) { ikPos_[static_cast<int>(goal)] = position; }
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    ikWeight_[static_cast<int>(goal)] = std::clamp(weight, 0.f, 1.f);
}

void Animator::EnterState(const AnimatorState* s, float normalizedTime) {
    state_ = s;
    time_ = normalizedTime;
}

// The first transition in list order whose exit time has passed and whose conditions all hold is
// taken. One without conditions needs only its exit time.
void Animator::RunTransitions() {
    // At most a few hops a frame, so a chain of instant transitions settles without looping for ever.
    for (int hop = 0; hop < 4 && state_; ++hop) {
        const AnimatorTransition* taken = nullptr;
        for (auto& t : state_->transitions) {
            // A negative exit time means there is none to wait for. Entering a state sets the
            // clock to 0, so a transition with a positive exit time cannot be taken in the same
            // frame its state was entered by a hop.
            if (t.exitTime >= 0 && time_ < t.exitTime) continue;
            bool ok = true;
            for (auto& c : t.conditions) {
                float v = Param(c.parameter);
                switch (c.mode) {
                    case AnimatorCondition::Mode::Greater: ok = v > c.threshold; break;
                    case AnimatorCondition::Mode::Less: ok = v < c.threshold; break;
                    case AnimatorCondition::Mode::Equals: ok = v == c.threshold; break;
                    case AnimatorCondition::Mode::NotEqual: ok = v != c.threshold; break;
                }
                if (!ok) break;
            }
            if (ok) {
                taken = &t;
                break;
            }
        }
        if (!taken) return;
        const AnimatorState* next = controller_->FindState(taken->to);
        // A transition to the current state does not restart it, and an unknown target leaves the
        // state as it is.
        if (!next || next == state_) return;
        EnterState(next, 0);
    }
}

void Animator::Sample() {
    if (!state_ || !state_->clip || !state_->clip->sample) return;
    float t = time_;
    if (state_->clip->loop) {
        // Keeps the fraction, for negative times too: 2.3 samples at 0.3 and -0.25 at 0.75, so a
        // clip played backwards also loops.
        t = t - std::floor(t);
    } else {
        t = std::clamp(t, 0.f, 1.f);
    }
    state_->clip->sample(*this, t);
}

// Fires the events in the interval after from, up to and including to. Leaving out the start keeps
// an event on a frame boundary from firing in both frames. A clock that stands still or runs
// backwards fires none.
void Animator::FireEvents(float from, float to) {
    if (!state_ || !state_->clip || state_->clip->events.empty() || to <= from) return;
    for (auto& ev : state_->clip->events) {
        // Event times repeat every loop for looping clips.
        float base = state_->clip->loop ? std::floor(from) : 0.f;
        // One pass for each loop the step touches. Going from 0.9 to 1.2 with an event at 0.1
        // tries 0.1, which is already past, and then 1.1, which fires.
        for (float k = base; k <= (state_->clip->loop ? std::floor(to) : 0.f); k += 1.f) {
            float at = k + ev.time;
            if (at > from && at <= to) gameObject()->SendMessage(ev.function);
        }
    }
}

void Animator::Step(float dt) {
    // The clock, events, transitions and IK stand still during playback, and playbackTime is not
    // advanced here, so moving it is up to the caller.
    if (recorderMode_ == AnimatorRecorderMode::Playback) {
        ApplyPlayback();
        return;
    }
    if (!controller_) return;
    if (pending_) {
        pending_ = false;
        const AnimatorState* s = controller_->FindState(pendingState_);
        if (!s) {
            Debug::LogWarning("Animator.Play: state \"" + pendingState_ + "\" not found on " + gameObject()->name);
        } else {
            float nt = pendingTime_;
            // Negative infinity means no time was given: the current state carries on from where
            // it is and a different one starts at 0.
            if (std::isinf(nt) && nt < 0) nt = (s == state_) ? time_ : 0.f;
            EnterState(s, nt);
        }
    }
    if (!state_) return;
    // Advance the state's clock, then follow transitions.
    float len = state_->clip ? state_->clip->length : 0.f;
    float before = time_;
    // The clock counts clip lengths and not seconds: 0.1 seconds of a 2 second clip at speed 1
    // adds 0.05. A state without a clip or with zero length keeps its time.
    if (len > 0) time_ += dt * state_->speed * speed / len;
    FireEvents(before, time_);
    // An event handler may have destroyed the object or disabled this animator, in which case the
    // bones are left alone.
    if (!gameObject() || gameObject()->destroyed() || !isActiveAndEnabled()) return;
    RunTransitions();

    // The rest pose with the clip's offsets, written once: what did not change since the last frame stays.
    pose_.assign(rest_.begin(), rest_.end());
    gathering_ = true;
    Sample();
    gathering_ = false;
    for (size_t i = 0; i < bones_.size(); ++i) {
        bones_[i]->SetLocalPosition(pose_[i].pos);
        bones_[i]->SetLocalRotation(pose_[i].rot);
    }

    // Root motion: the clips never move the root; components that take over root motion get the callback.
    for (size_t i = 0; i < gameObject()->components().size(); ++i) {
        Component* c = gameObject()->components()[i].get();
        if (c->isActiveAndEnabled()) c->OnAnimatorMove();
    }

    // The controller is tested again because the callbacks above can replace it with null. The
    // OnAnimatorIK calls come before the solving so that components can set this frame's goals and
    // weights.
    if (controller_ && controller_->ikPass) {
        for (size_t i = 0; i < gameObject()->components().size(); ++i) {
            Component* c = gameObject()->components()[i].get();
            if (c->isActiveAndEnabled()) c->OnAnimatorIK(0);
        }
        SolveIK(leftHand, ikPos_[0], ikWeight_[0]);
        SolveIK(rightHand, ikPos_[1], ikWeight_[1]);
    }
    // Last, so that the recorded pose includes the IK.
    if (recorderMode_ == AnimatorRecorderMode::Record) Record(dt);
}

// Cyclic coordinate descent from the hand back to the shoulder: each bone turns so that the tip points at
// the goal. The goal is blended from the animated tip by the weight; a goal out of reach stretches the arm
// toward it.
void Animator::SolveIK(IKChain& chain, const Vector3& goal, float weight) {
    if (weight <= 0 || chain.bones.empty()) return;
    const Vector3 animated = chain.TipPosition();
    // At weight 0.5 the target lies halfway between the animated tip and the goal.
    const Vector3 target = animated + (goal - animated) * std::min(1.f, weight);
    float dist = glm::length(animated - target);
    if (dist < 0.005f) return;
    for (int iter = 0; iter < 20; ++iter) {
        // From the last bone back to the first, with the tip measured again for each bone because
        // the previous turn has moved it.
        for (int i = static_cast<int>(chain.bones.size()) - 1; i >= 0; --i) {
            Transform* b = chain.bones[i];
            Vector3 pivot = b->position();
            Vector3 toTip = chain.TipPosition() - pivot;
            Vector3 toGoal = target - pivot;
            float lt = glm::length(toTip), lg = glm::length(toGoal);
            // A tip or goal lying on the pivot has no direction, and dividing by its length would
            // spoil the rotation.
            if (lt < 1e-5f || lg < 1e-5f) continue;
            toTip /= lt;
            toGoal /= lg;
            // Rounding can push the dot product of two unit vectors slightly past 1, where acos
            // gives NaN.
            float c = std::clamp(glm::dot(toTip, toGoal), -1.f, 1.f);
            if (c > 0.99999f) continue;
            Vector3 axis = glm::cross(toTip, toGoal);
            // Tip and goal in exactly opposite directions give no axis to turn about, so the bone
            // is left to the others in the chain.
            if (glm::length(axis) < 1e-6f) continue;
            Quaternion turn = glm::angleAxis(std::acos(c), glm::normalize(axis));
            // The turn is in world space, so it is multiplied on the left of the world rotation.
            b->SetRotation(turn * b->rotation());
        }
        // Close enough, or out of reach and no longer getting closer.
        const float now = glm::length(chain.TipPosition() - target);
        if (now < 0.005f || dist - now < 0.0005f) break;
        dist = now;
    }
}

// ---- recorder ----

void Animator::StartRecording(int frameCount) {
    if (recorderMode_ == AnimatorRecorderMode::Playback) StopPlayback();
    recording_.clear();
    recordLimit_ = std::max(0, frameCount);
    recordClock_ = 0;
    recorderStart_ = 0;
    recorderStop_ = -1;
    recorderMode_ = AnimatorRecorderMode::Record;
}

void Animator::StopRecording() {
    if (recorderMode_ != AnimatorRecorderMode::Record) return;
    recorderMode_ = AnimatorRecorderMode::Offline;
    recorderStop_ = recording_.empty() ? 0.f : recording_.back().time;
}

void Animator::Record(float dt) {
    if (recordLimit_ > 0 && static_cast<int>(recording_.size()) >= recordLimit_) recording_.erase(recording_.begin());
    RecordedFrame f;
    f.time = recordClock_;
    AnimatorStateInfo info = GetCurrentAnimatorStateInfo(0);
    f.state = info.name;
    f.normalizedTime = info.normalizedTime;
    f.length = info.length;
    f.pose.reserve(bones_.size());
    for (Transform* b : bones_) f.pose.emplace_back(b->localPosition(), b->localRotation());
    recording_.push_back(std::move(f));
    // Advanced after the frame is stored, so the first frame has time 0 and the stop time is that
    // of the newest frame, not its end.
    recordClock_ += dt;
    recorderStop_ = recording_.back().time;
}

void Animator::StartPlayback() {
    if (recorderMode_ == AnimatorRecorderMode::Record) StopRecording();
    if (recording_.empty()) {
        Debug::LogWarning("Animator: no recording to play back on " + gameObject()->name);
        return;
    }
    recorderMode_ = AnimatorRecorderMode::Playback;
    playbackTime = recorderStart_;
    ApplyPlayback();
}

// The recording is kept and can be played again. The state and its clock were not touched by
// playback, so the next Step resumes from where they stood.
void Animator::StopPlayback() {
    if (recorderMode_ == AnimatorRecorderMode::Playback) recorderMode_ = AnimatorRecorderMode::Offline;
}

void Animator::ApplyPlayback() {
    if (recording_.empty()) return;
    // The last recorded frame at or before the playback time.
    auto it = std::upper_bound(recording_.begin(), recording_.end(), playbackTime,
                               [](float t, const RecordedFrame& f) { return t < f.time; });
    const RecordedFrame& f = it == recording_.begin() ? recording_.front() : *(it - 1);
    // Poses are matched by bone index, so bones added after the recording are left as they are.
    for (size_t i = 0; i < bones_.size() && i < f.pose.size(); ++i) {
        bones_[i]->SetLocalPosition(f.pose[i].first);
        bones_[i]->SetLocalRotation(f.pose[i].second);
    }
    playbackInfo_.name = f.state;
    playbackInfo_.normalizedTime = f.normalizedTime;
    playbackInfo_.length = f.length;
    playbackInfo_.speed = 0;
}

// ---- system ----

namespace {
AnimationSystem* g_animation = nullptr;
std::vector<Animator*>& LiveAnimators() {
    static std::vector<Animator*> live;
    return live;
}
}  // namespace

Animator::Animator() { LiveAnimators().push_back(this); }
Animator::~Animator() {
    auto& v = LiveAnimators();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
const std::vector<Animator*>& Animator::Live() { return LiveAnimators(); }

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
    engine_.AddSystem(this);
    g_animation = this;
}

AnimationSystem::~AnimationSystem() {
    engine_.RemoveSystem(this);
    // A newer system may have taken over as the current one, and destroying an older one must not
    // clear it.
    if (g_animation == this) g_animation = nullptr;
}

AnimationSystem* AnimationSystem::Current() { return g_animation; }

void AnimationSystem::Animate() {
    const float dt = Time::deltaTime;
    // A copy: a step may create or destroy animators.
    const std::vector<Animator*> live = Animator::Live();
    // An animator created during one of these steps is not in the copy, so it is first stepped on
    // the next call.
    for (Animator* a : live)
        if (a->gameObject() && a->isActiveAndEnabled() && !a->gameObject()->destroyed()) a->Step(dt);
}

}  // namespace tb
