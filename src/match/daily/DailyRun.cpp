/*
 * Takes a daily run from its first recorded step to the result panel. BeginRun resets the clock
 * and installs the pointer observer, StartPressed places the first kick, and GoalDetermine's event
 * then drives the run: a judgement updates score and streak, and either schedules the next
 * PlaceTurn or calls Finish. The recording is kept in statics and not in the component, so it can
 * begin before the component exists and be read after it is gone. Delayed tasks and the event
 * subscription capture the component, so OnDestroy has to remove them.
 */
#include "match/daily/DailyRun.h"

#include <algorithm>
#include <cmath>

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/setpiece/AI_Kicking.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/DemoShoot.h"
#include "match/setpiece/RunAfter.h"
#include "match/setpiece/SlowMotion.h"
#include "match/setpiece/Wall.h"
#include "match/shot/Kick.h"
#include "platform/ads/AdService.h"
#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/render/UiInput.h"
#include "shell/MusicManager.h"
#include "shell/PopUpManager.h"

namespace tb {

namespace {
// Built on first use and reused: BeginRun overwrites it for the next run.
DailyRecord& Recording() {
    static DailyRecord r;
    return r;
}
// Gates the observer: opened by BeginRun, closed by Finish or by the destruction of the current
// run.
bool recordingOpen = false;

// "x1.5", "x2": the multiplier as the HUD shows it.
std::string MultiplierText(double m) {
    // Rounding to whole tenths avoids float noise: 1.5 gives 15 and "x1.5", 2 gives 20 and "x2",
    // 1.25 gives 13 and "x1.3".
    const long tenths = std::lround(m * 10);
    return "x" + std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
}
}  // namespace

// No goal yet, or an empty table, counts as 1. With the default five entries a seventh goal in a
// row uses index 4, which is 3.
double DailyScoring::Multiplier(int inRow) const {
    if (streak.empty() || inRow < 1) return 1;
    return streak[static_cast<size_t>(std::min<int>(inRow, static_cast<int>(streak.size())) - 1)];
}

// With the defaults, a second goal in a row is worth 100 * 1.5 = 150, and a top corner as the
// third 150 * 2 = 300.
long long DailyScoring::Points(bool corner, int inRow) const {
    return std::llround((corner ? topCorner : goal) * Multiplier(inRow));
}

void DailyRun::BeginRun(const std::string& date, uint64_t seed, int width, int height) {
    clock = 0;
    stepping = true;
    ++generation;
    DailyRecord& r = Recording();
    r = DailyRecord{};
    r.date = date;
    r.seed = seed;
    r.width = width;
    r.height = height;
    recordingOpen = true;
    // An event handed to the game now is taken in by the coming step.
    static bool held = false;
    // The observer runs after this function has returned, so the flag is static. Its initializer
    // runs once per process, hence the reset for a run that follows one left with a press held.
    held = false;
    UiInput::observer = [](int kind, Vector2& p) {
        if (!recordingOpen) return;
        // A finger dragged past the window's edge stays on the screen's edge: the run sees what its record
        // can hold.
        const DailyRecord& size = Recording();
        p.x = std::clamp(p.x, 0.f, static_cast<float>(size.width));
        p.y = std::clamp(p.y, 0.f, static_cast<float>(size.height));
        // A move with no press held changes nothing (a mouse passing over the window): not kept.
        if (kind == 1 && !held) return;
        held = kind != 2;
        DailyRecord& rec = Recording();
        // The same cap that DailyRecord::Parse applies to the list.
        if (rec.events.size() >= kDailyMaxEvents) return;
        // With the clock at 41 the event is stamped 42. Before the first step it is stamped 1, the
        // lowest frame ParsePointerEvents accepts.
        rec.events.push_back({clock + 1, static_cast<DailyPointer::Kind>(kind), p});
    };
}

const DailyRecord& DailyRun::record() { return Recording(); }

namespace {
// Kept apart from the running record, which the next BeginRun clears.
DailyRecord& LastCompleted() {
    static DailyRecord r;
    return r;
}
}  // namespace

const DailyRecord& DailyRun::lastCompleted() { return LastCompleted(); }

void DailyRun::Awake() { share = this; }

void DailyRun::Start() {
    GoalDetermine::EventFinishShoot.Add(this, "OnShotFinished", [this](bool g, Area a) { OnShotFinished(g, a); });
    if (startPanel) startPanel->SetActive(true);
    // The sets stay hidden until PlaceTurn shows the one of its kick.
    for (const DailyTurn& t : turns)
        if (t.hurdles) t.hurdles->SetActive(false);
    ShowHud();
    // The banner, asked for as the level game's start asks for it (shown again if something hid it).
    if (AdService::Instance) AdService::Instance->ShowBannerAds();
}

void DailyRun::OnDestroy() {
    GoalDetermine::EventFinishShoot.Remove(this, "OnShotFinished");
    // Pending tasks hold this pointer and must not run once the component is gone.
    RunAfter::removeTasks(this);
    // Left during the kicks (the menu, another try): the music and any held pop-up come back with the menus.
    SetPlaying(false);
    // If a newer run has already taken share, the stepping flag, the recording and the observer
    // are left to it.
    if (share != this) return;
    share = nullptr;
    stepping = false;
    recordingOpen = false;
    UiInput::observer = nullptr;
}

void DailyRun::StartPressed() {
    // A second press would place the first kick again in the middle of the run.
    if (started_) return;
    started_ = true;
    if (startPanel) startPanel->SetActive(false);
    Debug::Log("Daily: run of " + Recording().date + " started");
    SetPlaying(true);
    PlaceTurn(0);
}

void DailyRun::PlaceTurn(int k) {
    if (k < 0 || k >= static_cast<int>(turns.size())) return;
    // From here a judgement counts again; OnShotFinished ignores them between a judged shot and
    // this point.
    waiting_ = false;
    const DailyTurn& t = turns[static_cast<size_t>(k)];
    for (size_t i = 0; i < turns.size(); ++i)
        if (turns[i].hurdles) turns[i].hurdles->SetActive(static_cast<int>(i) == k);
    Kick* kick = AI_Kicking::shareAI ? static_cast<Kick*>(AI_Kicking::shareAI) : Kick::share;
    // The kick is reset before the wall is set, because setWall below is given the ball's
    // position.
    if (kick) kick->reset(t.spot.x, t.spot.y);
    if (GoalKeeperLevel::share) GoalKeeperLevel::share->setLevel(t.keeper);
    if (SlowMotion::share) SlowMotion::share->reset();
    if (DemoShoot::ResetFlyingKeeper) DemoShoot::ResetFlyingKeeper();
    if (GoalKeeper::share) GoalKeeper::share->reset();
    if (GoalDetermine::share) GoalDetermine::share->reset();
    if (Wall* wall = Wall::share) {
        wall->SetIsWall(t.wall);
        if (t.wall && kick && kick->_ball) wall->setWall(kick->_ball->position());
    }
    if (CameraManager::share) CameraManager::share->reset();
    ShowHud();
}

void DailyRun::OnShotFinished(bool goal, Area area) {
    // A judgement before START, after the last kick or while the next one is pending is dropped,
    // so a kick is counted once.
    if (!started_ || finished_ || waiting_) return;
    waiting_ = true;
    ++judged_;
    if (goal) {
        // Raised before the points are worked out, since Points counts goals from 1. Three goals
        // in a row, the last in a top corner, give 100 + 150 + 300 = 550 with the defaults.
        ++inRow_;
        if (goalShow) goalShow->Play();
        const bool corner = area == Area::CornerLeft || area == Area::CornerRight;
        const long long points = scoring.Points(corner, inRow_);
        score_ += points;
        Debug::Log("Daily: kick " + std::to_string(judged_) + " goal" + (corner ? " in the top corner" : "") + ", " +
                   std::to_string(points) + " points");
    } else {
        inRow_ = 0;
        Debug::Log("Daily: kick " + std::to_string(judged_) + " no goal");
    }
    ShowHud();
    if (judged_ >= static_cast<int>(turns.size())) {
        Finish();
        return;
    }
    // The count of judged kicks is also the index of the next turn: after the first kick it is 1,
    // the second entry.
    const int next = judged_;
    RunAfter::runAfter(
        this, [this, next] { PlaceTurn(next); }, nextKickAfter);
}

void DailyRun::Finish() {
    finished_ = true;
    recordingOpen = false;
    DailyRecord& r = Recording();
    // The record ends at the step of the last judgement; the pause before the result panel is not
    // part of it.
    r.frames = clock;
    r.score = score_;
    LastCompleted() = r;
    Debug::Log("Daily: run over, score " + std::to_string(score_));
    RunAfter::runAfter(
        this, [this] { ShowResult(); }, nextKickAfter);
    if (onRecorded) onRecorded(r);
}

void DailyRun::ShowResult() {
    if (resultScoreText) resultScoreText->SetText("SCORE " + std::to_string(score_));
    if (resultBestText) {
        // Equalling the old best shows "BEST", not "NEW BEST!".
        const long long best = std::max(previousBest, score_);
        resultBestText->SetText(score_ > previousBest ? "NEW BEST!" : "BEST " + std::to_string(best));
    }
    if (resultPanel) resultPanel->SetActive(true);
    resultShown_ = true;
    SetPlaying(false);
}

void DailyRun::SetPlaying(bool playing) {
    // Repeated calls do nothing, so OnDestroy can ask for false even if play never began or the
    // result panel has already ended it.
    if (playing == shellHeld_) return;
    shellHeld_ = playing;
    if (MusicManager* music = MusicManager::instance) {
        if (playing) music->pauseMusic();
        else music->resumeMusic();
    }
    if (PopUpManager* popUps = PopUpManager::instance) popUps->HoldPopUps(playing);
}

void DailyRun::ShowHud() {
    if (scoreText) scoreText->SetText(std::to_string(score_));
    // After the last kick the number would run one past the end, so it is capped: 10/10 and not
    // 11/10.
    const int kick = std::min(judged_ + 1, static_cast<int>(turns.size()));
    if (kickText) kickText->SetText(std::to_string(kick) + "/" + std::to_string(turns.size()));
    // The multiplier the next goal earns.
    if (streakText) streakText->SetText(MultiplierText(scoring.Multiplier(inRow_ + 1)));
}

}  // namespace tb
