#pragma once
#include <memory>

#include "platform/audio/Audio.h"

namespace tb {

// The button click and the referee's whistle, on one player (a new sound cuts the playing one off).
class SoundController : public Component {
public:
    static inline SoundController* instance = nullptr;
    std::shared_ptr<AudioClip> buttons;
    std::shared_ptr<AudioClip> WhistleClip;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void ButtonSoundClip();
    void Whistle();

private:
    void PlayClip(const std::shared_ptr<AudioClip>& clip);
};

}  // namespace tb
