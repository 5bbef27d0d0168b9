/*
 * Runs a loop of practice turns and lets the match objects be tuned and replayed meanwhile.
 * SetMode starts a turn through NextTurn, which resets the shooter, keeper, goal and camera, and
 * in the demonstrations schedules ComputerShot. The end-of-shot event reaches OnFinish, which
 * schedules NextTurn again. SetMode and Play cancel whatever is pending. Shared match objects are
 * checked for null before use, so the bench also runs when some are absent.
 */
#include "workshop/WorkshopBench.h"

#include <algorithm>
#include <cstdio>

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/keeper/GoalKeeperRecord.h"
#include "match/keeper/ShootRecord.h"
#include "match/keeper/ShotReplay.h"
#include "match/setpiece/AI_Kicking.h"
#include "match/setpiece/CameraManager.h"
#include "match/shot/Kick.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/render/Render.h"

namespace tb {

namespace {
const char* ModeName(WorkshopBench::Mode m) {
    switch (m) {
        case WorkshopBench::Mode::Player: return "YOUR SHOTS";
        case WorkshopBench::Mode::KeeperDemo: return "KEEPER DEMO";
        case WorkshopBench::Mode::ShooterDemo: return "SHOOTER DEMO";
    }
    return "";
}
}  // namespace

void WorkshopBench::Start() {
    // The handler captures this, so OnDestroy must remove it under the same owner and name before
    // the object goes.
    GoalDetermine::EventFinishShoot.Add(this, "workshop", [this](bool g, Area a) { OnFinish(g, a); });
    SetMode(Mode::Player);
}

void WorkshopBench::OnDestroy() { GoalDetermine::EventFinishShoot.Remove(this, "workshop"); }

void WorkshopBench::SetMode(Mode m) {
    _mode = m;
    // Calls scheduled by the old mode are dropped first; otherwise a late NextTurn or ComputerShot
    // would break into the turn laid out below.
    CancelInvoke();
    ClearPath();
    if (shooter) shooter->willBeShootByUser = m == Mode::Player;
    // The shooter's demonstration is the computer shooter alone.
    if (keeper) keeper->SetActive(m != Mode::ShooterDemo);
    if (status) status->SetText(ModeName(m));
    NextTurn();
}

void WorkshopBench::SetShotFactor(const std::string& factor, float value) {
    Kick* k = shooter;
    if (!k) return;
    if (factor == "up") k->factorUpConstant = value;
    else if (factor == "down") k->factorDownConstant = value;
    else if (factor == "side") k->factorLeftRightConstant = value;
    else if (factor == "bend") k->factorLeftRightMultiply = value;
    else return;
    // The factors are recalculated after a constant changes; an unknown name has already returned
    // and changes nothing.
    k->calculateFactors();
}

void WorkshopBench::SetComputerDifficulty(float value) {
    // Out-of-range input is pulled to the nearest end, so 1.4 becomes 1.
    if (shooter) shooter->_difficulty = std::clamp(value, 0.f, 1.f);
}

void WorkshopBench::SetComputerCurve(float value) {
    if (shooter) shooter->_curveLevel = std::clamp(value, 0.f, 1.f);
}

void WorkshopBench::SetKeeperLevel(int level) {
    if (GoalKeeperLevel::share)
        GoalKeeperLevel::share->setLevel(std::clamp(level, 0, GoalKeeperLevel::share->getMaxLevel()));
}

void WorkshopBench::SetFlyDistance(float value) {
    if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->setFlyDistance(std::max(0.f, value));
}

void WorkshopBench::Record(bool on) {
    // The recorders capture every shot; "record" keeps the whole flight instead of stopping near the goal.
    if (ShootRecord::share) ShootRecord::share->fullRecord = on;
    if (replayStatus) replayStatus->SetText(on ? "RECORDING WHOLE SHOTS" : "RECORDING TO THE LINE");
}

bool WorkshopBench::Play() {
    // Drops the turn OnFinish may have scheduled, which would reset the shooter and camera in the
    // middle of the replay.
    CancelInvoke();
    const bool ok = ShotReplay::share && ShotReplay::share->ReplayLastShot();
    if (replayStatus) replayStatus->SetText(ok ? "REPLAY" : "NOTHING RECORDED");
    return ok;
}

void WorkshopBench::Stop() {
    if (ShotReplay::share) ShotReplay::share->StopReplay();
    else if (GoalKeeperRecord::share) GoalKeeperRecord::share->StopReplay();
    if (ShootRecord::share) ShootRecord::share->shouldReplay = false;
    Time::timeScale = 1;
    // LateUpdate sets the time scale to 0 on each frame while this is 0, so restoring the time
    // scale alone would not last.
    _stepFrames = -1;
    if (replayStatus) replayStatus->SetText("STOPPED");
}

void WorkshopBench::Step() {
    // One frame of play, then held still: the replay (or the live turn) moves on a frame at a time.
    Time::timeScale = 1;
    _stepFrames = 1;
    if (replayStatus) replayStatus->SetText("STEP");
}

void WorkshopBench::LateUpdate() {
    if (_stepFrames < 0) return;
    // Step sets the count to 1, so the next LateUpdate brings it to 0 and freezes time. It then
    // stays at 0 and holds the freeze until Step or Stop changes it.
    if (_stepFrames > 0) --_stepFrames;
    if (_stepFrames == 0) Time::timeScale = 0;
}

void WorkshopBench::NextTurn() {
    if (!shooter) return;
    shooter->reset(spot.x, spot.y);
    if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->reset();
    // An inactive keeper is not reset; the shooter's demonstration switches `keeper` off.
    if (GoalKeeper::share && GoalKeeper::share->gameObject()->activeInHierarchy()) GoalKeeper::share->reset();
    if (GoalDetermine::share) GoalDetermine::share->reset();
    if (CameraManager::share) CameraManager::share->reset();
    // In Player mode nothing is scheduled, and the turn waits for the user's kick.
    if (_mode != Mode::Player) Invoke([this] { ComputerShot(); }, shotDelay);
}

void WorkshopBench::ComputerShot() {
    // This method is public, so it checks the mode itself: a direct call during the player's turn
    // does nothing.
    if (!shooter || _mode == Mode::Player) return;
    shooter->shoot();
    if (_mode == Mode::ShooterDemo) DrawPath();
}

void WorkshopBench::OnFinish(bool isGoal, Area) {
    // The tally runs on across mode changes, since SetMode does not clear it; two goals in three
    // shots show as 2/3.
    ++_shots;
    if (isGoal) ++_goals;
    if (status) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s  %s  %d/%d", ModeName(_mode), isGoal ? "GOAL" : "NO GOAL", _goals, _shots);
        status->SetText(buf);
    }
    Invoke([this] { NextTurn(); }, nextTurnDelay);
}

void WorkshopBench::DrawPath() {
    ClearPath();
    if (!shooter) return;
    // Built on the first call and shared by every marker after that.
    static const auto mat = [] {
        auto m = std::make_shared<Material>();
        m->name = "WorkshopPath";
        m->shader = "Unlit";
        m->color = {1, 0.85f, 0.1f, 1};
        return m;
    }();
    for (const Vector3& p : shooter->_ballPath) {
        GameObject* dot = Engine::Current().CreateObject("PlannedPathPoint");
        dot->transform.SetPosition(p);
        auto* r = dot->AddComponent<Renderer>();
        r->mesh = MeshKind::Sphere;
        r->size = Vector3(0.12f);
        r->sharedMaterial = mat;
        _pathMarkers.push_back(dot);
    }
}

void WorkshopBench::ClearPath() {
    for (GameObject* g : _pathMarkers)
        if (g) Engine::Current().Destroy(g);
    // Emptied along with the objects, so the list keeps no pointers to destroyed markers and a
    // second call finds nothing to destroy.
    _pathMarkers.clear();
}

}  // namespace tb
