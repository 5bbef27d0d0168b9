/*
 * Decides whether a sound player may start and passes the request to the installed backend, with a
 * silent one that only keeps time as the fallback. A start goes through the player's own checks,
 * then its group's switch, then the trace, and last the backend. The silent backend takes clip
 * lengths from a shared table when a clip is loaded, so they have to be registered before that.
 */
#include "platform/audio/Audio.h"

#include <cstring>
#include <filesystem>
#include <fstream>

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
        // A clip of 2 s started at 10 plays up to, but not at, 12.
        return s.loop || Time::unscaledTime - s.startedAt < s.clip->length;
    }
};

SilentBackend g_silent;
AudioBackend* g_backend = &g_silent;
bool g_groupOn[2] = {true, true};
}  // namespace

float AudioBackend::ClipLength(const std::string& path) const {
    auto it = Lengths().find(path);
    return it == Lengths().end() ? 1.f : it->second;
}

AudioBackend& Audio::Backend() { return *g_backend; }
// Null brings the silent backend back, so g_backend is never null.
void Audio::SetBackend(AudioBackend* backend) { g_backend = backend ? backend : &g_silent; }

std::shared_ptr<AudioClip> Audio::Load(const std::string& path) {
    auto c = std::make_shared<AudioClip>();
    c->path = path;
    c->length = g_backend->ClipLength(path);
    return c;
}

void Audio::RegisterClipLength(const std::string& path, float seconds) { Lengths()[path] = seconds; }

namespace {
uint32_t Le32(const unsigned char* p) {
    // The top byte is widened first, since shifting a value of 128 or more by 24 would overflow
    // int. Bytes 44 AC 00 00 (hex) give 44100.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

double Audio::WavSeconds(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return -1;
    uint32_t byteRate = 0;
    unsigned char chunk[8];
    while (in.read(reinterpret_cast<char*>(chunk), 8)) {
        const uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (!in.read(reinterpret_cast<char*>(fmt), 16)) return -1;
            byteRate = Le32(fmt + 8);
            // 16 bytes are already read, and RIFF pads odd chunks to even: a size of 18 skips 2
            // more bytes.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // 176400 bytes at 88200 bytes per second give 2 s. A rate still at 0, as when no
            // format chunk came first, gives -1.
            return byteRate > 0 ? static_cast<double>(size) / byteRate : -1;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return -1;
}

int Audio::RegisterClipLengthsFrom(const std::string& dir) {
    std::error_code ec;
    int n = 0;
    // With the error code, a directory that can't be opened yields no entries instead of throwing,
    // and the result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".wav") continue;
        const double s = WavSeconds(entry.path());
        if (s <= 0) continue;
        RegisterClipLength("Sound/" + entry.path().stem().string(), static_cast<float>(s));
        ++n;
    }
    return n;
}

bool Audio::GroupOn(AudioGroup group) { return g_groupOn[static_cast<int>(group)]; }

void Audio::SetGroupOn(AudioGroup group, bool on) {
    if (GroupOn(group) == on) return;
    // Set before the loop, because Play asks GroupOn and would refuse to start the returning
    // players.
    g_groupOn[static_cast<int>(group)] = on;
    if (!Engine::HasCurrent()) return;
    for (AudioSource* s : Engine::Current().FindObjectsOfType<AudioSource>()) {
        if (s->group != group) continue;
        if (!on && s->isPlaying()) {
            const bool loop = s->loop;
            s->Stop();
            // Marked after Stop, which clears the flag; a one-shot gets false and so stays
            // stopped.
            s->stoppedBySwitch = loop;
        } else if (on && s->stoppedBySwitch) {
            s->stoppedBySwitch = false;
            s->Play();
        }
    }
}

// A backend may hold a raw pointer to this player, so it has to be dropped before the memory goes.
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
    // A looping player asked to start while its switch is off starts when the switch comes back on.
    if (!Audio::GroupOn(group)) {
        // A one-shot asked for now is dropped, not kept for later.
        stoppedBySwitch = loop;
        return;
    }
    stoppedBySwitch = false;
    if (Trace::Active()) Trace::Emit("sound", {{"clip", clip->path}});
    Audio::Backend().Play(*this);
}

void AudioSource::Stop() {
    // An explicit stop also cancels a start that is waiting for the switch.
    stoppedBySwitch = false;
    Audio::Backend().Stop(*this);
}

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
