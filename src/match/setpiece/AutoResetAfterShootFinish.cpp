/*
 * Each finished shot schedules DemoShoot's reset to run after resetAfter, as a task kept under
 * this game object. Preparing a new turn removes that task, so a turn begun by other means is not
 * reset again by the old one.
 */
#include "match/setpiece/AutoResetAfterShootFinish.h"

#include "match/goal/GoalDetermine.h"
#include "match/setpiece/DemoShoot.h"
#include "match/setpiece/RunAfter.h"
#include "match/shot/Kick.h"

namespace tb {

void AutoResetAfterShootFinish::Start() {
    RandomNewPos = true;
    GoalDetermine::EventFinishShoot.Add(this, "OnShootFinished", [this](bool g, Area a) { OnShootFinished(g, a); });
    Kick::EventDidPrepareNewTurn.Add(this, "OnNewTurn", [this] { OnNewTurn(); });
}

void AutoResetAfterShootFinish::OnDestroy() {
    GoalDetermine::EventFinishShoot.Remove(this, "OnShootFinished");
    Kick::EventDidPrepareNewTurn.Remove(this, "OnNewTurn");
    RunAfter::removeTasks(gameObject());
}

void AutoResetAfterShootFinish::OnShootFinished(bool, Area) {
    // Copied when the shot ends, so changing RandomNewPos during the delay affects only later
    // shots.
    const bool randomNewPos = RandomNewPos;
    RunAfter::runAfter(
        gameObject(),
        [randomNewPos] {
            if (DemoShoot::share) DemoShoot::share->Reset(randomNewPos);
        },
        resetAfter);
}

void AutoResetAfterShootFinish::OnNewTurn() { RunAfter::removeTasks(gameObject()); }

}  // namespace tb
