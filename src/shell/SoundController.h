#pragma once
#include <memory>

#include "platform/audio/Audio.h"

namespace tb {

// The button click and the referee's whistle, on one player (a new sound cuts the playing one off); and the
// player's sound and music switches, kept in the store and applied to every audio player.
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

    // The switches as stored; setting one stores and saves it and applies it at once.
    static bool SoundOn();
    static bool MusicOn();
    static void SetSoundOn(bool on);
    static void SetMusicOn(bool on);
    // Applies the stored switches to the audio players (at start, before anything plays).
    static void ApplyStoredSwitches();

private:
    void PlayClip(const std::shared_ptr<AudioClip>& clip);
};

}  // namespace tb
