// The duel scene: the match's pitch, goal, ball, cameras, keeper and wall, with the duel's logic and sounds,
// the score, turn and computer-level labels, the level slider, the keeper's left and right buttons and the
// result panel.
#include "match/goal/GoalDetermine.h"
#include "match/goal/ShotOutcome.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/setpiece/BallTarget.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/CameraSwitching.h"
#include "match/setpiece/DuelOnline.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "match/setpiece/SimpleSoundLogic.h"
#include "match/setpiece/SlowMotion.h"
#include "match/setpiece/SoundManager.h"
#include "match/shot/Kick.h"
#include "match/shot/TouchArea.h"
#include "monetization/Config.h"
#include "platform/audio/Audio.h"
#include "platform/core/Random.h"
#include "platform/tween/Tween.h"
#include "platform/ui/UiKit.h"
#include "scenes/KeeperRig.h"
#include "scenes/MatchPanels.h"
#include "scenes/Scenes.h"

namespace tb {

namespace {

// One spot per turn (x, z): the player shoots from it, then the computer; turns 2 and 4 have the wall.
const std::vector<Vector2> kDuelSpots = {{0, -20}, {-6, -23}, {5, -22}, {3, -27}, {-8, -25}};

}  // namespace

static void BuildDuelOnline(Engine& e, GameObject* canvas, GameObject* hud, SimpleMatchLogic* logic,
                            GameObject* resultPanel);

void BuildDuelScene(Engine& e) {
    using namespace ui;
    // A half-turn of an online duel plays the same wherever it is played: the verifier's fresh game, or the
    // game's next scene.
    if (SimpleMatchLogic::onlineHalfTurn >= 0) Random::InitState(SimpleMatchLogic::onlineSeed);

    // Pitch, goal, ball, cameras, keeper, wall and slow motion, as in the level game; the duel places the ball
    // for the first turn.
    MatchRig rig = BuildMatchRig(e, kDuelSpots[0]);
    GameObject* keeper = rig.keeper;
    // The view from behind the goal while the player keeps it: 8.5 beyond the goal centre and 5 up, in front
    // of the stand (9 behind the goal line) and looking over the advertising boards (4.5 behind it), wide
    // enough in portrait to keep the keeper in sight as it walks. The same 60 degrees high in landscape: a
    // narrower view there put the keeper's feet and his low dives at the bottom edge, under the banner.
    rig.cameras->distanceBackCamera = 8.5f;
    rig.cameras->yBackCamera = 5.0f;
    rig.cameras->_FOVBackPortrait = 60;
    rig.cameras->_FOVBackLandscape = 60;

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
    Text* captionMe = Label(e, hud, "CaptionMe", {200, 1780, 300, 50}, "YOU", 36);
    Text* goalsMe = Label(e, hud, "TextCountGoalMe", {200, 1700, 200, 90}, "0", 80);
    Text* captionAI = Label(e, hud, "CaptionAI", {880, 1780, 300, 50}, "CPU", 36);
    Text* goalsAI = Label(e, hud, "TextCountGoalAI", {880, 1700, 200, 90}, "0", 80);
    Label(e, hud, "CaptionTurn", {540, 1780, 300, 50}, "TURN", 36);
    Text* turn = Label(e, hud, "TextCountTurn", {540, 1700, 200, 90}, "1", 80);
    // The computer's level and its slider, hidden while two players duel.
    GameObject* cpuRow = Panel(e, hud, "CpuLevelRow");
    Label(e, cpuRow, "CaptionLevel", {400, 1580, 360, 50}, "CPU LEVEL", 34);
    Text* level = Label(e, cpuRow, "TextLevelShootAI", {640, 1580, 100, 60}, "0", 48);
    GameObject* sliderObj = Panel(e, cpuRow, "ShootAILevelSlider");
    auto* slider = sliderObj->AddComponent<Slider>();
    slider->rect = {540, 1500, 600, 40};
    slider->interactable = true;
    slider->color = {1, 0.8f, 0.1f, 1};
    // A mid-blue strip under the slider: its dark track and white handle both read over the crowd.
    auto* track = e.CreateObject("ShootAILevelTrack", cpuRow)->AddComponent<UiElement>();
    track->rect = {540, 1500, 680, 64};
    track->color = {0.3f, 0.42f, 0.66f, 0.9f};
    track->order = -1;

    // The keeper walks for as long as "<" or ">" is held.
    GameObject* keeperControls = Panel(e, hud, "KeeperControls", false);
    auto* fly = keeper ? keeper->GetComponentInChildren<GoalKeeperHorizontalFly>() : nullptr;
    Button* left = MakeButton(e, keeperControls, "MoveGKToLeft", {190, 260, 300, 220}, "<", [fly] {
        if (fly) fly->MoveGKToLeft();
    });
    Button* right = MakeButton(e, keeperControls, "MoveGKToRight", {890, 260, 300, 220}, ">", [fly] {
        if (fly) fly->MoveGKToRight();
    });
    if (fly) {
        fly->_buttonLeft = left;
        fly->_buttonRight = right;
    }

    // The outcome of each shot, as the level game shows it: "GOAL!", or "SAVED!" or "MISSED".
    UiAnimation* goalAnim = kit::ShotBanners(e, hud);

    // Each keeper half begins with a banner that says so and how to move, on a strip that keeps it legible
    // over the crowd; the computer waits for it.
    GameObject* keeperBanner = Panel(e, hud, "KeeperBanner", false);
    auto* strip = e.CreateObject("KeeperBannerStrip", keeperBanner)->AddComponent<UiElement>();
    strip->rect = {540, 1215, 1080, 330};
    strip->color = {0.05f, 0.08f, 0.16f, 0.72f};
    Text* inGoal = Label(e, keeperBanner, "KeeperBannerText", {540, 1270, 1000, 150}, "YOU'RE IN GOAL", 104, 1);
    inGoal->color = {1.f, 0.86f, 0.2f, 1};
    Label(e, keeperBanner, "KeeperBannerHint", {540, 1130, 1000, 90}, "HOLD < OR > TO MOVE", 58, 1);
    keeperBanner->AddComponent<UiAnimation>();

    // Two players on one device: before each half, who shoots and who keeps, until the phone has been passed
    // and the panel tapped away.
    GameObject* handOver = Panel(e, canvas, "HandOverPanel", false);
    Text* handOverShooter = Label(e, handOver, "HandOverShooter", {540, 1240, 1000, 130}, "", 96, 1);
    handOverShooter->color = {1.f, 0.86f, 0.2f, 1};
    Text* handOverKeeper = Label(e, handOver, "HandOverKeeper", {540, 1100, 1000, 110}, "", 80, 1);
    Label(e, handOver, "HandOverHint", {540, 980, 1000, 70}, "THE KEEPER HOLDS < OR >", 46, 1);

    GameObject* pausePanel = Panel(e, canvas, "PausePanel", false);
    GameObject* resultPanel = Panel(e, canvas, "PanelResult", false);
    Text* result = Label(e, resultPanel, "TextResult", {540, 1150, 900, 160}, "", 120);
    Text* score = Label(e, resultPanel, "TextScore", {540, 1020, 600, 100}, "", 84);
    score->color = {1.f, 0.86f, 0.2f, 1};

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
    logic->panelPause = pausePanel;
    logic->_goalShow = goalAnim;
    logic->_keeperBanner = keeperBanner;
    logic->textScore = score;
    logic->_handOverPanel = handOver;
    logic->_handOverShooter = handOverShooter;
    logic->_handOverKeeper = handOverKeeper;
    logic->_captionMe = captionMe;
    logic->_captionAI = captionAI;
    logic->_cpuLevelRow = cpuRow;
    MakeButton(e, handOver, "ReadyButton", {540, 800, 480, 140}, "READY", [logic] { logic->HandOverReady(); });
    // The choice of opponent, under the computer's level: the duel starts again with the other.
    logic->_twoPlayersButton = MakeButton(e, hud, "TwoPlayersButton", {540, 1418, 360, 76}, "2 PLAYERS", [logic] {
                                   logic->SetTwoPlayers(true);
                               })->gameObject();
    logic->_vsCpuButton = MakeButton(e, hud, "VsCpuButton", {540, 1418, 360, 76}, "VS CPU", [logic] {
                              logic->SetTwoPlayers(false);
                          })->gameObject();
    logic->_vsCpuButton->SetActive(false);
    slider->onValueChanged = [logic](float v) { logic->OnChange_ShootAILevel(v); };
    MakeButton(e, resultPanel, "RestartButton", {300, 900, 440, 140}, "RESTART", [logic, sounds] {
        sounds->onClick_Button();
        logic->OnClick_RestartGame();
    });
    MakeButton(e, resultPanel, "MenuButton", {780, 900, 440, 140}, "MENU", [logic] { logic->MenuButtonPressed(); });

    // Pause: the game time stops; resume, or leave for the main menu.
    MakeButton(e, hud, "PauseButton", {1000, 1560, 110, 110}, "II", [logic] { logic->PausedButtonPressed(); });
    Label(e, pausePanel, "PauseTitle", {540, 1300, 800, 140}, "PAUSED", 110);
    MakeButton(e, pausePanel, "ResumeButton", {540, 1050, 520, 140}, "RESUME",
               [logic] { logic->ResumeButtonPressed(); });
    MakeButton(e, pausePanel, "MenuButton", {540, 870, 520, 140}, "MENU", [logic] { logic->MenuButtonPressed(); });
    BuildAudioSwitches(e, pausePanel, 690);

    // Each panel's backdrop dims the match and owns the pointer while the panel is open, above the HUD.
    for (GameObject* panel : {handOver, pausePanel, resultPanel}) {
        Cover(e, panel, panel->name + "Shade");
        Layer(panel, 100);
    }

    // A shot recorded against a keeper who stands says nothing of its outcome: the friend's keeping decides it.
    if (SimpleMatchLogic::onlineHalfTurn >= 0 && DuelShotsRecording::active) {
        logic->_goalShow = nullptr;
        if (GameObject* show = e.Find("ShotOutcomeShow"))
            if (auto* outcome = show->GetComponent<ShotOutcome>()) {
                outcome->Show = nullptr;
                outcome->Label = nullptr;
            }
    }
    BuildDuelOnline(e, canvas, hud, logic, resultPanel);
}

static void BuildDuelOnline(Engine& e, GameObject* canvas, GameObject* hud, SimpleMatchLogic* logic,
                            GameObject* resultPanel) {
    using namespace ui;
    auto* online = logic->gameObject()->AddComponent<DuelOnline>();
    online->baseUrl = monetization::PublisherBase();
    online->logic = logic;
    // The online duel against a friend, and a friend's duel joined by its short code: along the top, out of
    // the way of every swipe at the goal (in portrait and in landscape); the top-left corner is the
    // cross-promotion icon's.
    Button* challenge = MakeButton(e, hud, "ChallengeButton", {300, 1860, 300, 80}, "CHALLENGE A FRIEND",
                                   [online] { online->ChallengePressed(); });
    Button* join = MakeButton(e, hud, "JoinDuelButton", {905, 1860, 330, 80}, "JOIN BY CODE",
                              [online] { online->ShowCodePanel(); });
    for (Button* b : {challenge, join}) {
        if (GameObject* t = b->gameObject()->FindChild(b->gameObject()->name + "Text"))
            t->GetComponent<Text>()->fontSize = 28;
        online->offlineOnly.push_back(b->gameObject());
    }
    // What the online duel is doing, or why it cannot: above the match and above its panels.
    online->statusText = Label(e, canvas, "DuelOnlineStatus", {540, 1612, 1040, 56}, "", 38);
    // The service's outcome of a kept shot, under the game's own banner.
    online->outcomeText = Label(e, hud, "DuelOnlineOutcome", {540, 760, 900, 150}, "", 110, 1);
    online->outcomeText->color = {1.f, 0.86f, 0.2f, 1};

    // The player's name, asked for once, on keys of the game's own.
    GameObject* namePanel = Panel(e, canvas, "DuelNamePanel", false);
    Label(e, namePanel, "DuelNameTitle", {540, 1480, 900, 90}, "YOUR NAME FOR THE DUEL", 56);
    online->nameText = Label(e, namePanel, "DuelNameText", {540, 1340, 900, 110}, "", 80);
    online->nameText->color = {1.f, 0.86f, 0.2f, 1};
    auto keyRow = [&](GameObject* panel, const std::string& prefix, const std::string& keys, float y, float step,
                      std::function<void(char)> press) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const char c = keys[k];
            const float x = 540.f + step * (static_cast<float>(k) - static_cast<float>(keys.size() - 1) / 2);
            Button* b =
                MakeButton(e, panel, prefix + c, {x, y, step - 8, 100}, std::string(1, c), [press, c] { press(c); });
            if (GameObject* t = b->gameObject()->FindChild(b->gameObject()->name + "Text"))
                t->GetComponent<Text>()->fontSize = 44;
        }
    };
    const char* nameRows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL-", "ZXCVBNM_"};
    for (int r = 0; r < 4; ++r)
        keyRow(namePanel, "DuelNameKey", nameRows[r], 1180.f - 110.f * r, 94, [online](char c) { online->NameKey(c); });
    MakeButton(e, namePanel, "DuelNameSpaceButton", {300, 700, 400, 110}, "SPACE", [online] { online->NameKey(' '); });
    MakeButton(e, namePanel, "DuelNameDeleteButton", {680, 700, 300, 110}, "DEL", [online] { online->NameDelete(); });
    MakeButton(e, namePanel, "DuelNameOkButton", {540, 550, 520, 130}, "OK", [online] { online->NameOk(); });
    online->namePanel = namePanel;

    // The short code of a friend's duel, on keys of its own alphabet.
    GameObject* codePanel = Panel(e, canvas, "DuelCodePanel", false);
    Label(e, codePanel, "DuelCodeTitle", {540, 1480, 900, 90}, "YOUR FRIEND'S CODE", 56);
    online->codeText = Label(e, codePanel, "DuelCodeText", {540, 1340, 900, 130}, "", 110);
    online->codeText->color = {1.f, 0.86f, 0.2f, 1};
    const char* codeRows[] = {"ABCDEFGH", "JKLMNPQR", "STUVWXYZ", "23456789"};
    for (int r = 0; r < 4; ++r)
        keyRow(codePanel, "DuelCodeKey", codeRows[r], 1180.f - 110.f * r, 112,
               [online](char c) { online->CodeKey(c); });
    MakeButton(e, codePanel, "DuelCodeDeleteButton", {300, 700, 400, 110}, "DEL", [online] { online->CodeDelete(); });
    MakeButton(e, codePanel, "DuelCodeCloseButton", {780, 700, 400, 110}, "CLOSE",
               [online] { online->HideCodePanel(); });
    MakeButton(e, codePanel, "DuelCodeJoinButton", {540, 550, 520, 130}, "JOIN", [online] { online->CodeJoin(); });
    online->codePanel = codePanel;

    // After a player's half: the code to give the friend, large for typing, and the link.
    GameObject* waitPanel = Panel(e, canvas, "DuelWaitPanel", false);
    online->waitTitle = Label(e, waitPanel, "DuelWaitTitle", {540, 1460, 960, 90}, "WAITING FOR YOUR FRIEND", 58);
    // The invitation, for the challenger only.
    GameObject* invite = Panel(e, waitPanel, "DuelWaitInvite");
    Label(e, invite, "DuelWaitCodeCaption", {540, 1330, 900, 60}, "YOUR FRIEND TYPES THE CODE", 38);
    online->waitCode = Label(e, invite, "DuelWaitCode", {540, 1180, 900, 200}, "", 170);
    online->waitCode->color = {1.f, 0.86f, 0.2f, 1};
    Label(e, invite, "DuelWaitLinkCaption", {540, 1010, 900, 60}, "OR OPENS THE LINK", 38);
    online->waitLink = Label(e, invite, "DuelWaitLink", {540, 930, 1020, 60}, "", 26);
    online->waitInvite = invite;
    MakeButton(e, waitPanel, "DuelWaitMenuButton", {540, 720, 520, 140}, "MENU",
               [logic] { logic->MenuButtonPressed(); });
    online->waitPanel = waitPanel;

    // The finished duel: every shot again, where RESTART stands in the duel against the computer.
    Button* again = MakeButton(e, resultPanel, "SeeEveryShotButton", {300, 900, 440, 140}, "SEE EVERY SHOT",
                               [online] { online->SeeEveryShot(); });
    if (GameObject* t = again->gameObject()->FindChild("SeeEveryShotButtonText"))
        t->GetComponent<Text>()->fontSize = 40;
    online->seeEveryShotButton = again->gameObject();
    online->seeEveryShotButton->SetActive(false);
    if (GameObject* restart = resultPanel->FindChild("RestartButton")) online->offlineResultButtons.push_back(restart);
    Layer(online->seeEveryShotButton, 100);

    // Each panel's shade, box and content above the match's panels, its box just under its content.
    struct Box {
        GameObject* panel;
        float y, h;
    };
    int layer = 120;
    for (Box b : {Box{namePanel, 1010, 1140}, Box{codePanel, 1010, 1140}, Box{waitPanel, 1090, 900}}) {
        Cover(e, b.panel, b.panel->name + "Shade");
        Layer(b.panel, layer);
        kit::PanelBox(b.panel, b.y, b.h);
        std::vector<UiElement*> els;
        b.panel->GetComponentsInChildren(els);
        for (UiElement* el : els) {
            if (el->gameObject()->name == b.panel->name + "Box") el->order = layer - 2;
            else if (auto* img = dynamic_cast<Image*>(el); img && img->raycastTarget) el->order = layer - 3;
        }
        layer += 20;
    }
    Layer(online->statusText->gameObject(), layer);
}

}  // namespace tb
