/*
 * Keeps one AudioSource child per cue in two maps, one for looping themes and one for effects. The
 * play methods look a cue up, reuse its player if that is still alive, or else have CreateSound
 * build one. Whenever they start a sound they finish with recheckAllSound, which carries the two
 * switches over to the players' mute flags. An application pause saves both switches, turns them
 * off, and restores them on return.
 */
#include "match/setpiece/SoundManager.h"

#include "platform/core/Log.h"

namespace tb {

namespace {
struct Cue {
    const char* name;
    const char* path;
};
// Indexed by the value of SOUND_NAME, so the rows must keep the enum's order: Whistle is 2 and
// sits in the third row. None is 14, the number of rows, so it falls outside the table and the
// lookups below give their fallback.
constexpr Cue kCues[] = {
    {"Shoot", "Sound/shoot"},
    {"GoalKeeper_Catch", "Sound/goalkeeper_catch"},
    {"Whistle", "Sound/whistle"},
    {"Crowd_Goal", "Sound/crowd_goal"},
    {"Crowd_Out", "Sound/crowd_out"},
    {"Button", "Sound/button"},
    {"Ball_Hit_Bar", "Sound/ball_hit_bar"},
    {"Ball_Hit_Net", "Sound/ball_hit_net"},
    {"Ball_Hit_Player_Wall", "Sound/ball_hit_player_wall"},
    {"Ball_Hit_Goal", "Sound/ball_hit_goal_signal"},
    {"Ball_Hit_Goal_Extra", "Sound/ball_hit_goal_extra_signal"},
    {"BG_Crowd", "Sound/BG_crowd"},
    {"BG_Menu", "Sound/BG_Football_Menu"},
    {"BG_Menu1", "Sound/BG_Football_Fast"},
};
constexpr int kCueCount = static_cast<int>(sizeof(kCues) / sizeof(kCues[0]));

AudioSource* PlayerOf(GameObject* go) { return go ? go->GetComponent<AudioSource>() : nullptr; }
}  // namespace

std::string SoundPath(SOUND_NAME type) {
    const int i = static_cast<int>(type);
    return i >= 0 && i < kCueCount ? kCues[i].path : "";
}

std::string SoundCueName(SOUND_NAME type) {
    const int i = static_cast<int>(type);
    return i >= 0 && i < kCueCount ? kCues[i].name : "None";
}

void SoundManager::Awake() {
    share = this;
    soundBG.clear();
    soundSFX.clear();
    currentThemeSound = SOUND_NAME::None;
}

void SoundManager::Start() {
    // Gives recoverSoundState the starting switches to return to, even if nothing was turned off
    // before it.
    _backUpStateSFX = isSFXOn;
    _backUpStateBG = isBGMusicOn;
}

void SoundManager::OnDestroy() {
    if (share == this) share = nullptr;
}

// The maps hold plain pointers that can outlive their objects, so the address is first looked for
// in the engine's list and go is dereferenced only after a match. An object that now has another
// parent does not count either.
bool SoundManager::Alive(GameObject* go) const {
    if (!go) return false;
    for (auto& o : Engine::Current().objects())
        if (o.get() == go) return !go->destroyed() && go->parent() == gameObject();
    return false;
}

std::shared_ptr<AudioClip> SoundManager::getSound(SOUND_NAME type) const { return Audio::Load(SoundPath(type)); }

// Neither plays the sound nor enters it in a map; the callers do both.
GameObject* SoundManager::CreateSound(SOUND_NAME type, bool loop) {
    GameObject* go = Engine::Current().CreateObject("AudioSource", gameObject());
    auto* player = go->AddComponent<AudioSource>();
    const std::string path = SoundPath(type);
    // A cue without a clip gets a silent player.
    if (!path.empty()) player->clip = getSound(type);
    go->name = SoundCueName(type);
    player->loop = loop;
    // The themes answer the music switch; every cue answers the sound switch.
    player->group = loop ? AudioGroup::Music : AudioGroup::Sound;
    player->volume = 1.0f;  // all cues are two-dimensional: no attenuation by distance
    return go;
}

GameObject* SoundManager::playSoundSFX(SOUND_NAME type) {
    auto it = soundSFX.find(type);
    if (it != soundSFX.end()) {
        if (Alive(it->second)) {
            if (auto* p = PlayerOf(it->second)) {
                // A cue has a single player, so playing it again cuts its earlier sound short
                // instead of overlapping it.
                p->Stop();
                p->Play();
            }
            recheckAllSound();
            return it->second;
        }
        soundSFX.erase(it);
    }
    GameObject* go = CreateSound(type, false);
    soundSFX[type] = go;
    if (auto* p = PlayerOf(go)) p->Play();
    recheckAllSound();
    return go;
}

GameObject* SoundManager::playSoundBackGround(SOUND_NAME type) {
    // Null here means that the theme is already current, not that it failed.
    if (type == currentThemeSound) return nullptr;
    GameObject* theme = nullptr;
    auto it = soundBG.find(type);
    if (it != soundBG.end()) {
        if (Alive(it->second)) {
            theme = it->second;
            if (auto* p = PlayerOf(theme)) {
                // The reused player may have been left at another volume.
                p->SetVolume(1.0f);
                p->Play();
            }
        } else {
            soundBG.erase(it);
        }
    }
    if (!theme) {
        theme = CreateSound(type, true);
        soundBG[type] = theme;
        if (auto* p = PlayerOf(theme)) p->Play();
    }
    // currentThemeSound must still name the old theme here. If it were updated first, this lookup
    // would find the new theme and stop it.
    if (currentThemeSound != SOUND_NAME::None) {
        auto prev = soundBG.find(currentThemeSound);
        if (prev != soundBG.end()) {
            if (Alive(prev->second)) {
                if (auto* p = PlayerOf(prev->second)) p->Stop();
            } else {
                soundBG.erase(prev);
            }
        }
    }
    currentThemeSound = type;
    recheckAllSound();
    return theme;
}

void SoundManager::SetMuted(const std::map<SOUND_NAME, GameObject*>& table, bool muted) {
    for (auto& [type, go] : table) {
        (void)type;
        AudioSource* p = PlayerOf(go);
        // Players already in the wanted state are left alone, so the backend hears only about
        // changes.
        if (!p || p->mute == muted) continue;
        p->mute = muted;
        p->SetVolume(p->volume);  // the backend takes the new state
    }
}

void SoundManager::recheckAllSound() {
    // Raised before the mute flags change, so listeners run while the players still have their old
    // state.
    EventRecheckAllSound.Raise(isBGMusicOn, isSFXOn);
    // Only the living players are touched; an entry whose object is gone is dropped at its next use.
    std::map<SOUND_NAME, GameObject*> bg, sfx;
    for (auto& [t, go] : soundBG)
        if (Alive(go)) bg[t] = go;
    for (auto& [t, go] : soundSFX)
        if (Alive(go)) sfx[t] = go;
    SetMuted(bg, !isBGMusicOn);
    SetMuted(sfx, !isSFXOn);
}

void SoundManager::SetIsSFXOn(bool value) {
    isSFXOn = value;
    recheckAllSound();
}

void SoundManager::SetIsBGMusicOn(bool value) {
    isBGMusicOn = value;
    recheckAllSound();
}

void SoundManager::turnOffSoundTemporary() {
    // Both switches are saved before either setter runs, since the setters overwrite them.
    _backUpStateSFX = isSFXOn;
    _backUpStateBG = isBGMusicOn;
    SetIsSFXOn(false);
    SetIsBGMusicOn(false);
}

void SoundManager::recoverSoundState() {
    SetIsSFXOn(_backUpStateSFX);
    SetIsBGMusicOn(_backUpStateBG);
}

void SoundManager::clearAll() {
    soundBG.clear();
    soundSFX.clear();
}

void SoundManager::OnApplicationPause(bool paused) {
    Debug::Log(std::string("Pause : ") + (paused ? "True" : "False"));
    // A repeated pause report must not save the silence itself as the state to come back to.
    if (paused == _pausedByApplication) {
        recheckAllSound();
        return;
    }
    _pausedByApplication = paused;
    if (paused) turnOffSoundTemporary();
    else recoverSoundState();
    // The two setters have each run a re-check already, so one pause raises EventRecheckAllSound
    // three times. In the first, effects are already off while the music switch is still
    // unchanged.
    recheckAllSound();
}

}  // namespace tb
