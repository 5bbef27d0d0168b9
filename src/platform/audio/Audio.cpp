#include "platform/audio/Audio.h"

#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace tb {

namespace {
std::map<std::string, float>& Lengths() {
    static std::map<std::string, float> m;
    return m;
}

class SilentBackend : public AudioBackend {
public:
    void Play(AudioSource& s) override { s.startedAt = Time::unscaledTime; }
    void Stop(AudioSource& s) override { s.startedAt = -1; }
    void SetVolume(AudioSource&) override {}
    bool IsPlaying(const AudioSource& s) const override {
        if (s.startedAt < 0 || !s.clip) return false;
        return s.loop || Time::unscaledTime - s.startedAt < s.clip->length;
    }
};

SilentBackend g_silent;
AudioBackend* g_backend = &g_silent;
}  // namespace

float AudioBackend::ClipLength(const std::string& path) const {
    auto it = Lengths().find(path);
    return it == Lengths().end() ? 1.f : it->second;
}

AudioBackend& Audio::Backend() { return *g_backend; }
void Audio::SetBackend(AudioBackend* backend) { g_backend = backend ? backend : &g_silent; }

std::shared_ptr<AudioClip> Audio::Load(const std::string& path) {
    auto c = std::make_shared<AudioClip>();
    c->path = path;
    c->length = g_backend->ClipLength(path);
    return c;
}

void Audio::RegisterClipLength(const std::string& path, float seconds) { Lengths()[path] = seconds; }

AudioSource::~AudioSource() { Audio::Backend().Forget(*this); }

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::OnDestroy() {
    Audio::Backend().Stop(*this);
    Audio::Backend().Forget(*this);
}

void AudioSource::OnDisable() { Audio::Backend().Stop(*this); }

void AudioSource::Play() {
    // A switched-off player plays nothing.
    if (!clip || !isActiveAndEnabled()) return;
    if (Trace::Active()) Trace::Emit("sound", {{"clip", clip->path}});
    Audio::Backend().Play(*this);
}

void AudioSource::Stop() { Audio::Backend().Stop(*this); }

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c) {
    if (!c) return;
    clip = c;
    Play();
}

void AudioSource::SetVolume(float v) {
    volume = v;
    Audio::Backend().SetVolume(*this);
}

bool AudioSource::isPlaying() const { return isActiveAndEnabled() && Audio::Backend().IsPlaying(*this); }

}  // namespace tb
