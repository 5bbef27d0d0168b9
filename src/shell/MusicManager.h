#pragma once
// Background music across scenes: one player, a list of songs, silenced during play.
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"

namespace tb {

class MusicManager : public Component {
public:
    static inline MusicManager* instance = nullptr;
    std::vector<std::shared_ptr<AudioClip>> songs;
    int32_t currentSong = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void pauseMusic();
    void resumeMusic();
    void changeMusic();
    void StopWatchSound();
    void backgroundSound();

private:
    AudioSource* player() const;
};

}  // namespace tb
