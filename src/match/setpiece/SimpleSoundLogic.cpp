/*
 * Turns four static events of a shot into sound cues played through the shared SoundManager. Start
 * subscribes under this object and a name, and OnDestroy removes the same pairs. OnShoot clears
 * two flags that OnBallContact sets, so repeated contacts stay quiet until the next kick.
 */
#include "match/setpiece/SimpleSoundLogic.h"

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/setpiece/SoundManager.h"
#include "match/shot/Kick.h"

namespace tb {

namespace {
// Without a manager the cue is dropped, so the handlers need no check of their own.
void Play(SOUND_NAME cue) {
    if (SoundManager::share) SoundManager::share->playSoundSFX(cue);
}
}  // namespace

void SimpleSoundLogic::Start() {
    Kick::EventShoot.Add(this, "OnShoot", [this] { OnShoot(); });
    GoalKeeper::EventBallHitGK.Add(this, "OnBallHitGK", [this] { OnBallHitGK(); });
    GoalDetermine::EventFinishShoot.Add(this, "OnGoal", [this](bool g, Area a) { OnGoal(g, a); });
    Kick::EventOnCollisionEnter.Add(this, "OnBallContact", [this](const Collision& c) { OnBallContact(c); });
}

void SimpleSoundLogic::OnDestroy() {
    Kick::EventShoot.Remove(this, "OnShoot");
    GoalKeeper::EventBallHitGK.Remove(this, "OnBallHitGK");
    GoalDetermine::EventFinishShoot.Remove(this, "OnGoal");
    Kick::EventOnCollisionEnter.Remove(this, "OnBallContact");
}

void SimpleSoundLogic::OnShoot() {
    _netHeard = _blockHeard = false;
    Play(SOUND_NAME::Shoot);
}

void SimpleSoundLogic::OnBallHitGK() { Play(SOUND_NAME::GoalKeeper_Catch); }

void SimpleSoundLogic::OnGoal(bool isGoal, Area area) {
    if (!isGoal) {
        Play(SOUND_NAME::Crowd_Out);
        return;
    }
    // Area::None gets the plain signal just as Normal does; the remaining areas get the extra one.
    Play(area == Area::Normal || area == Area::None ? SOUND_NAME::Ball_Hit_Goal : SOUND_NAME::Ball_Hit_Goal_Extra);
    if (cheerOnGoal) Play(SOUND_NAME::Crowd_Goal);
}

void SimpleSoundLogic::OnBallContact(const Collision& collision) {
    // Tags not named below make no sound here.
    const std::string& tag = collision.tag;
    if (tag == "Net" && !_netHeard) {
        _netHeard = true;
        Play(SOUND_NAME::Ball_Hit_Net);
    } else if ((tag == "Wall" || tag == "Obstacle") && !_blockHeard) {
        _blockHeard = true;
        Play(SOUND_NAME::Ball_Hit_Player_Wall);
    }
}

}  // namespace tb
