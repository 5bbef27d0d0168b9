#pragma once
// The audio backend of the window: SDL's own audio device plays the clips, which are WAV files named after their
// resource path ("Sound/shoot" is <sound folder>/shoot.wav), mixed here on a fixed set of channels. The game
// plays nothing but its own WAV clips, so no codec library is loaded for it. Without an audio device the game
// stays on the silent backend and says so once in the log.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"

#include <SDL_audio.h>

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
    // A clip decoded into the mix's format: mono 16-bit samples at the device's rate.
    using Clip = std::vector<int16_t>;
    struct Channel {
        std::shared_ptr<const Clip> clip;  // null: free
        size_t at = 0;                     // next sample
        bool loop = false, paused = false;
        int volume = kFullVolume;
    };
    static constexpr int kFullVolume = 128;

    std::shared_ptr<const Clip> ClipOf(const std::string& path) const;
    int ChannelOf(const AudioSource& s) const;
    bool Playing(int ch) const;  // with the device locked
    int StartOn(int ch, std::shared_ptr<const Clip> clip, bool loop);
    void Halt(int ch);
    static void Fill(void* self, Uint8* out, int bytes);

    bool open_ = false;
    bool subsystem_ = false;  // SDL's audio subsystem is started (also after a device failed to open)
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec deviceFormat_{};
    std::string dir_;
    mutable std::map<std::string, std::shared_ptr<const Clip>> chunks_;
    mutable std::vector<std::string> errors_;
    std::vector<const AudioSource*> owners_;  // by channel
    std::vector<Channel> mix_;                // by channel; read by the device's thread under its lock
    std::vector<int32_t> sum_;                // the device thread's mix of one buffer
};

}  // namespace tb
