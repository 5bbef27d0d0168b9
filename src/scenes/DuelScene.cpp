// The duel scene: the match's pitch, goal, ball, cameras, keeper and wall, with the duel's logic and sounds,
// the score, turn and computer-level labels, the level slider, the keeper's left and right buttons and the
// result panel.
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/setpiece/BallTarget.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/CameraSwitching.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "match/setpiece/SimpleSoundLogic.h"
#include "match/setpiece/SlowMotion.h"
#include "match/setpiece/SoundManager.h"
#include "match/shot/Kick.h"
#include "match/shot/TouchArea.h"
#include "platform/audio/Audio.h"
#include "platform/tween/Tween.h"
#include "scenes/KeeperRig.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

namespace tb {

namespace {

// One spot per turn (x, z): the player shoots from it, then the computer; turns 2 and 4 have the wall.
const std::vector<Vector2> kDuelSpots = {{0, -20}, {-6, -23}, {5, -22}, {3, -27}, {-8, -25}};

// The keeper's materials by name, for the see-through view from behind the goal.
std::shared_ptr<Material> KeeperMaterial(GameObject* keeper, const std::string& name) {
    if (!keeper) return nullptr;
    std::vector<Renderer*> renderers;
    keeper->GetComponentsInChildren(renderers);
    for (Renderer* r : renderers)
        if (r->sharedMaterial && r->sharedMaterial->name == name) return r->sharedMaterial;
    return nullptr;
}

}  // namespace

void BuildDuelScene(Engine& e) {
    using namespace kit;

    auto grass = MakeMaterial("Grass", {0.22f, 0.55f, 0.2f, 1}, "Diffuse", "pitch");
    GameObject* pitch = Box(e, nullptr, "Pitch", Vector3(0, -0.5f, -20), Vector3(200, 1, 240), grass, true, "Ground");
    pitch->GetComponent<BoxCollider>()->material = GrassSurface();

    GoalParts goal = BuildGoal(e);

    // Ball under its shot frame at the goal centre; the duel places it for the first turn.
    GameObject* ballParent = e.CreateObject("BallParent");
    GameObject* ball = e.CreateObject("Ball", ballParent);
    ball->tag = "Ball";
    ball->transform.localPosition = Vector3(kDuelSpots[0].x, 0.16f, kDuelSpots[0].y);
    auto* ballRenderer = ball->AddComponent<Renderer>();
    ballRenderer->mesh = MeshKind::Sphere;
    ballRenderer->size = Vector3(0.22f);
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
    GameObject* shadow = Quad(e, nullptr, "BallShadow", Vector3(0, 0.015f, -20), Vector2(0.3f, 0.3f),
                              MakeMaterial("BallShadow", {0, 0, 0, 0.45f}, "Transparent/Diffuse", "shadow"));

    GameObject* target = Quad(e, nullptr, "BallTarget", Vector3(0, 1.2f, 0), Vector2(0.35f, 0.35f),
                              MakeMaterial("BallTarget", {1, 1, 1, 0.8f}, "Transparent/Diffuse", "target"), true);
    GameObject* targetPrev = e.CreateObject("BallTargetPrevious");
    GameObject* endPoint = e.CreateObject("GoalPlane");
    endPoint->transform.SetEulerAngles(Vector3(90, 0, 0));
    auto* bt = target->AddComponent<BallTarget>();
    bt->_ball = ball;
    bt->_ballTarget = target;
    bt->_ballTargetPrevious = targetPrev;
    bt->_endPoint = endPoint;

    Kick* kick = AddComputerShooter(ball);
    kick->_ball = body;
    kick->_ballShadow = shadow;
    kick->_ballTarget = target;
    kick->_effect = trail;
    kick->_ballControlLimit = 6.f;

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
    auto* cm = cmObj->AddComponent<CameraManager>();
    cm->_cameraMain = mainCam;
    cm->_cameraBack = backCam;
    cm->_camerasMain = {cam, back};
    auto* sw = cmObj->AddComponent<CameraSwitching>();
    sw->_cameraFront = mainCam;
    sw->_cameraBack = backCam;
    sw->_matNetGoal = goal.netMaterial;

    GameObject* keeper = BuildKeeper(e);
    sw->_matGK1 = KeeperMaterial(keeper, "KeeperShorts");
    sw->_matGK2 = KeeperMaterial(keeper, "KeeperGloves");
    sw->_matGK3 = KeeperMaterial(keeper, "KeeperKit");
    BuildWall(e);

    e.CreateObject("SlowMotion")->AddComponent<SlowMotion>();

    // Sounds: the effect manager and the duel's cues; the crowd behind.
    GameObject* soundObj = e.CreateObject("SoundManager");
    auto* sounds = soundObj->AddComponent<SoundManager>();
    e.CreateObject("SimpleSoundLogic")->AddComponent<SimpleSoundLogic>();
    GameObject* bg = e.CreateObject("BG_Sound");
    auto* bgPlayer = bg->AddComponent<AudioSource>();
    bgPlayer->clip = Audio::Load("Sound/BG_crowd");
    bgPlayer->loop = true;
    bgPlayer->volume = 0.5f;
    bgPlayer->playOnAwake = true;

    // ---- user interface ----
    GameObject* canvas = e.CreateObject("Canvas");
    GameObject* hud = Panel(e, canvas, "MatchCanvas");
    e.CreateObject("TouchArea", hud)->AddComponent<TouchArea>();
    Label(e, hud, "DuelTitle", {540, 1860, 600, 70}, "DUEL", 56);
    Label(e, hud, "CaptionMe", {200, 1780, 300, 50}, "YOU", 36);
    Text* goalsMe = Label(e, hud, "TextCountGoalMe", {200, 1700, 200, 90}, "0", 80);
    Label(e, hud, "CaptionAI", {880, 1780, 300, 50}, "CPU", 36);
    Text* goalsAI = Label(e, hud, "TextCountGoalAI", {880, 1700, 200, 90}, "0", 80);
    Label(e, hud, "CaptionTurn", {540, 1780, 300, 50}, "TURN", 36);
    Text* turn = Label(e, hud, "TextCountTurn", {540, 1700, 200, 90}, "1", 80);
    Label(e, hud, "CaptionLevel", {400, 1580, 360, 50}, "CPU LEVEL", 34);
    Text* level = Label(e, hud, "TextLevelShootAI", {640, 1580, 100, 60}, "0", 48);
    GameObject* sliderObj = Panel(e, hud, "ShootAILevelSlider");
    auto* slider = sliderObj->AddComponent<Slider>();
    slider->rect = {540, 1500, 600, 40};
    slider->interactable = true;
    slider->color = {1, 0.8f, 0.1f, 1};

    GameObject* keeperControls = Panel(e, hud, "KeeperControls", false);
    auto* fly = keeper ? keeper->GetComponentInChildren<GoalKeeperHorizontalFly>() : nullptr;
    MakeButton(e, keeperControls, "MoveGKToLeft", {190, 260, 300, 220}, "<", [fly] {
        if (fly) fly->MoveGKToLeft();
    });
    MakeButton(e, keeperControls, "MoveGKToRight", {890, 260, 300, 220}, ">", [fly] {
        if (fly) fly->MoveGKToRight();
    });

    GameObject* resultPanel = Panel(e, canvas, "PanelResult", false);
    Text* result = Label(e, resultPanel, "TextResult", {540, 1150, 900, 160}, "", 120);

    GameObject* logicObj = e.CreateObject("SimpleMatchLogic");
    auto* logic = logicObj->AddComponent<SimpleMatchLogic>();
    logic->textCountGoalMe = goalsMe;
    logic->textCountGoalAI = goalsAI;
    logic->textLevelShootAI = level;
    logic->textCountTurn = turn;
    logic->textResult = result;
    logic->panelResult = resultPanel;
    logic->_spots = kDuelSpots;
    logic->_keeperControls = keeperControls;
    slider->onValueChanged = [logic](float v) { logic->OnChange_ShootAILevel(v); };
    MakeButton(e, resultPanel, "RestartButton", {540, 900, 520, 140}, "RESTART", [logic, sounds] {
        sounds->onClick_Button();
        logic->OnClick_RestartGame();
    });
}

}  // namespace tb
