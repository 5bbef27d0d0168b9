// The goal the match scenes share: posts, crossbar and net, the judge with its reference points, scoring
// zones, highlight effects and goal-success icon.
#include "match/goal/GoalDetermine.h"
#include "match/goal/Pole.h"
#include "match/setpiece/BallTarget.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/CameraSwitching.h"
#include "match/setpiece/SlowMotion.h"
#include "match/shot/Kick.h"
#include "platform/render/Mesh.h"
#include "platform/tween/Tween.h"
#include "scenes/KeeperRig.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

namespace tb {

namespace {

// Goal geometry: a regulation mouth, 7.32 wide and 2.44 high, 2 deep.
constexpr float kHalfWidth = 3.66f;
constexpr float kHeight = 2.44f;
constexpr float kDepth = 2.0f;
constexpr float kPostRadius = 0.06f;

}  // namespace

GoalParts BuildGoal(Engine& e) {
    using namespace kit;
    GameObject* goal = e.CreateObject("Goal");
    auto white = MakeMaterial("Post", {0.96f, 0.96f, 0.96f, 1});
    auto net = MakeMaterial("Net", {1, 1, 1, 0.55f}, "Transparent/Diffuse", "net");

    PhysicsMaterial postSurface{0.4f, 0.55f, 0.f};
    for (int side : {-1, 1}) {
        GameObject* post = Cylinder(e, goal, side < 0 ? "PoleLeft" : "PoleRight",
                                    Vector3(side * (kHalfWidth + kPostRadius), kHeight / 2, 0), kPostRadius, kHeight,
                                    white, true, "Pole");
        post->GetComponent<CylinderCollider>()->material = postSurface;
        post->AddComponent<Pole>()->_myPole = side < 0 ? Area::CornerLeft : Area::CornerRight;
    }
    GameObject* bar = Bar(e, goal, "Crossbar", Vector3(0, kHeight + kPostRadius, 0), kPostRadius,
                          2 * (kHalfWidth + 2 * kPostRadius), white, true, "Pole");
    bar->GetComponent<CylinderCollider>()->material = postSurface;
    bar->AddComponent<Pole>()->_myPole = Area::Top;

    // Net: back, sides and roof; thick enough that a fast ball cannot pass between two physics steps.
    PhysicsMaterial netSurface{0.9f, 0.05f, 0.f};
    const float t = 0.3f;
    GameObject* back = Box(e, goal, "NetBack", Vector3(0, kHeight / 2, kDepth + t / 2),
                           Vector3(2 * kHalfWidth + 0.3f, kHeight + 0.2f, t), net, true, "Net");
    back->GetComponent<BoxCollider>()->material = netSurface;
    for (int side : {-1, 1}) {
        GameObject* s = Box(e, goal, side < 0 ? "NetLeft" : "NetRight",
                            Vector3(side * (kHalfWidth + 2 * kPostRadius + t / 2), kHeight / 2, kDepth / 2),
                            Vector3(t, kHeight + 0.2f, kDepth), net, true, "Net");
        s->GetComponent<BoxCollider>()->material = netSurface;
    }
    GameObject* roof = Box(e, goal, "NetTop", Vector3(0, kHeight + 2 * kPostRadius + t / 2, kDepth / 2 + 0.1f),
                           Vector3(2 * kHalfWidth + 0.3f, t, kDepth - 0.1f), net, true, "Net");
    roof->GetComponent<BoxCollider>()->material = netSurface;

    // The judge and its reference points: inner edges of the posts, underside of the bar, goal line, back.
    GameObject* judgeObj = e.CreateObject("GoalDetermine", goal);
    auto* judge = judgeObj->AddComponent<GoalDetermine>();
    auto point = [&](const char* name, Vector3 p) {
        GameObject* g = e.CreateObject(name, judgeObj);
        g->transform.SetLocalPosition(p);
        return &g->transform;
    };
    judge->_pointLeft = point("PointLeft", {-kHalfWidth, 0, 0});
    judge->_pointRight = point("PointRight", {kHalfWidth, 0, 0});
    judge->_pointUp = point("PointUp", {0, kHeight, 0});
    judge->_pointDown = point("PointDown", {0, 0, 0});
    judge->_pointBack = point("PointBack", {0, 0, kDepth});
    judge->_poleLeft = &goal->FindChild("PoleLeft")->transform;
    judge->_poleRight = &goal->FindChild("PoleRight")->transform;

    // Scoring zones: boxes across the goal line (z 0 to 0.8, deeper than one frame of the fastest ball).
    auto zoneMat = MakeMaterial("Zone", {1, 1, 1, 0}, "Transparent/Diffuse");
    auto zone = [&](const char* name, float x0, float x1, float y0, float y1) {
        GameObject* z = Box(e, judgeObj, name, Vector3((x0 + x1) / 2, (y0 + y1) / 2, 0.4f),
                            Vector3(x1 - x0, y1 - y0, 0.8f), zoneMat, false);
        auto* r = z->GetComponent<Renderer>();
        r->SetEnabled(false);  // the zones are volumes; the effects show them
        return r;
    };
    judge->_areaTop = zone("AreaTop", -1.5f, 1.5f, 1.9f, kHeight);
    judge->_areaCornerLeft = zone("AreaCornerLeft", -kHalfWidth, -2.5f, 1.6f, kHeight);
    judge->_areaCornerRight = zone("AreaCornerRight", 2.5f, kHalfWidth, 1.6f, kHeight);
    judge->_areaLeft = zone("AreaLeft", -kHalfWidth, -2.5f, 0.f, 1.6f);
    judge->_areaRight = zone("AreaRight", 2.5f, kHalfWidth, 0.f, 1.6f);

    // Highlight effects: upright quads on the goal line; top and corners share the two flashing materials.
    auto flashTop = MakeMaterial("FlashTop", {1, 0.85f, 0.2f, 50.f / 255.f}, "Transparent/Diffuse");
    auto flashCorner = MakeMaterial("FlashCorner", {1, 0.35f, 0.2f, 50.f / 255.f}, "Transparent/Diffuse");
    flashTop->SetColor("_TintColor", {1, 0.85f, 0.2f, 50.f / 255.f});
    flashCorner->SetColor("_TintColor", {1, 0.35f, 0.2f, 50.f / 255.f});
    auto effect = [&](const char* name, Renderer* area, std::shared_ptr<Material> m) {
        Bounds b = area->bounds();
        GameObject* q = Quad(e, judgeObj, name, Vector3(b.center.x, b.center.y, 0.02f),
                             Vector2(b.extents.x * 2, b.extents.y * 2), m, true);
        auto* r = q->GetComponent<Renderer>();
        r->SetEnabled(false);
        return r;
    };
    judge->_effectTop = effect("EffectTop", judge->_areaTop, flashTop);
    judge->_effectCornerLeft = effect("EffectCornerLeft", judge->_areaCornerLeft, flashCorner);
    judge->_effectCornerRight = effect("EffectCornerRight", judge->_areaCornerRight, flashCorner);
    judge->_effectLeft = effect("EffectLeft", judge->_areaLeft, flashCorner);
    judge->_effectRight = effect("EffectRight", judge->_areaRight, flashCorner);

    // Goal-success icon: a ring with a centre picture.
    auto ring = MakeMaterial("GoalIconRing", {1, 1, 1, 1}, "Transparent/Diffuse", "goal_ring");
    ring->SetColor("_TintColor", {1, 1, 1, 1});
    GameObject* icon = Quad(e, nullptr, "GoalSuccess", Vector3(0, 1, 0), Vector2(1.2f, 1.2f), ring, true);
    judge->_matCenter = MakeMaterial("GoalIconCenter", {1, 1, 1, 1}, "Transparent/Diffuse", "goal_center_normal");
    Quad(e, icon, "Center", Vector3(0, 0, -0.01f), Vector2(0.7f, 0.7f), judge->_matCenter, true);
    judge->_centerNormal = std::make_shared<Texture>(Texture{"goal_center_normal"});
    judge->_centerCritical = std::make_shared<Texture>(Texture{"goal_center_critical"});
    judge->_prefabGoalSuccess = icon;
    return {judge, net};
}

namespace {
std::shared_ptr<Material> KeeperMaterialNamed(GameObject* keeper, const std::string& name) {
    if (!keeper) return nullptr;
    std::vector<Renderer*> renderers;
    keeper->GetComponentsInChildren(renderers);
    for (Renderer* r : renderers)
        if (r->sharedMaterial && r->sharedMaterial->name == name) return r->sharedMaterial;
    return nullptr;
}
}  // namespace

MatchRig BuildMatchRig(Engine& e, Vector2 firstSpot) {
    using namespace kit;
    MatchRig rig;
    // Pitch: a grass slab with its top at y = 0, wide enough that an aim ray over the goal still finds grass.
    // Only its top face is ever seen: drawn as a grid with the markings, inside the stadium.
    auto grass = PitchMaterial("Grass", {0.22f, 0.55f, 0.2f, 1}, "pitch");
    rig.pitch = Box(e, nullptr, "Pitch", Vector3(0, -0.5f, -20), Vector3(200, 1, 240), grass, true, "Ground");
    rig.pitch->GetComponent<BoxCollider>()->material = GrassSurface();
    if (auto* surface = rig.pitch->GetComponent<Renderer>()) {
        surface->mesh = MeshKind::Custom;
        surface->customMesh = std::make_shared<const MeshData>(PitchSurface(surface->size));
    }
    BuildPitchMarkings(e);
    BuildStadium(e);
    rig.goal = BuildGoal(e);
    rig.pitch->isStatic = true;
    for (const char* part : {"PoleLeft", "PoleRight", "Crossbar", "NetBack", "NetLeft", "NetRight", "NetTop"})
        if (GameObject* g = e.Find(part)) g->isStatic = true;

    // Ball: a football under its shot frame at the goal centre, with shadow and trail.
    GameObject* ballParent = e.CreateObject("BallParent");
    GameObject* ball = e.CreateObject("Ball", ballParent);
    ball->tag = "Ball";
    ball->transform.SetLocalPosition(Vector3(firstSpot.x, 0.16f, firstSpot.y));
    auto* ballRenderer = ball->AddComponent<Renderer>();
    ballRenderer->mesh = MeshKind::Sphere;
    ballRenderer->size = Vector3(2 * kBallRadius);
    ballRenderer->sharedMaterial = MakeMaterial("Ball", {1, 1, 1, 1}, "Diffuse", "ball");
    ballRenderer->castShadows = true;
    auto* ballCollider = ball->AddComponent<SphereCollider>();
    ballCollider->radius = kBallRadius;
    ballCollider->material = BallSurface();
    auto* body = ball->AddComponent<Rigidbody>();
    body->mass = kBallMass;
    body->angularDrag = kBallAngularDrag;
    body->continuousCollision = true;
    auto* trail = ball->AddComponent<TrailRenderer>();
    trail->width = 0.12f;
    GameObject* shadow = Quad(e, nullptr, "BallShadow", Vector3(firstSpot.x, 0.015f, firstSpot.y), Vector2(0.3f, 0.3f),
                              MakeMaterial("BallShadow", {0, 0, 0, 0.45f}, "Transparent/Diffuse", "shadow"));

    // Crossing-point marker (the keeper follows it), the previous-position marker and the goal plane.
    GameObject* target = Quad(e, nullptr, "BallTarget", Vector3(0, 1.2f, 0), Vector2(0.35f, 0.35f),
                              MakeMaterial("BallTarget", {1, 1, 1, 0.8f}, "Transparent/Diffuse", "target"), true);
    GameObject* endPoint = e.CreateObject("GoalPlane");
    endPoint->transform.SetEulerAngles(Vector3(90, 0, 0));  // its up axis is the plane's normal, along +z
    auto* bt = target->AddComponent<BallTarget>();
    bt->_ball = ball;
    bt->_ballTarget = target;
    bt->_ballTargetPrevious = e.CreateObject("BallTargetPrevious");
    bt->_endPoint = endPoint;

    rig.kick = AddComputerShooter(ball);
    rig.kick->_ball = body;
    rig.kick->_ballShadow = shadow;
    rig.kick->_ballTarget = target;
    rig.kick->_effect = trail;
    rig.kick->_ballControlLimit = 6.f;
    rig.ball = ball;

    // The shooter's camera and the one behind the goal.
    GameObject* mainCam = e.CreateObject("Main Camera");
    mainCam->tag = "MainCamera";
    auto* cam = mainCam->AddComponent<Camera>();
    cam->fieldOfView = 40;
    cam->nearClipPlane = 0.1f;
    mainCam->AddComponent<SmoothLookAt>();
    GameObject* backCam = e.CreateObject("Back Camera");
    auto* back = backCam->AddComponent<Camera>();
    back->fieldOfView = 40;
    back->nearClipPlane = 0.1f;
    backCam->SetActive(false);
    GameObject* cmObj = e.CreateObject("CameraManager");
    rig.cameras = cmObj->AddComponent<CameraManager>();
    rig.cameras->_cameraMain = mainCam;
    rig.cameras->_cameraBack = backCam;
    rig.cameras->_camerasMain = {cam, back};
    rig.switching = cmObj->AddComponent<CameraSwitching>();
    rig.switching->_cameraFront = mainCam;
    rig.switching->_cameraBack = backCam;
    rig.switching->_matNetGoal = rig.goal.netMaterial;

    // The keeper (its materials turn see-through in the view from behind the goal), the wall, slow motion.
    rig.keeper = BuildKeeper(e);
    rig.switching->_matGK1 = KeeperMaterialNamed(rig.keeper, "KeeperShorts");
    rig.switching->_matGK2 = KeeperMaterialNamed(rig.keeper, "KeeperGloves");
    rig.switching->_matGK3 = KeeperMaterialNamed(rig.keeper, "KeeperKit");
    BuildWall(e);
    e.CreateObject("SlowMotion")->AddComponent<SlowMotion>();
    return rig;
}

}  // namespace tb
