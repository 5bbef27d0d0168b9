#include "shell/SoundController.h"

#include "platform/core/SingleInstance.h"

namespace tb {

void SoundController::Awake() {
    WakeSingleInstance(instance, this);
}

void SoundController::Start() {
    if (instance == this) Engine::Current().DontDestroyOnLoad(gameObject());
}

void SoundController::OnDestroy() {
    ReleaseSingleInstance(instance, this);
}

void SoundController::PlayClip(const std::shared_ptr<AudioClip>& clip) {
    AudioSource* p = gameObject()->GetComponent<AudioSource>();
    if (!p || !clip) return;
    p->Stop();
    p->clip = clip;
    p->Play();
}

void SoundController::ButtonSoundClip() { PlayClip(buttons); }
void SoundController::Whistle() { PlayClip(WhistleClip); }

}  // namespace tb
