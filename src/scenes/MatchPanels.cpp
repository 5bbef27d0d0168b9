/*
 * Builds the pieces the match panels share and, through PanelView, moves the match between play
 * and a covered state. LateUpdate compares the panels in `covering` with `covered_` and calls
 * Cover or Uncover only when the two disagree. While covered, the level clock stands still, the
 * summaries are refilled and the main camera is held on the goal. A new turn arrives as an event
 * that only sets `turnPending_`; LateUpdate acts on it once the match is uncovered and the HUD is
 * active.
 */
#include "scenes/MatchPanels.h"

#include <algorithm>
#include <cmath>

#include "match/level/GameManager.h"
#include "match/level/LevelStars.h"
#include "match/setpiece/CameraManager.h"
#include "match/goal/ShotOutcome.h"
#include "match/keeper/ShotReplay.h"
#include "match/setpiece/CameraSwitching.h"
#include "match/shot/Kick.h"
#include "match/shot/ShotGuide.h"
#include "platform/core/Format.h"
#include "platform/core/Time.h"
#include "platform/render/Confetti.h"
#include "platform/ui/UiKit.h"
#include "shell/SoundController.h"

namespace tb {

namespace kit {

namespace {
constexpr int kPanelOrder = 100;  // above the HUD (0), below the pop-ups and ads
}

void PanelBox(GameObject* panel, float boxY, float boxH) {
    // A plain element draws as a box with slightly rounded corners. It lies between the panel's shade and
    // its buttons, whichever was made first.
    GameObject* box = Engine::Current().CreateObject(panel->name + "Box", panel);
    auto* boxEl = box->AddComponent<UiElement>();
    boxEl->rect = {540, boxY, 960, boxH};
    boxEl->color = {0.09f, 0.13f, 0.22f, 0.92f};
    // Starting from kPanelOrder caps the result, so the box never lies above 99. With texts at 100
    // and 101 the box gets 99, and a shade at 100 drops to 98. Only elements already on the panel
    // are counted.
    int lowest = kPanelOrder;
    std::vector<UiElement*> els;
    panel->GetComponentsInChildren(els);
    for (auto* el : els)
        if (el != boxEl && !dynamic_cast<Image*>(el)) lowest = std::min(lowest, el->order);
    boxEl->order = lowest - 1;
    // An image that takes raycasts is treated as shade and pushed under the box; other images keep
    // their order. The min leaves a shade that is already lower where it is.
    for (auto* el : els)
        if (auto* img = dynamic_cast<Image*>(el); img && img->raycastTarget)
            img->order = std::min(img->order, boxEl->order - 1);
}

// Fractions are dropped, and zero or negative input gives 0:00. 125.9 becomes 125 and reads 2:05;
// minutes do not roll over into hours, so 3600 reads 60:00.
std::string ClockText(double seconds) {
    const int s = seconds > 0 ? static_cast<int>(std::floor(seconds)) : 0;
    return std::to_string(s / 60) + ":" + FormatInt(s % 60, 2);
}

UiAnimation* ShotBanners(Engine& e, GameObject* parent) {
    GameObject* goalShow = ui::Panel(e, parent, "GoalShow");
    Text* goalBanner = goalShow->AddComponent<Text>();
    goalBanner->rect = {540, 1200, 800, 200};
    goalBanner->fontSize = 140;
    goalBanner->SetText("GOAL!");
    auto* goalAnim = goalShow->AddComponent<UiAnimation>();
    goalAnim->duration = 1.2f;
    GameObject* outcomeShow = ui::Panel(e, parent, "ShotOutcomeShow");
    Text* outcomeBanner = outcomeShow->AddComponent<Text>();
    outcomeBanner->rect = {540, 1200, 900, 200};
    outcomeBanner->fontSize = 120;
    auto* outcomeAnim = outcomeShow->AddComponent<UiAnimation>();
    outcomeAnim->duration = 1.2f;
    auto* outcome = outcomeShow->AddComponent<ShotOutcome>();
    // ShotOutcome gets both the label and its animation, as the wording depends on the shot. The
    // goal banner has fixed text, so its animation alone goes back to the caller.
    outcome->Label = outcomeBanner;
    outcome->Show = outcomeAnim;
    return goalAnim;
}

void ShotGuideSwitch(Engine& e, GameObject* panel, float y, ShotGuide* guide) {
    auto caption = [guide] { return std::string("SHOT GUIDE ") + (guide->on ? "ON" : "OFF"); };
    // Made with an empty handler first, because the real one needs the text child that comes with
    // the button.
    Button* b = ui::MakeButton(e, panel, "ShotGuideButton", {540, y, 620, 95}, caption(), [] {});
    GameObject* t = b->gameObject()->FindChild("ShotGuideButtonText");
    Text* text = t ? t->GetComponent<Text>() : nullptr;
    if (text) text->fontSize = 40;
    // `guide` is held as a plain pointer, so it must not be null and must outlive the button. The
    // caption is built after Switch so that it shows the new state.
    b->onClick = [guide, text, caption] {
        guide->Switch(!guide->on);
        if (text) text->SetText(caption());
        if (auto* s = Engine::Current().FindObjectOfType<SoundController>()) s->ButtonSoundClip();
    };
}

void StarsCount(Engine& e, GameObject* panel, LevelStars* stars, float y) {
    // The middle star stands a little higher and larger, as on a podium.
    const float xs[] = {370, 540, 710}, ys[] = {y - 12, y + 8, y - 12}, sizes[] = {130, 156, 130};
    for (int i = 0; i < 3; ++i) {
        Image* star = ui::Picture(e, panel, panel->name + "Star" + std::to_string(i + 1),
                                  {xs[i], ys[i], sizes[i], sizes[i]}, Color{1, 1, 1, 1}, kPanelOrder);
        star->sprite = "star";
        stars->StarImage[i] = star;
    }
    stars->RuleText = ui::Label(e, panel, panel->name + "StarsRule", {540, y - 115, 960, 50}, "", 30, kPanelOrder + 1);
    stars->RuleText->color = {0.85f, 0.9f, 1.f, 1};
    GameObject* chime = e.CreateObject("StarChime", stars->gameObject());
    stars->Chime = chime->AddComponent<AudioSource>();
    stars->Chime->clip = Audio::Load("Sound/star");
    auto* burst = e.CreateObject(panel->name + "Confetti", panel)->AddComponent<Confetti>();
    burst->rect = {540, y, 700, 80};
    // 150, so the confetti falls in front of the stars at 100 and the rule's line at 101.
    burst->order = kPanelOrder + 50;
    stars->Burst = burst;
}

}  // namespace kit

void PanelView::AddSummary(Engine& e, GameObject* panel, float y, float step) {
    Summary s;
    s.panel = panel;
    const Color caption{0.85f, 0.9f, 1.f, 1};
    s.goals = ui::Label(e, panel, panel->name + "Goals", {540, y, 900, 70}, "", 50);
    s.coins = ui::Label(e, panel, panel->name + "Coins", {540, y - step, 900, 70}, "", 50);
    s.time = ui::Label(e, panel, panel->name + "Time", {540, y - 2 * step, 900, 70}, "", 50);
    // Just above the panel's title, which sits at its layer's text order.
    int order = 0;
    std::vector<Text*> texts;
    panel->GetComponentsInChildren(texts);
    // The highest order among the panel's texts is used for all three lines, so the title must
    // exist before this call to be counted.
    for (Text* t : texts) order = std::max(order, t->order);
    for (Text* t : {s.goals, s.coins, s.time}) {
        t->color = caption;
        t->order = order;
    }
    summaries.push_back(s);
}

void PanelView::Start() {
    // The handler only raises a flag, so a turn prepared behind a panel or during the count-down
    // waits for LateUpdate. OnDestroy must remove it under the same owner and name, since the
    // lambda holds `this`.
    Kick::EventDidPrepareNewTurn.Add(this, "OnNewTurn", [this] { turnPending_ = true; });
}

void PanelView::OnDestroy() { Kick::EventDidPrepareNewTurn.Remove(this, "OnNewTurn"); }

// True when no listed part is active. Null entries are skipped, but an empty list means there is
// nothing to judge by and counts as not hidden.
bool PanelView::KeeperBodyHidden() const {
    if (!gm || gm->GoalKeeperBody.empty()) return false;
    for (GameObject* part : gm->GoalKeeperBody)
        if (part && part->activeSelf()) return false;
    return true;
}

void PanelView::LateUpdate() {
    bool anyShown = false;
    for (GameObject* p : covering)
        if (p && p->activeInHierarchy()) anyShown = true;
    // Acts on the change only. If one covering panel closes and another opens before the next
    // check, the view stays covered and the HUD does not flash up between them.
    if (anyShown && !covered_) Cover();
    else if (!anyShown && covered_) Uncover();
    // Time played: a replay of the last shot is watched, not played.
    if (!covered_ && !ShotReplay::Busy()) levelSeconds_ += Time::deltaTime;

    if (covered_) {
        // A failure that follows a declined offer shows its panel while still covered.
        FillSummaries();
        // Hold the view: nothing that finishes the shot moves the camera into the goal meanwhile.
        if (CameraManager::share && CameraManager::share->_cameraMain) {
            Transform& t = CameraManager::share->_cameraMain->transform;
            t.SetPosition(viewPosition);
            t.SetRotation(LookRotation(viewTarget - viewPosition));
        }
        // Leaving here keeps `turnPending_` set, so the cue is not lost behind the panel.
        return;
    }
    // A turn begins once the HUD is up (after the count-down for the first one).
    if (turnPending_ && hud && hud->activeInHierarchy()) {
        turnPending_ = false;
        if (openGoalCue && KeeperBodyHidden()) openGoalCue->Play();
    }
}

void PanelView::Cover() {
    covered_ = true;
    // Read before the HUD is hidden, since Uncover relies on it: a HUD that was already off, as in
    // the count-down, must not be switched on by a closing panel.
    hudWasActive_ = hud && hud->activeSelf();
    if (hud) hud->SetActive(false);
    if (openGoalCue) openGoalCue->progress = 1;
    if (CameraSwitching::share && !CameraSwitching::share->IsFront()) CameraSwitching::share->SetIsFront(true);
    if (CameraManager::share) {
        CameraManager::share->reset();
        CameraManager::share->turnOn();
    }
}

void PanelView::Uncover() {
    covered_ = false;
    if (hud && hudWasActive_) hud->SetActive(true);
}

void PanelView::FillSummaries() {
    if (!gm) return;
    const int level = gm->CurrentLevel;
    // Levels count from 1 and the list from 0, so level 3 reads entry 2. A level outside the list
    // shows a target of 0.
    const int target = level >= 1 && level <= static_cast<int>(gm->TargetPoint.size()) ? gm->TargetPoint[level - 1] : 0;
    // Every goal pays 15 coins a level number; bought chances are not earnings.
    const int earned = gm->TargetAchieved * 15 * level;
    // Runs on every covered frame, so a panel that opens late is still filled. Four goals on level
    // 3 show 4 * 15 * 3 = 180 coins.
    for (const Summary& s : summaries) {
        if (!s.panel || !s.panel->activeInHierarchy()) continue;
        s.goals->SetText("GOALS  " + FormatInt(gm->TargetAchieved, 2) + " / " + FormatInt(target, 2));
        s.coins->SetText("COINS EARNED  " + std::to_string(earned) + " $");
        s.time->SetText("TIME  " + kit::ClockText(levelSeconds_));
    }
}

}  // namespace tb
