#pragma once
// Audio players and clips. Clips are loaded by resource path ("Sound/shoot"); a backend plays them (SDL audio
// with its own mix in the window; silent headless). Every start of a player goes to the trace.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/core/Engine.h"

namespace tb {

struct AudioClip {
    std::string path;  // resource path, e.g. "Sound/shoot"
    float length = 1;  // seconds
};

class AudioSource;

// The player's switch: the player's sound switch or music switch (kept by the game) silences it.
enum class AudioGroup { Sound, Music };

// What actually makes sound. The silent backend only keeps time, so isPlaying is right headless too.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void Play(AudioSource& source) = 0;
    virtual void Stop(AudioSource& source) = 0;
    virtual void SetVolume(AudioSource& source) = 0;
    virtual bool IsPlaying(const AudioSource& source) const = 0;
    virtual void Forget(AudioSource& source) { (void)source; }
    // Pauses or resumes everything that plays (the game is held under a full-screen ad or without focus).
    virtual void PauseAll(bool paused) { (void)paused; }
    virtual float ClipLength(const std::string& path) const;
};

class Audio {
public:
    // The backend in use; the silent one until the window installs a real one.
    static AudioBackend& Backend();
    static void SetBackend(AudioBackend* backend);
    // Clips by resource path; the length is the backend's, or a registered one.
    static std::shared_ptr<AudioClip> Load(const std::string& path);
    static void RegisterClipLength(const std::string& path, float seconds);
    // Registers the length of every WAV file in `dir` as the clip "Sound/<file name without .wav>", so the
    // silent backend knows how long each clip plays. Returns how many it read.
    static int RegisterClipLengthsFrom(const std::string& dir);
    // Seconds of sound in a PCM WAV file from its header alone, or a negative number when it is not one.
    static double WavSeconds(const std::filesystem::path& file);
    // A switched-off group starts no player. Switching it off stops its players; switching it back on
    // starts again the looping ones that the switch stopped (music and ambience come back, a one-shot not).
    static void SetGroupOn(AudioGroup group, bool on);
    static bool GroupOn(AudioGroup group);
};

class AudioSource : public Component {
public:
    ~AudioSource() override;
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;
    AudioGroup group = AudioGroup::Sound;

    void Awake() override;
    void OnDestroy() override;
    void OnDisable() override;
    void Play();
    void Stop();
    void PlayOneShot(const std::shared_ptr<AudioClip>& c);
    void SetVolume(float v);
    bool isPlaying() const;

    // Backend bookkeeping.
    double startedAt = -1;  // unscaled time of the last start
    int channel = -1;
    bool stoppedBySwitch = false;  // a looping player that its group's switch stopped
};

}  // namespace tb
