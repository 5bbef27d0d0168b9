// The match scene: pitch, goal with posts, crossbar and net, the judge's points and scoring zones, the
// ball under its shot frame with shadow, trail and aim marker, the two cameras and the match components.
#include "match/goal/GoalDetermine.h"
#include "match/goal/Pole.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/ShotReplay.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/level/LevelStars.h"
#include "match/level/ToAndFroMotion.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/AutoResetAfterShootFinish.h"
#include "match/setpiece/BallTarget.h"
#include "match/setpiece/CameraSwitching.h"
#include "match/setpiece/DemoShoot.h"
#include "match/setpiece/SimpleSoundLogic.h"
#include "match/setpiece/SoundManager.h"
#include "match/setpiece/SlowMotion.h"
#include "match/shot/FirstKickHint.h"
#include "match/shot/Kick.h"
#include "match/shot/ShotGuide.h"
#include "match/shot/TouchArea.h"
#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/UiKit.h"
#include "scenes/LevelData.h"
#include "scenes/MatchPanels.h"
#include "platform/tween/Tween.h"
#include "scenes/KeeperRig.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"
#include "shell/ShareScore.h"
#include "shell/StoreKeys.h"

namespace tb {

namespace {

const std::vector<LevelData>& Levels() {
    auto& levels = GameLevels();
    if (levels.empty()) {
        std::string error;
        if (!LoadLevels(AssetsDir() + "/levels.json", levels, error)) {
            Debug::LogError(error + "; playing a single practice level");
            LevelData d;
            d.level = 1;
            d.chances = 10;
            d.target = 1;
            d.spots = {Vector2(0, -22)};
            d.hurdles.resize(1);
            levels = {d};
        }
    }
    return levels;
}

// The panels show their content on a box; the result and offer panels also hide the HUD, hold the camera on
// the goal and (the result panels) sum the level up. A turn without the keeper's body begins with a cue.
void BuildPanelView(Engine& e, GameObject* hud, GameManager* gm, std::vector<GameObject*> panels) {
    GameObject *pause = panels[0], *complete = panels[1], *failed = panels[2], *extra = panels[3];
    auto* view = e.CreateObject("PanelView")->AddComponent<PanelView>();
    view->hud = hud;
    view->gm = gm;
    view->covering = {complete, failed, extra};
    view->AddSummary(e, complete, 1300, 62);
    view->AddSummary(e, failed, 1335, 75);
    kit::PanelBox(pause, 897, 1005);
    kit::PanelBox(complete, 1075, 1310);
    kit::PanelBox(failed, 1185, 840);
    kit::PanelBox(extra, 1040, 720);
    GameObject* cue = ui::Panel(e, hud, "OpenGoalCue");
    Text* cueText = ui::Label(e, cue, "OpenGoalText", {540, 1380, 900, 120}, "OPEN GOAL", 84);
    cueText->color = {1.f, 0.86f, 0.2f, 1};
    view->openGoalCue = cue->AddComponent<UiAnimation>();
    view->openGoalCue->duration = 1.8f;
}

}  // namespace

void BuildKickScene(Engine& e) {
    using namespace kit;
    using namespace ui;
    const std::vector<LevelData>& levels = Levels();
    // Started straight into the match (no level chosen yet): play level 1.
    if (PlayerPrefs::GetInt(StoreKeys::kCurrentLevel) < 1) PlayerPrefs::SetInt(StoreKeys::kCurrentLevel, 1);
    const int currentLevel = std::min(StoreKeys::CurrentLevel(), static_cast<int>(levels.size()));

    // The single-instance companions (first-run defaults, music, interface sounds, the ad controller): when
    // the match is reached from the menus they came along already and nothing is added.
    BuildCompanions(e, false);

    // Pitch, goal, ball, cameras, keeper and wall; a second pitch surface to choose from.
    const Vector2 firstSpot = levels[currentLevel - 1].spots.front();
    MatchRig rig = BuildMatchRig(e, firstSpot);
    auto grass2 = PitchMaterial("GrassDark", {0.18f, 0.48f, 0.17f, 1}, "pitch_dark");
    GameObject* keeper = rig.keeper;

    // Shot aftermath: slow motion near the goal, the automatic next turn and the next-turn routine.
    GameObject* demo = e.CreateObject("DemoShoot");
    auto* ds = demo->AddComponent<DemoShoot>();
    ds->_isWallKick = levels[currentLevel - 1].wall;
    ds->initialGKLevel = 1;
    demo->AddComponent<AutoResetAfterShootFinish>();

    // ---- user interface ----
    GameObject* canvas = e.CreateObject("Canvas");
    GameObject* mainCanvas = Panel(e, canvas, "MainCanvas", false);
    GameObject* touch = e.CreateObject("TouchArea", mainCanvas);
    touch->AddComponent<TouchArea>();
    Text* levelText = Label(e, mainCanvas, "LevelText", {215, 1840, 300, 80}, "00", 52);
    Label(e, mainCanvas, "LevelCaption", {215, 1770, 300, 50}, "LEVEL", 34);
    Text* goalText = Label(e, mainCanvas, "GoalText", {470, 1840, 120, 80}, "00", 52);
    Label(e, mainCanvas, "GoalSlash", {540, 1840, 40, 80}, "/", 52);
    Text* totalGoalText = Label(e, mainCanvas, "TotalGoalText", {610, 1840, 120, 80}, "00", 52);
    Label(e, mainCanvas, "GoalCaption", {540, 1770, 300, 50}, "GOALS", 34);
    Text* chancesText = Label(e, mainCanvas, "ChancesLeftText", {900, 1840, 200, 80}, "00", 52);
    Label(e, mainCanvas, "ChancesCaption", {900, 1770, 300, 50}, "CHANCES", 34);
    // Coins and clock, each with its caption in front: the clock's "\u221E" is not read as the chances.
    Label(e, mainCanvas, "CoinsCaption", {105, 1680, 170, 50}, "COINS", 32);
    Text* earningText = Label(e, mainCanvas, "EarningText", {290, 1680, 220, 70}, "0 $", 46);
    Label(e, mainCanvas, "TimeCaption", {780, 1680, 140, 50}, "TIME", 32);
    Text* timerText = Label(e, mainCanvas, "TimerText", {930, 1680, 180, 70}, "", 46);
    timerText->gameObject()->SetActive(false);
    GameObject* infinite = Panel(e, mainCanvas, "InfiniteTimeSymbol", false);
    Label(e, infinite, "InfiniteTimeText", {930, 1680, 180, 70}, "\u221E", 60);
    GameObject* scaleObj = Panel(e, mainCanvas, "GoalScale");
    auto* goalScale = scaleObj->AddComponent<Slider>();
    goalScale->rect = {540, 1720, 420, 24};
    goalScale->color = {1, 0.8f, 0.1f, 1};
    // Every shot ends with a banner: a goal, or a save or a miss shown as plainly.
    UiAnimation* goalAnim = kit::ShotBanners(e, mainCanvas);
    // The first play of level 1 shows how to kick until the player does.
    GameObject* hintObj = Panel(e, mainCanvas, "FirstKickHint");
    auto* hint = hintObj->AddComponent<FirstKickHint>();
    hint->Hand = Picture(e, hintObj, "FirstKickHand", {540, 500, 150, 188}, Color{1, 1, 1, 1}, 20);
    hint->Hand->sprite = "hand";
    hint->Hand->gameObject()->SetActive(false);

    // Count-down: three pictures, one a second.
    GameObject* countdown = Panel(e, canvas, "CountDownPanel", false);
    countdown->AddComponent<UiAnimation>()->duration = 1.f;
    Image* cdImg = Picture(e, countdown, "CountDownImage", {540, 1100, 420, 420}, Color{1, 1, 1, 1});
    // What a newcomer does not guess: the finger still steers once the ball has left.
    Label(e, countdown, "BendHintText", {540, 760, 1040, 70}, "MOVE YOUR FINGER AFTER THE KICK TO BEND THE BALL", 30);

    // Panels.
    GameObject* pausePanel = Panel(e, canvas, "PausePanel", false);
    GameObject* completePanel = Panel(e, canvas, "LevelCompletePanel", false);
    GameObject* failedPanel = Panel(e, canvas, "LevelFailedPanel", false);
    GameObject* extraPanel = Panel(e, canvas, "ExtraChancePanel", false);

    // Bookkeeping of the level.
    GameObject* gmObj = e.CreateObject("GameManager");
    gmObj->AddComponent<AudioSource>();
    auto* gm = gmObj->AddComponent<GameManager>();
    auto* lm = gmObj->AddComponent<LevelManager>();
    GameObject* spots = e.CreateObject("BallSpawnPoints");
    GameObject* hurdleRoot = e.CreateObject("LevelHurdles");
    for (const LevelData& d : levels) {
        gm->Chances.push_back(d.chances);
        gm->TargetPoint.push_back(d.target);
        lm->LevelTime.push_back(d.time);
        GameObject* c = e.CreateObject("Level" + std::to_string(d.level) + "Spots", spots);
        for (size_t k = 0; k < d.spots.size(); ++k)
            e.CreateObject("Spot" + std::to_string(k), c)
                ->transform.SetLocalPosition(Vector3(d.spots[k].x, 0, d.spots[k].y));
        lm->BallSpawnPoints.push_back(c);
        GameObject* hc = e.CreateObject("Level" + std::to_string(d.level) + "Hurdles", hurdleRoot);
        for (size_t k = 0; k < d.hurdles.size(); ++k) {
            GameObject* set = e.CreateObject("Goal" + std::to_string(k), hc);
            BuildHurdleSet(e, set, d.hurdles[k]);
            set->SetActive(false);
        }
        lm->LevelContainer.push_back(hc);
    }
    lm->LastLevel = static_cast<int>(levels.size());
    gm->GoalScale = goalScale;
    gm->GoalText = goalText;
    gm->TotalGoalText = totalGoalText;
    gm->GoalShow = goalAnim;
    gm->CrowdCheering = Audio::Load("Sound/crowd_goal");
    gm->CrowdOut = Audio::Load("Sound/crowd_out");
    gm->LevelText = levelText;
    gm->ChancesLeftText = chancesText;
    gm->EarningText = earningText;
    gm->ExtraChancePanel = extraPanel;
    lm->LevelCompletePanel = completePanel;
    lm->LevelFailedPanel = failedPanel;
    lm->PausePanel = pausePanel;
    lm->InfiniteTimeSymbol = infinite;
    lm->TimerText = timerText;
    // The kit material is shared by the keeper's torso and arms.
    if (GameObject* torso = keeper->FindChild("TorsoMesh"))
        if (auto* r = torso->GetComponent<Renderer>()) lm->GoalKeeperMaterial = r->sharedMaterial;
    // The keeper's body (its bones with their meshes and colliders); the keeper's own logic stays on.
    gm->GoalKeeperBody = keeper->children();
    for (const char* kit : {"kit_green", "kit_orange", "kit_purple", "kit_black"})
        lm->GoalKeeperTexture.push_back(std::make_shared<Texture>(Texture{kit}));
    lm->Floor = rig.pitch->GetComponent<Renderer>();
    lm->FloorMaterial = {rig.pitch->GetComponent<Renderer>()->sharedMaterial, grass2};
    lm->CountDownpanel = countdown;
    lm->MainCanvas = mainCanvas;
    lm->CountDownImage = cdImg;
    lm->CountDownSprite = {"countdown_3", "countdown_2", "countdown_1"};
    // A turn is the keeper's body shown or hidden and the hurdles of its goal where they stand: the replay of
    // the last shot shows that turn again.
    if (GameObject* recorder = e.Find("ShotRecorder"))
        if (auto* replay = recorder->GetComponent<ShotReplay>()) {
            replay->turnObjects = gm->GoalKeeperBody;
            if (GameObject* sets = lm->LevelContainer[currentLevel - 1])
                for (GameObject* set : sets->children()) {
                    replay->turnObjects.push_back(set);
                    for (GameObject* hurdle : set->children()) replay->turnObjects.push_back(hurdle);
                }
        }

    // The shot's sounds, as in the duel (the score keeper cheers the goals itself), and the clock's tick in
    // its last seconds on a player of its own.
    e.CreateObject("SoundManager")->AddComponent<SoundManager>();
    e.CreateObject("SimpleSoundLogic")->AddComponent<SimpleSoundLogic>()->cheerOnGoal = false;
    lm->ClockTick = e.CreateObject("ClockTick", gmObj)->AddComponent<AudioSource>();
    lm->ClockTick->clip = Audio::Load("Sound/stopwatch");

    // Crowd in the background.
    GameObject* bg = e.CreateObject("BG_Sound");
    auto* bgPlayer = bg->AddComponent<AudioSource>();
    bgPlayer->clip = Audio::Load("Sound/BG_crowd");
    bgPlayer->loop = true;
    bgPlayer->volume = 0.5f;
    bgPlayer->playOnAwake = true;

    // Panel contents; every button is named after the operation it calls.
    MakeButton(e, mainCanvas, "PauseButton", {1000, 1560, 110, 110}, "II", [lm] { lm->PausedButtonPressed(); });
    Label(e, pausePanel, "PauseTitle", {540, 1300, 800, 140}, "PAUSED", 110);
    MakeButton(e, pausePanel, "ResumeButton", {540, 1085, 620, 120}, "RESUME", [lm] { lm->ResumeButtonPressed(); });
    MakeButton(e, pausePanel, "ReplayButton", {540, 955, 620, 110}, "RESTART", [lm] { lm->ReplayButtonPressed(); });
    MakeButton(e, pausePanel, "MenuButton", {540, 830, 620, 110}, "MENU", [lm] { lm->MenuButtonPressed(); });
    // Watch the last shot again: the game resumes and the replay starts a second later.
    Button* replayLast =
        MakeButton(e, pausePanel, "ReplayLastShotButton", {540, 705, 620, 110}, "REPLAY LAST SHOT", [lm] {
            lm->ResumeButtonPressed();
            if (ShotReplay::share) ShotReplay::share->ReplayLastShot();
        });
    // The longest caption keeps a margin inside its button.
    if (GameObject* c = replayLast->gameObject()->FindChild("ReplayLastShotButtonText"))
        c->GetComponent<Text>()->fontSize = 42;
    BuildAudioSwitches(e, pausePanel, 585);
    // The course ahead of a shot the player can still bend, drawn while it flies.
    GameObject* guideObj = e.CreateObject("ShotGuide");
    auto* guide = guideObj->AddComponent<ShotGuide>();
    guide->line = guideObj->AddComponent<LineRenderer>();
    guide->line->dotted = true;
    guide->line->width = 0.1f;
    guide->line->color = {1, 1, 0.85f, 0.6f};
    guide->line->endAlpha = 0.4f;
    guide->on = StoreKeys::ShotGuideOn(currentLevel);
    kit::ShotGuideSwitch(e, pausePanel, 470, guide);

    Label(e, completePanel, "CompleteTitle", {540, 1650, 900, 120}, "LEVEL COMPLETE", 80);
    Button* next =
        MakeButton(e, completePanel, "NextButton", {540, 1050, 520, 140}, "NEXT", [lm] { lm->NextButtonPressed(); });
    // The last level's completion panel offers no next level.
    if (currentLevel >= static_cast<int>(levels.size())) next->gameObject()->SetActive(false);
    MakeButton(e, completePanel, "ReplayButton", {540, 870, 520, 140}, "REPLAY", [lm] { lm->ReplayButtonPressed(); });
    MakeButton(e, completePanel, "MenuButton", {540, 690, 520, 140}, "MENU", [lm] { lm->MenuButtonPressed(); });
    MakeButton(e, completePanel, "MoreButton", {540, 510, 520, 140}, "MORE GAMES", [lm] { lm->MoreButtonPressed(); });
    // The score passed on with the game's link; the coins as the panel's summary counts them.
    MakeButton(e, completePanel, "ShareButton", {540, 330, 520, 120}, "SHARE", [gm] {
        ShareScore(LevelScoreLine(gm->CurrentLevel, gm->TargetAchieved, gm->TargetAchieved * 15 * gm->CurrentLevel));
    });

    Label(e, failedPanel, "FailedTitle", {540, 1500, 900, 120}, "LEVEL FAILED", 80);
    // What ended the level: the clock or the chances.
    lm->FailedReasonText = Label(e, failedPanel, "FailedReasonText", {540, 1415, 900, 70}, "", 48);
    MakeButton(e, failedPanel, "ReplayButton", {540, 1050, 520, 140}, "REPLAY", [lm] { lm->ReplayButtonPressed(); });
    MakeButton(e, failedPanel, "MenuButton", {540, 870, 520, 140}, "MENU", [lm] { lm->MenuButtonPressed(); });

    // Extra chance: the first child holds the two alternatives, the advertisement (0) and the coins (1).
    GameObject* options = Panel(e, extraPanel, "ExtraChanceOptions");
    GameObject* watch = Panel(e, options, "WatchAdOption", false);
    GameObject* pay = Panel(e, options, "PayCoinsOption", false);
    Label(e, extraPanel, "ExtraChanceTitle", {540, 1300, 900, 140}, "OUT OF CHANCES", 90);
    Label(e, extraPanel, "ExtraChanceText", {540, 1150, 900, 90}, "3 more chances?", 60);
    MakeButton(e, watch, "WatchAdButton", {540, 950, 620, 150}, "WATCH A VIDEO", [gm] { gm->ExtraChanceInput(1); });
    MakeButton(e, pay, "PayCoinsButton", {540, 950, 620, 150}, "PAY 100 $", [gm] { gm->ExtraChanceInput(1); });
    MakeButton(e, extraPanel, "NoThanksButton", {540, 760, 620, 130}, "NO THANKS", [gm] { gm->ExtraChanceInput(0); });

    // Each panel's backdrop dims the match and owns the pointer while the panel is open; the panels draw
    // above the match's HUD and its pause button, which they cover.
    for (GameObject* panel : {pausePanel, completePanel, failedPanel, extraPanel}) {
        Cover(e, panel, panel->name + "Shade");
        Layer(panel, 100);
    }
    BuildPanelView(e, mainCanvas, gm, {pausePanel, completePanel, failedPanel, extraPanel});
    // The stars of the completion, counted in on its panel.
    kit::StarsCount(e, completePanel, gmObj->AddComponent<LevelStars>(), 1490);
}

}  // namespace tb
