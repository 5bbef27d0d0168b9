// The daily challenge ("Daily"): the match's pitch, goal, ball, cameras, keeper and wall, the date's ten
// kicks with their hurdle sets, the run's HUD (score, kick, the streak's multiplier), the start panel with
// the rule, the result panel and the board.
#include "match/daily/DailyBoard.h"
#include "match/daily/DailyRun.h"
#include "match/setpiece/SimpleSoundLogic.h"
#include "match/setpiece/SoundManager.h"
#include "match/shot/TouchArea.h"
#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/render/Fade.h"
#include "platform/core/Random.h"
#include "platform/input/Input.h"
#include "monetization/Config.h"
#include "platform/ui/UiKit.h"
#include "scenes/DailyData.h"
#include "scenes/MatchPanels.h"
#include "scenes/Scenes.h"

namespace tb {

namespace {
const DailyRules& Rules() {
    static DailyRules rules;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        std::string error;
        if (!LoadDailyRules(AssetsDir() + "/daily.json", rules, error))
            Debug::LogError(error + "; the daily challenge plays its built-in rules");
    }
    return rules;
}

std::string RuleText(const DailyScoring& s) {
    std::string streak;
    for (size_t i = 0; i < s.streak.size() && i < 4; ++i) {
        const long tenths = std::lround(s.streak[i] * 10);
        streak += (i ? " " : "") + std::string("x") + std::to_string(tenths / 10) +
                  (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
    }
    return streak + (s.streak.size() > 4 ? " ..." : "");
}
}  // namespace

void BuildDailyScene(Engine& e) {
    using namespace ui;
    std::string date = DailyDateSetting().empty() ? TodayUtc() : DailyDateSetting();
    const DailyRules& rules = Rules();
    const std::vector<DailyKick> kicks = MakeDailyKicks(rules, date);

    // The run plays the same whichever scene it came from: its own random sequence, physics steps afresh.
    Random::InitState(DailySeedFor(date));
    e.ResetFixedClock();
    DailyRun::BeginRun(date, DailySeedFor(date), Screen::width, Screen::height);

    BuildCompanions(e, false);
    MatchRig rig = BuildMatchRig(e, kicks.front().spot);
    (void)rig;

    e.CreateObject("SoundManager")->AddComponent<SoundManager>();
    e.CreateObject("SimpleSoundLogic")->AddComponent<SimpleSoundLogic>();
    GameObject* bg = e.CreateObject("BG_Sound");
    auto* bgPlayer = bg->AddComponent<AudioSource>();
    bgPlayer->clip = Audio::Load("Sound/BG_crowd");
    bgPlayer->loop = true;
    bgPlayer->volume = 0.5f;
    bgPlayer->playOnAwake = true;

    GameObject* runObj = e.CreateObject("DailyRun");
    auto* run = runObj->AddComponent<DailyRun>();
    run->scoring = rules.scoring;
    GameObject* hurdleRoot = e.CreateObject("DailyHurdles");
    for (size_t k = 0; k < kicks.size(); ++k) {
        GameObject* set = e.CreateObject("Kick" + std::to_string(k + 1), hurdleRoot);
        BuildHurdleSet(e, set, kicks[k].hurdles);
        set->SetActive(false);
        run->turns.push_back({kicks[k].spot, kicks[k].wall, kicks[k].keeper, set});
    }

    // ---- user interface ----
    GameObject* canvas = e.CreateObject("Canvas");
    GameObject* hud = Panel(e, canvas, "DailyCanvas");
    e.CreateObject("TouchArea", hud)->AddComponent<TouchArea>();
    Label(e, hud, "DailyTitle", {540, 1860, 700, 70}, "DAILY " + date, 48);
    Label(e, hud, "ScoreCaption", {200, 1780, 300, 50}, "SCORE", 34);
    run->scoreText = Label(e, hud, "DailyScoreText", {200, 1700, 340, 90}, "0", 76);
    Label(e, hud, "KickCaption", {540, 1780, 300, 50}, "KICK", 34);
    run->kickText = Label(e, hud, "DailyKickText", {540, 1700, 240, 90}, "1/10", 76);
    Label(e, hud, "StreakCaption", {880, 1780, 300, 50}, "STREAK", 34);
    run->streakText = Label(e, hud, "DailyStreakText", {880, 1700, 240, 90}, "x1", 76);
    run->streakText->color = {1.f, 0.86f, 0.2f, 1};
    run->goalShow = kit::ShotBanners(e, hud);
    MakeButton(e, hud, "DailyLeaveButton", {540, 1610, 220, 90}, "MENU", [] {
        SceneFade::FadeAndLoad("MainMenu", Color{0, 0, 0, 1}, 10);
    });

    // Each panel's box behind its content, put in once the panels have their drawing layers.
    struct Box {
        GameObject* panel;
        float y, h;
    };
    std::vector<Box> boxes;

    // The start panel: the rule, and the button that starts the first kick.
    GameObject* start = Panel(e, canvas, "DailyStartPanel", false);
    Label(e, start, "DailyStartTitle", {540, 1480, 900, 120}, "DAILY CHALLENGE", 84);
    Label(e, start, "DailyStartDate", {540, 1380, 900, 70}, date, 52);
    Label(e, start, "DailyRuleKicks", {540, 1270, 940, 60}, "10 KICKS, THE SAME FOR EVERYONE", 40);
    Label(e, start, "DailyRuleGoal", {540, 1180, 940, 60},
          "GOAL " + std::to_string(rules.scoring.goal) + "  -  TOP CORNER " + std::to_string(rules.scoring.topCorner),
          44);
    Label(e, start, "DailyRuleStreak", {540, 1100, 940, 60}, "GOALS IN A ROW: " + RuleText(rules.scoring), 40);
    Label(e, start, "DailyRuleTries", {540, 1020, 940, 60}, "TRY AS OFTEN AS YOU LIKE", 40);
    Label(e, start, "DailyRuleBest", {540, 950, 940, 60}, "YOUR BEST RUN COUNTS", 40);
    MakeButton(e, start, "DailyStartButton", {540, 800, 520, 150}, "START", [run] { run->StartPressed(); });
    boxes.push_back({start, 1130, 840});
    run->startPanel = start;

    // The result panel: the score, the best, another try, the board, the menu.
    GameObject* result = Panel(e, canvas, "DailyResultPanel", false);
    Label(e, result, "DailyResultTitle", {540, 1480, 900, 120}, "RUN OVER", 90);
    run->resultScoreText = Label(e, result, "DailyResultScore", {540, 1340, 900, 100}, "", 76);
    run->resultBestText = Label(e, result, "DailyResultBest", {540, 1240, 900, 70}, "", 52);
    MakeButton(e, result, "DailyRetryButton", {540, 1060, 520, 140}, "TRY AGAIN", [] {
        SceneFade::FadeAndLoad("Daily", Color{0, 0, 0, 1}, 10);
    });
    MakeButton(e, result, "DailyMenuButton", {540, 700, 520, 140}, "MENU", [] {
        SceneFade::FadeAndLoad("MainMenu", Color{0, 0, 0, 1}, 10);
    });
    boxes.push_back({result, 1100, 960});
    run->resultPanel = result;
    run->previousBest = DailyBoard::BestOf(date);
    std::vector<GameObject*> panels = {start, result};

    // The board: the run goes to the service, the name is asked for once, the top ten and the neighbours.
    // A record played again has none of it.
    if (!DailyReplaySetting()) {
        auto* board = runObj->AddComponent<DailyBoard>();
        board->baseUrl = monetization::PublisherBase();
        board->date = date;
        board->statusText = Label(e, result, "DailyBoardStatus", {540, 1160, 940, 60}, "", 38);
        MakeButton(e, result, "DailyBoardButton", {540, 880, 520, 140}, "BOARD", [board] { board->ShowBoard(); });

        GameObject* boardPanel = Panel(e, canvas, "DailyBoardPanel", false);
        board->underPanel = result;
        board->boardTitle = Label(e, boardPanel, "DailyBoardTitle", {540, 1640, 900, 100}, "BOARD", 70);
        for (int i = 0; i < 10; ++i)
            board->topRows.push_back(Label(e, boardPanel, "DailyBoardTop" + std::to_string(i + 1),
                                           {540, 1530.f - 70.f * i, 900, 60}, "", 42));
        Label(e, boardPanel, "DailyBoardAroundCaption", {540, 790, 900, 60}, "AROUND YOU", 40)->color = {1.f, 0.86f,
                                                                                                         0.2f, 1};
        for (int i = 0; i < 5; ++i)
            board->aroundRows.push_back(Label(e, boardPanel, "DailyBoardAround" + std::to_string(i + 1),
                                              {540, 710.f - 70.f * i, 900, 60}, "", 42));
        MakeButton(e, boardPanel, "DailyBoardCloseButton", {540, 280, 460, 130}, "CLOSE",
                   [board] { board->HideBoard(); });
        boxes.push_back({boardPanel, 990, 1560});
        board->boardPanel = boardPanel;

        // The name: typed on keys of the game's own (the same on a phone, a desktop and in the browser).
        GameObject* namePanel = Panel(e, canvas, "DailyNamePanel", false);
        Label(e, namePanel, "DailyNameTitle", {540, 1480, 900, 90}, "YOUR NAME ON THE BOARD", 56);
        board->nameText = Label(e, namePanel, "DailyNameText", {540, 1340, 900, 110}, "", 80);
        board->nameText->color = {1.f, 0.86f, 0.2f, 1};
        const char* rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL-", "ZXCVBNM_"};
        for (int r = 0; r < 4; ++r) {
            const std::string keys = rows[r];
            for (size_t k = 0; k < keys.size(); ++k) {
                const char c = keys[k];
                // Each row centred, 94 apart: ten keys fill the panel's box.
                const float x = 540.f + 94.f * (static_cast<float>(k) - static_cast<float>(keys.size() - 1) / 2);
                Button* b = MakeButton(e, namePanel, std::string("NameKey") + c, {x, 1180.f - 110.f * r, 86, 100},
                                       std::string(1, c), [board, c] { board->NameKey(c); });
                if (GameObject* t = b->gameObject()->FindChild(b->gameObject()->name + "Text"))
                    t->GetComponent<Text>()->fontSize = 44;
            }
        }
        MakeButton(e, namePanel, "NameSpaceButton", {300, 700, 400, 110}, "SPACE", [board] { board->NameKey(' '); });
        MakeButton(e, namePanel, "NameDeleteButton", {680, 700, 300, 110}, "DEL", [board] { board->NameDelete(); });
        MakeButton(e, namePanel, "NameOkButton", {540, 550, 520, 130}, "OK", [board] { board->NameOk(); });
        boxes.push_back({namePanel, 1010, 1140});
        board->namePanel = namePanel;
        panels.push_back(namePanel);
        panels.push_back(boardPanel);
    }

    // Later panels open over earlier ones (the name over the result, the board over both): each panel's
    // shade, box and content lie above everything of the panels before it.
    int layer = 100;
    for (GameObject* panel : panels) {
        Cover(e, panel, panel->name + "Shade");
        Layer(panel, layer);
        for (const Box& b : boxes)
            if (b.panel == panel) kit::PanelBox(panel, b.y, b.h);
        std::vector<UiElement*> els;
        panel->GetComponentsInChildren(els);
        for (UiElement* el : els) {
            if (el->gameObject()->name == panel->name + "Box") el->order = layer - 2;
            else if (auto* img = dynamic_cast<Image*>(el); img && img->raycastTarget) el->order = layer - 3;
        }
        layer += 20;
    }
}

}  // namespace tb
