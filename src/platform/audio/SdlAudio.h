#pragma once
// The audio backend of the window: SDL2_mixer plays the clips, which are WAV files named after their resource
// path ("Sound/shoot" is <sound folder>/shoot.wav). Without an audio device the game stays on the silent
// backend and says so once in the log.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"

struct Mix_Chunk;

namespace tb {

class SdlAudio : public AudioBackend {
public:
    ~SdlAudio() override;

    // Opens the device and installs this backend. False (and the silent backend stays) when there is no
    // device; the reason goes to the log once.
    bool Open(const std::string& soundDir);
    // Closes the device and ends SDL's audio subsystem.
    void Close();
    bool isOpen() const { return open_; }

    void Play(AudioSource& source) override;
    void Stop(AudioSource& source) override;
    void SetVolume(AudioSource& source) override;
    bool IsPlaying(const AudioSource& source) const override;
    void Forget(AudioSource& source) override;
    void PauseAll(bool paused) override;
    float ClipLength(const std::string& path) const override;

    // Applies the players' volume and mute to their channels (once a frame).
    void Sync();
    // The file of a resource path, or empty when there is none.
    std::string FileOf(const std::string& path) const;
    // Errors met while loading or playing since the device opened.
    const std::vector<std::string>& errors() const { return errors_; }
    int channelsPlaying() const;
    // Clips held decoded in memory (each loaded when it first plays).
    int clipsLoaded() const { return static_cast<int>(chunks_.size()); }

private:
    Mix_Chunk* Chunk(const std::string& path) const;
    int ChannelOf(const AudioSource& s) const;

    bool open_ = false;
    bool subsystem_ = false;  // SDL's audio subsystem is started (also after a device failed to open)
    std::string dir_;
    mutable std::map<std::string, Mix_Chunk*> chunks_;
    mutable std::vector<std::string> errors_;
    std::vector<const AudioSource*> owners_;  // by channel
    int frequency_ = 44100, channels_ = 2;
    uint16_t format_ = 0;
};

}  // namespace tb
