/*
 * Keeps one sound player across scene loads: the first to wake registers itself in the shared
 * pointer, and a later one destroys its own object.
 */
#include "shell/SoundController.h"

namespace tb {

void SoundController::Awake() {
    if (instance && instance != this) {
        Engine::Current().Destroy(gameObject());
        return;
    }
    Engine::Current().DontDestroyOnLoad(gameObject());
    instance = this;
}

void SoundController::Start() {
    if (instance == this) Engine::Current().DontDestroyOnLoad(gameObject());
}

void SoundController::OnDestroy() {
    // A duplicate destroyed by Awake must not clear the survivor's registration.
    if (instance == this) instance = nullptr;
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
