/*
 * Remembers whether the keeper touched the ball since the last kick and, when the judge reports no
 * goal, picks the banner text from that.
 */
#include "match/goal/ShotOutcome.h"

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/shot/Kick.h"

namespace tb {

void ShotOutcome::Start() {
    // Cleared at each kick, so a touch in one shot cannot label the next.
    Kick::EventShoot.Add(this, "outcomeShoot", [this] { keeperTouched_ = false; });
    GoalKeeper::EventBallHitGK.Add(this, "outcomeKeeper", [this] { keeperTouched_ = true; });
    GoalDetermine::EventFinishShoot.Add(this, "outcomeFinish", [this](bool isGoal, Area) { onFinish(isGoal); });
}

void ShotOutcome::OnDestroy() {
    Kick::EventShoot.Remove(this, "outcomeShoot");
    GoalKeeper::EventBallHitGK.Remove(this, "outcomeKeeper");
    GoalDetermine::EventFinishShoot.Remove(this, "outcomeFinish");
}

void ShotOutcome::onFinish(bool isGoal) {
    if (isGoal) return;
    // The text is set before the animation starts, so the banner never opens with the previous
    // result.
    if (Label) Label->SetText(keeperTouched_ ? "SAVED!" : "MISSED");
    if (Show) Show->Play();
}

}  // namespace tb
