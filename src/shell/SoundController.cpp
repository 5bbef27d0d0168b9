/*
 * Plays the two short sounds through one AudioSource and keeps the sound and music switches in
 * step between the store and the audio groups. Awake, Start and OnDestroy look after the static
 * instance pointer, while the switches are static and need no instance.
 */
#include "shell/SoundController.h"

#include "platform/core/SingleInstance.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

void SoundController::Awake() {
    if (!WakeSingleInstance(instance, this)) return;
    ApplyStoredSwitches();
}

void SoundController::Start() {
    // Only the object `instance` points to is kept across scene loads.
    if (instance == this) Engine::Current().DontDestroyOnLoad(gameObject());
}

void SoundController::OnDestroy() { ReleaseSingleInstance(instance, this); }

void SoundController::PlayClip(const std::shared_ptr<AudioClip>& clip) {
    AudioSource* p = gameObject()->GetComponent<AudioSource>();
    // Returning before Stop means a missing clip leaves the current sound playing.
    if (!p || !clip) return;
    p->Stop();
    p->clip = clip;
    p->Play();
}

void SoundController::ButtonSoundClip() { PlayClip(buttons); }
void SoundController::Whistle() { PlayClip(WhistleClip); }

bool SoundController::SoundOn() { return StoreKeys::SoundOn(); }
bool SoundController::MusicOn() { return StoreKeys::MusicOn(); }

void SoundController::SetSoundOn(bool on) {
    PlayerPrefs::SetInt(StoreKeys::kSoundOn, on ? 1 : 0);
    PlayerPrefs::Save();
    Audio::SetGroupOn(AudioGroup::Sound, on);
}

void SoundController::SetMusicOn(bool on) {
    PlayerPrefs::SetInt(StoreKeys::kMusicOn, on ? 1 : 0);
    PlayerPrefs::Save();
    Audio::SetGroupOn(AudioGroup::Music, on);
}

void SoundController::ApplyStoredSwitches() {
    Audio::SetGroupOn(AudioGroup::Sound, SoundOn());
    Audio::SetGroupOn(AudioGroup::Music, MusicOn());
}

}  // namespace tb
