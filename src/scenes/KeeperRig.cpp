#include "scenes/KeeperRig.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "match/keeper/DiveStrength.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperBodyPart.h"
#include "match/keeper/GoalKeeperClone.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/keeper/GoalKeeperRecord.h"
#include "match/keeper/GoalKeeperRootMotion.h"
#include "match/keeper/ShootRecord.h"
#include "match/keeper/ShotReplay.h"
#include "platform/core/Log.h"
#include "scenes/SceneKit.h"

namespace tb {

namespace keeper_rig {

// Bone lengths of the rig (local units; the keeper is about 1.85 tall with arms of 0.69).
constexpr float kHipsY = 0.95f;
constexpr float kUpperArm = 0.30f, kForearm = 0.27f, kHand = 0.12f;
constexpr float kThigh = 0.45f, kShin = 0.45f;
// Length of the keeper's dive clip over the dive's motion.
constexpr float kHold = 1.6f;

namespace {

constexpr float kPi = 3.14159265f;

Quaternion Rx(float deg) { return glm::angleAxis(deg * Deg2Rad, Vector3(1, 0, 0)); }
Quaternion Rz(float deg) { return glm::angleAxis(deg * Deg2Rad, Vector3(0, 0, 1)); }
float Smooth(float x) {
    x = Clamp01(x);
    return x * x * (3 - 2 * x);
}
float Mix(float a, float b, float t) { return a + (b - a) * t; }

struct Params {
    float direction, distance, height;
};
Params Read(const Animator& a) { return {a.GetFloat("direction"), a.GetFloat("distance"), a.GetFloat("height")}; }

// The rig's bones, in the order BuildRig adds them: the clips pose by these indices, so sampling a pose
// never looks a bone up by name.
enum BoneId : int {
    kHips,
    kSpine,
    kHead,
    kLeftUpperArm,
    kLeftForearm,
    kLeftHand,
    kLeftThigh,
    kLeftShin,
    kRightUpperArm,
    kRightForearm,
    kRightHand,
    kRightThigh,
    kRightShin,
    kBoneCount
};
const char* const kBoneNames[kBoneCount] = {
    "Hips",     "Spine",         "Head",         "LeftUpperArm", "LeftForearm", "LeftHand",  "LeftThigh",
    "LeftShin", "RightUpperArm", "RightForearm", "RightHand",    "RightThigh",  "RightShin",
};
// Bones of one side, the left's and the right's at the same offsets.
int Side(bool left, BoneId leftBone) { return left ? leftBone : leftBone + (kRightUpperArm - kLeftUpperArm); }

// Keeper's left is local -x (the rig faces local +z). A positive roll tilts the body toward its left.
void ArmPose(Animator& a, bool left, float abduct, float forward, float elbow) {
    a.SetBoneRotation(Side(left, kLeftUpperArm), Rz(left ? -abduct : abduct) * Rx(-forward));
    a.SetBoneRotation(Side(left, kLeftForearm), Rx(-elbow));
}

void LegPose(Animator& a, bool left, float spread, float knee) {
    a.SetBoneRotation(Side(left, kLeftThigh), Rz(left ? -spread : spread) * Rx(-knee * 0.5f));
    a.SetBoneRotation(Side(left, kLeftShin), Rx(knee));
}

void IdlePose(Animator& a, float t) {
    const float breath = std::sin(2 * kPi * t);
    a.SetBonePosition(kHips, Vector3(0, kHipsY - 0.04f + 0.008f * breath, 0));
    a.SetBoneRotation(kSpine, Rx(8));
    ArmPose(a, true, 28 + 2 * breath, 25, 30);
    ArmPose(a, false, 28 + 2 * breath, 25, 30);
    LegPose(a, true, 7, 14);
    LegPose(a, false, 7, 14);
}

// Sideways shuffle toward the keeper's left (sign +1) or right (-1).
void MovePose(Animator& a, float t, float sign) {
    const float c = std::sin(2 * kPi * t);
    a.SetBonePosition(kHips, Vector3(0, kHipsY - 0.06f + 0.025f * std::fabs(c), 0));
    a.SetBoneRotation(kHips, Rz(sign * 3));
    a.SetBoneRotation(kSpine, Rx(10));
    ArmPose(a, true, 32, 25, 30);
    ArmPose(a, false, 32, 25, 30);
    LegPose(a, true, 8 + 9 * c * sign, 18);
    LegPose(a, false, 8 - 9 * c * sign, 18);
}

// The sideways dive at normalised time t: the body rolls toward the ball's side and drops for a low ball,
// the hips shift sideways, both arms go over the head so that the hands lead. "distance" scales the dive,
// "height" trades roll for lift; `reach` is the level's reach factor.
void SavePose(Animator& a, float t, float reach, float lie = 0) {
    const Params p = Read(a);
    const float side = std::clamp((p.direction - 0.5f) * 2.5f, -1.f, 1.f);
    const float k = Smooth(t / 0.75f);
    const float mag = 0.35f + 0.65f * p.distance;
    float roll = k * side * mag * Mix(82, 40, p.height);
    float hipsY = kHipsY - k * mag * (1 - p.height) * 0.5f + k * p.height * mag * 0.15f;
    const float shift = -side * k * (0.15f + 0.35f * p.distance) * reach;
    if (lie > 0) {
        const float l = Smooth(lie);
        roll = Mix(roll, (side >= 0 ? 1.f : -1.f) * 86.f * std::max(std::fabs(side), 0.3f), l);
        hipsY = Mix(hipsY, 0.22f, l);
    }
    a.SetBonePosition(kHips, Vector3(shift, hipsY, 0));
    a.SetBoneRotation(kHips, Rz(roll));
    a.SetBoneRotation(kSpine, Rz(roll * 0.12f) * Rx(5));
    const float arms = k * Mix(40, 160, std::min(1.f, std::fabs(side) + 0.3f));
    const float lead = side >= 0 ? 1.f : 0.f;
    ArmPose(a, true, arms + 8 * k * lead, 10 * (1 - k), 10);
    ArmPose(a, false, arms + 8 * k * (1 - lead), 10 * (1 - k), 10);
    LegPose(a, true, 6 + k * (side > 0 ? 8 : 22 * -side), 10 * (1 - k));
    LegPose(a, false, 6 + k * (side < 0 ? 8 : 22 * side), 10 * (1 - k));
}

// The dive at a ball straight at the keeper: a crouch for a low ball, a spring with the arms up for a high
// one, arms forward and a little toward the ball's side.
void SaveCenterPose(Animator& a, float t) {
    const Params p = Read(a);
    const float k = Smooth(t / 0.7f);
    const float lean = (p.direction - 0.5f) * 2 * 10 * k;
    a.SetBonePosition(kHips, Vector3(0, kHipsY - k * (1 - p.height) * 0.38f + k * p.height * 0.1f, 0));
    a.SetBoneRotation(kHips, Rz(lean));
    a.SetBoneRotation(kSpine, Rx(k * (1 - p.height) * 25));
    const float fwd = k * Mix(55, 170, p.height);
    ArmPose(a, true, 12 * k, fwd, 12);
    ArmPose(a, false, 12 * k, fwd, 12);
    LegPose(a, true, 6 + 10 * k * (1 - p.height), 40 * k * (1 - p.height));
    LegPose(a, false, 6 + 10 * k * (1 - p.height), 40 * k * (1 - p.height));
}

std::shared_ptr<AnimationClip> Clip(const std::string& name, float length, bool loop,
                                    std::function<void(Animator&, float)> sample) {
    auto c = std::make_shared<AnimationClip>();
    c->name = name;
    c->length = length;
    c->loop = loop;
    c->sample = std::move(sample);
    return c;
}

AnimatorCondition When(const std::string& p, AnimatorCondition::Mode m, float v) { return {m, p, v}; }

void Parameters(AnimatorController& c) {
    c.floatParameters = {{"direction", 0.5f}, {"distance", 0.f}, {"height", 0.f}};
    c.intParameters = {{"move", 0}};
}

}  // namespace

// The dive's length is the keeper's reaction window; how a level's keeper dives is its DiveStrength.
float DiveDuration(int level) { return DiveStrengthOf(level).duration; }
float ReachFactor(int level) { return DiveStrengthOf(level).reach; }

std::shared_ptr<AnimatorController> KeeperController(int level) {
    using M = AnimatorCondition::Mode;
    // The keeper's own clips last as long as his body takes over the dive; the clone's, the window.
    const float dive = DiveDuration(level) * DiveStrengthOf(level).motion, reach = ReachFactor(level);
    auto c = std::make_shared<AnimatorController>();
    c->name = "GoalKeeper_Level" + std::to_string(level);
    Parameters(*c);
    c->AddState("idle", Clip("idle", 1.6f, true, IdlePose));
    c->AddState("move left", Clip("move left", 0.5f, true, [](Animator& a, float t) { MovePose(a, t, 1); }));
    c->AddState("move right", Clip("move right", 0.5f, true, [](Animator& a, float t) { MovePose(a, t, -1); }));
    // The keeper's dive clips hold the stretched pose for a while after the motion, so that the hands still
    // reach when the ball arrives at the end of the reaction window (the clone's state length).
    c->AddState("save", Clip("save", dive * kHold, false,
                             [reach](Animator& a, float t) { SavePose(a, std::min(1.f, t * kHold), reach); }));
    c->AddState("save center", Clip("save center", dive * kHold, false,
                                    [](Animator& a, float t) { SaveCenterPose(a, std::min(1.f, t * kHold)); }));
    c->AddState("save end", Clip("save end", 0.8f, false, [reach](Animator& a, float t) { SavePose(a, 1, reach, t); }));
    c->AddState("save center end",
                Clip("save center end", 0.6f, false, [](Animator& a, float) { SaveCenterPose(a, 1); }));
    c->FindState("idle")->transitions = {{"move left", {When("move", M::Equals, -1)}},
                                         {"move right", {When("move", M::Equals, 1)}}};
    c->FindState("move left")->transitions = {{"idle", {When("move", M::Equals, 0)}},
                                              {"move right", {When("move", M::Equals, 1)}}};
    c->FindState("move right")->transitions = {{"idle", {When("move", M::Equals, 0)}},
                                               {"move left", {When("move", M::Equals, -1)}}};
    c->FindState("save")->transitions = {{"save end", {}, 1.f}};
    c->FindState("save center")->transitions = {{"save center end", {}, 1.f}};
    c->defaultState = "idle";
    c->ikPass = true;
    return c;
}

// The clone holds the end pose of the dive for the current parameters, so its hand points mark the
// dive's reach and its state lasts as long as the keeper's dive would.
std::shared_ptr<AnimatorController> CloneController(int level) {
    using M = AnimatorCondition::Mode;
    const float dive = DiveDuration(level), reach = ReachFactor(level);
    auto c = std::make_shared<AnimatorController>();
    c->name = "GoalKeeperClone_Level" + std::to_string(level);
    Parameters(*c);
    c->AddState("save", Clip("save", dive, true, [reach](Animator& a, float) { SavePose(a, 1, reach); }));
    c->AddState("save center", Clip("save center", dive, true, [](Animator& a, float) { SaveCenterPose(a, 1); }));
    c->FindState("save")->transitions = {{"save center", {When("distance", M::Less, 0.1f)}}};
    c->FindState("save center")->transitions = {{"save", {When("distance", M::Greater, 0.0999f)}}};
    c->defaultState = "save";
    c->ikPass = false;
    return c;
}

}  // namespace keeper_rig

namespace {

using namespace kit;
using keeper_rig::kUpperArm, keeper_rig::kForearm, keeper_rig::kHand, keeper_rig::kThigh, keeper_rig::kShin;

struct Rig {
    GameObject* root = nullptr;
    Animator* animator = nullptr;
    ArmSystem left, right;
    Transform* leftTip = nullptr;
    Transform* rightTip = nullptr;
    std::vector<GameObject*> body;  // the visible parts
};

struct Looks {
    std::shared_ptr<Material> kit, shorts, skin, gloves, socks;
};

// A visible, colliding part under a bone: a capsule (along the bone), a box or a sphere.
GameObject* Part(Engine& e, Rig& rig, GameObject* bone, const std::string& name, MeshKind mesh, const Vector3& at,
                 const Vector3& size, const std::shared_ptr<Material>& mat, const Looks* looks) {
    GameObject* go = e.CreateObject(name, bone);
    go->transform.SetLocalPosition(at);
    if (!looks) return go;  // the clone: bones only
    go->tag = "Player";
    // A firm, springy body: the ball comes off it rather than rolling over it.
    const PhysicsMaterial body{0.5f, 0.8f, 0.f};
    auto* r = go->AddComponent<Renderer>();
    r->mesh = mesh;
    r->size = size;
    r->sharedMaterial = mat;
    r->castShadows = true;
    switch (mesh) {
        case MeshKind::Sphere: {
            auto* c = go->AddComponent<SphereCollider>();
            c->radius = size.x / 2;
            c->material = body;
            break;
        }
        case MeshKind::Capsule: {
            auto* c = go->AddComponent<CapsuleCollider>();
            c->radius = size.x / 2;
            c->height = size.y;
            c->material = body;
            break;
        }
        default: {
            auto* c = go->AddComponent<BoxCollider>();
            c->size = size;
            c->material = body;
            break;
        }
    }
    auto* part = go->AddComponent<GoalKeeperBodyPart>();
    part->_hand = name.size() >= 5 && name.compare(name.size() - 5, 5, "Glove") == 0;
    part->_radius = size.x / 2;
    rig.body.push_back(go);
    return go;
}

GameObject* Bone(Engine& e, Rig& rig, GameObject* parent, int id, const Vector3& at) {
    GameObject* b = e.CreateObject(keeper_rig::kBoneNames[id], parent);
    b->transform.SetLocalPosition(at);
    const int index = rig.animator->AddBone(b->name, &b->transform);
    if (index != id) Debug::LogError(std::string("KeeperRig: bone ") + b->name + " out of order");
    return b;
}

Rig BuildRig(Engine& e, const std::string& name, const Looks* looks) {
    Rig rig;
    rig.root = e.CreateObject(name);
    rig.root->transform.SetLocalPosition(Vector3(0, 0, -0.5f));
    rig.root->transform.SetLocalRotation(EulerDegrees(Vector3(0, 180, 0)));  // faces the shooter (-z)
    rig.animator = rig.root->AddComponent<Animator>();
    const Looks* L = looks;
    auto m = [&](std::shared_ptr<Material> Looks::*f) { return L ? L->*f : nullptr; };

    GameObject* hips = Bone(e, rig, rig.root, keeper_rig::kHips, Vector3(0, 0.95f, 0));
    Part(e, rig, hips, "HipsMesh", MeshKind::Box, Vector3(0, 0, 0), Vector3(0.36f, 0.2f, 0.22f), m(&Looks::shorts), L);
    GameObject* spine = Bone(e, rig, hips, keeper_rig::kSpine, Vector3(0, 0.1f, 0));
    Part(e, rig, spine, "TorsoMesh", MeshKind::Box, Vector3(0, 0.25f, 0), Vector3(0.42f, 0.52f, 0.24f), m(&Looks::kit),
         L);
    GameObject* head = Bone(e, rig, spine, keeper_rig::kHead, Vector3(0, 0.58f, 0));
    Part(e, rig, head, "HeadMesh", MeshKind::Sphere, Vector3(0, 0.12f, 0), Vector3(0.24f), m(&Looks::skin), L);

    for (int s = 0; s < 2; ++s) {
        const bool left = s == 0;
        const std::string side = left ? "Left" : "Right";
        const float x = left ? -0.25f : 0.25f;  // the keeper's left is local -x
        GameObject* upper =
            Bone(e, rig, spine, keeper_rig::Side(left, keeper_rig::kLeftUpperArm), Vector3(x, 0.46f, 0));
        Part(e, rig, upper, side + "UpperArmMesh", MeshKind::Capsule, Vector3(0, -kUpperArm / 2, 0),
             Vector3(0.12f, kUpperArm + 0.06f, 0.12f), m(&Looks::kit), L);
        GameObject* fore =
            Bone(e, rig, upper, keeper_rig::Side(left, keeper_rig::kLeftForearm), Vector3(0, -kUpperArm, 0));
        Part(e, rig, fore, side + "ForearmMesh", MeshKind::Capsule, Vector3(0, -kForearm / 2, 0),
             Vector3(0.11f, kForearm + 0.05f, 0.11f), m(&Looks::kit), L);
        GameObject* hand = Bone(e, rig, fore, keeper_rig::Side(left, keeper_rig::kLeftHand), Vector3(0, -kForearm, 0));
        Part(e, rig, hand, side + "Glove", MeshKind::Sphere, Vector3(0, -kHand / 2, 0), Vector3(0.2f),
             m(&Looks::gloves), L);
        GameObject* tip = e.CreateObject(side + "HandPoint", hand);
        tip->transform.SetLocalPosition(Vector3(0, -kHand, 0));
        ArmSystem arm{&upper->transform, &fore->transform, &hand->transform};
        IKChain chain{{&upper->transform, &fore->transform, &hand->transform}, Vector3(0, -kHand, 0)};
        if (left) {
            rig.left = arm;
            rig.leftTip = &tip->transform;
            rig.animator->leftHand = chain;
        } else {
            rig.right = arm;
            rig.rightTip = &tip->transform;
            rig.animator->rightHand = chain;
        }
        GameObject* thigh =
            Bone(e, rig, hips, keeper_rig::Side(left, keeper_rig::kLeftThigh), Vector3(x * 0.45f, -0.06f, 0));
        Part(e, rig, thigh, side + "ThighMesh", MeshKind::Capsule, Vector3(0, -kThigh / 2, 0),
             Vector3(0.16f, kThigh + 0.08f, 0.16f), m(&Looks::shorts), L);
        GameObject* shin = Bone(e, rig, thigh, keeper_rig::Side(left, keeper_rig::kLeftShin), Vector3(0, -kThigh, 0));
        Part(e, rig, shin, side + "ShinMesh", MeshKind::Capsule, Vector3(0, -kShin / 2, 0),
             Vector3(0.13f, kShin + 0.06f, 0.13f), m(&Looks::socks), L);
        Part(e, rig, shin, side + "Boot", MeshKind::Box, Vector3(0, -kShin - 0.02f, 0.06f),
             Vector3(0.11f, 0.08f, 0.26f), m(&Looks::socks), L);
    }
    return rig;
}

}  // namespace

GameObject* BuildKeeper(Engine& e) {
    Looks looks{
        MakeMaterial("KeeperKit", {0.15f, 0.75f, 0.3f, 1}, "Diffuse", "kit_green"),
        MakeMaterial("KeeperShorts", {0.1f, 0.1f, 0.12f, 1}), MakeMaterial("KeeperSkin", {0.87f, 0.68f, 0.55f, 1}),
        MakeMaterial("KeeperGloves", {0.95f, 0.95f, 0.3f, 1}), MakeMaterial("KeeperSocks", {0.12f, 0.5f, 0.22f, 1})};

    // The clone: same bones, no body, nothing drawn; it only measures the dive.
    Rig clone = BuildRig(e, "GoalKeeperClone", nullptr);
    auto* gkClone = clone.root->AddComponent<GoalKeeperClone>();
    gkClone->_pointLeft = clone.leftTip;
    gkClone->_pointRight = clone.rightTip;

    Rig rig = BuildRig(e, "GoalKeeper", &looks);
    GameObject* keeper = rig.root;
    auto* gk = keeper->AddComponent<GoalKeeper>();
    gk->armLeft = rig.left;
    gk->armRight = rig.right;
    // Hand reach over the dive's normalised time: nothing at the take-off, full once the body is out.
    gk->ravoFreeHitWeight = AnimationCurve(
        {{0.f, 0.f, 0.f, 2.5f}, {0.2f, 0.55f, 2.5f, 1.5f}, {0.45f, 1.f, 0.f, 0.f}, {1.f, 1.f, 0.f, 0.f}});
    // Hand reach over the ball's remaining depth to the crossing point: full inside 5 units, none beyond 12.
    gk->distanceWeight = AnimationCurve({{0.f, 1.f, 0.f, 0.f}, {5.f, 1.f, 0.f, 0.f}, {12.f, 0.f, 0.f, 0.f}});

    auto* fly = keeper->AddComponent<GoalKeeperHorizontalFly>();
    // Share of the flight over the dive's normalised time: a slow take-off, the whole way by the end of the
    // dive's motion (0.625 of the clip), then held.
    fly->_curve = AnimationCurve({{0.f, 0.f, 0.f, 0.5f},
                                  {0.12f, 0.08f, 1.2f, 2.4f},
                                  {0.45f, 0.92f, 1.0f, 0.3f},
                                  {0.625f, 1.f, 0.f, 0.f},
                                  {1.f, 1.f, 0.f, 0.f}});
    fly->_postSaveMoveDuration = 0.5f;
    keeper->AddComponent<GoalKeeperRootMotion>()->baseSpeed = 0.4f;

    auto* level = keeper->AddComponent<GoalKeeperLevel>();
    level->_animator = rig.animator;
    for (int l = 0; l < 14; ++l) {
        level->_animatorControllers.push_back(keeper_rig::KeeperController(l));
        level->_animatorControllerClones.push_back(keeper_rig::CloneController(l));
    }
    rig.animator->SetController(level->_animatorControllers[0]);
    clone.animator->SetController(level->_animatorControllerClones[0]);

    // Recording of every shot and the replay of the last one.
    GameObject* recorder = e.CreateObject("ShotRecorder");
    recorder->AddComponent<GoalKeeperRecord>();
    recorder->AddComponent<ShootRecord>();
    recorder->AddComponent<ShotReplay>();
    return keeper;
}

}  // namespace tb
