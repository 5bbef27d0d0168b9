#pragma once
// The sound-effect manager of a scene: one player per cue, created on first use as a child of the manager
// and reused; background themes that replace each other; muting of music and effects; silence while the
// application is paused.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"

namespace tb {

enum class SOUND_NAME : int32_t {
    Shoot = 0,
    GoalKeeper_Catch = 1,
    Whistle = 2,
    Crowd_Goal = 3,
    Crowd_Out = 4,
    Button = 5,
    Ball_Hit_Bar = 6,
    Ball_Hit_Net = 7,
    Ball_Hit_Player_Wall = 8,
    Ball_Hit_Goal = 9,
    Ball_Hit_Goal_Extra = 10,
    BG_Crowd = 11,
    BG_Menu = 12,
    BG_Menu1 = 13,
    None = 14,
};

// The cue's resource path ("" for None and anything past the table) and its name ("Shoot", ...).
std::string SoundPath(SOUND_NAME type);
std::string SoundCueName(SOUND_NAME type);

class SoundManager : public Component {
public:
    static inline SoundManager* share = nullptr;
    // (background music on, effects on), at every re-check.
    static inline Event<bool, bool> EventRecheckAllSound = Event<bool, bool>::WithEmptyHandler();

    std::map<SOUND_NAME, GameObject*> soundBG;
    std::map<SOUND_NAME, GameObject*> soundSFX;
    SOUND_NAME currentThemeSound = SOUND_NAME::None;
    bool isSFXOn = true;
    bool isBGMusicOn = true;
    bool _backUpStateSFX = true;
    bool _backUpStateBG = true;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    GameObject* playSoundSFX(SOUND_NAME type);
    GameObject* playSoundBackGround(SOUND_NAME type);
    std::shared_ptr<AudioClip> getSound(SOUND_NAME type) const;

    bool IsSFXOn() const { return isSFXOn; }
    void SetIsSFXOn(bool value);
    bool IsBGMusicOn() const { return isBGMusicOn; }
    void SetIsBGMusicOn(bool value);

    void recheckAllSound();
    void turnOffSoundTemporary();
    void recoverSoundState();
    void clearAll();
    void onClick_Button() { playSoundSFX(SOUND_NAME::Button); }

private:
    bool _pausedByApplication = false;
    // Whether a table's object is still one of this manager's living sound objects.
    bool Alive(GameObject* go) const;
    GameObject* CreateSound(SOUND_NAME type, bool loop);
    static void SetMuted(const std::map<SOUND_NAME, GameObject*>& table, bool muted);
};

}  // namespace tb
