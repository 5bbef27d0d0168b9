/*
 * Turns the kick, keeper and shot-result events into sound cues, each played through the shared
 * SoundManager. Start subscribes, OnDestroy unsubscribes, and while no manager exists a cue is
 * simply dropped.
 */
#include "match/setpiece/SimpleSoundLogic.h"

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/setpiece/SoundManager.h"
#include "match/shot/Kick.h"

namespace tb {

namespace {
void Play(SOUND_NAME cue) {
    if (SoundManager::share) SoundManager::share->playSoundSFX(cue);
}
}  // namespace

void SimpleSoundLogic::Start() {
    Kick::EventShoot.Add(this, "OnShoot", [this] { OnShoot(); });
    GoalKeeper::EventBallHitGK.Add(this, "OnBallHitGK", [this] { OnBallHitGK(); });
    GoalDetermine::EventFinishShoot.Add(this, "OnGoal", [this](bool g, Area a) { OnGoal(g, a); });
}

// The events are static and can outlive this component, and the handlers capture it, so each must
// be removed under the name it was added with.
void SimpleSoundLogic::OnDestroy() {
    Kick::EventShoot.Remove(this, "OnShoot");
    GoalKeeper::EventBallHitGK.Remove(this, "OnBallHitGK");
    GoalDetermine::EventFinishShoot.Remove(this, "OnGoal");
}

void SimpleSoundLogic::OnShoot() { Play(SOUND_NAME::Shoot); }

void SimpleSoundLogic::OnBallHitGK() { Play(SOUND_NAME::GoalKeeper_Catch); }

void SimpleSoundLogic::OnGoal(bool isGoal, Area area) {
    if (!isGoal) {
        Play(SOUND_NAME::Crowd_Out);
        return;
    }
    Play(area == Area::Normal || area == Area::None ? SOUND_NAME::Ball_Hit_Goal : SOUND_NAME::Ball_Hit_Goal_Extra);
    Play(SOUND_NAME::Crowd_Goal);
}

}  // namespace tb
