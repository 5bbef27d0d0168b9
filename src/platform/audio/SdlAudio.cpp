/*
 * Plays WAV clips through an SDL device by mixing them in software. Players reach it as the audio
 * backend on the game's side, while the device's thread calls Fill, which adds up the channels.
 * The two sides share the channel table, so changes to it are made under the device's lock while
 * the device is open. Which player holds which channel is kept apart from that table, in owners_,
 * which Fill does not touch. Open has to succeed before anything is heard; Close hands the players
 * back to the silent backend.
 */
#include "platform/audio/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/audio/AudioDevice.h"
#include "platform/core/Log.h"

namespace tb {

namespace {
constexpr int kChannels = 32;

// Holds the device's lock for a scope: the device's thread reads the channels while it mixes.
class Locked {
public:
    // Device 0 means none is open, and then nothing is locked or unlocked.
    explicit Locked(SDL_AudioDeviceID d) : d_(d) {
        if (d_) SDL_LockAudioDevice(d_);
    }
    ~Locked() {
        if (d_) SDL_UnlockAudioDevice(d_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SDL_AudioDeviceID d_;
};
}  // namespace

SdlAudio::~SdlAudio() { Close(); }

bool SdlAudio::Open(const std::string& soundDir) {
    if (open_) return true;
    dir_ = soundDir;
    QuietAlsa();
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Debug::LogWarning(std::string("Audio: no sound device (") + SDL_GetError() + "); the game plays silently");
            return false;
        }
        // Remembered apart from open_, so that a second try after a failed device does not start
        // the subsystem again and Close still ends it.
        subsystem_ = true;
    }
    // Mono, as the clips are: a clip is kept in the mix's format, and nothing is placed left or right, so a
    // stereo mix would only hold every clip twice. The mono mix is written to each of the device's channels.
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(AudioDeviceSamples());
    want.callback = &SdlAudio::Fill;
    want.userdata = this;
    mix_.assign(kChannels, Channel{});
    // The device may come back with another rate, channel count or sample format than asked for,
    // so the later code reads deviceFormat_ and not want.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &deviceFormat_, AudioDeviceChanges());
    if (!device_ || (deviceFormat_.format != AUDIO_S16SYS && deviceFormat_.format != AUDIO_F32SYS)) {
        // The audio subsystem stays until Close: ending it waits for SDL's device watcher (ALSA's wakes every
        // 100 ms), which would hold up the first frame.
        const std::string why = device_ ? "a sample format the mix does not write" : SDL_GetError();
        if (device_) SDL_CloseAudioDevice(device_);
        device_ = 0;
        Debug::LogWarning("Audio: no sound device (" + why + "); the game plays silently");
        return false;
    }
    owners_.assign(kChannels, nullptr);
    open_ = true;
    Audio::SetBackend(this);
    // SDL opens a device paused; the callback starts running from here, when the tables are ready.
    SDL_PauseAudioDevice(device_, 0);
    const char* driver = SDL_GetCurrentAudioDriver();
    Debug::Log(std::string("Audio: ") + (driver ? driver : "?") + " at " + std::to_string(deviceFormat_.freq) +
               " Hz, sounds from " + soundDir);
    return true;
}

void SdlAudio::Close() {
    if (!open_) {
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return;
    }
    // Done first, so that players no longer reach this backend while it is taken apart. Another
    // backend installed since then is left in place.
    if (&Audio::Backend() == this) Audio::SetBackend(nullptr);
    SDL_CloseAudioDevice(device_);  // waits for the device's thread
    device_ = 0;
    // No lock is needed: the device is closed, so Fill can't run any more.
    mix_.assign(kChannels, Channel{});
    chunks_.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    open_ = false;
}

// SDL calls this on the device's thread with the device's lock already held, so it takes none
// itself. It has to fill the whole buffer, and writes silence where no channel plays.
void SdlAudio::Fill(void* self, Uint8* out, int bytes) {
    auto& a = *static_cast<SdlAudio*>(self);
    const int sampleBytes = SDL_AUDIO_BITSIZE(a.deviceFormat_.format) / 8,
              channels = std::max<int>(1, a.deviceFormat_.channels);
    // A buffer of 4096 bytes with two float channels holds 4096 / (4 * 2) = 512 frames.
    const size_t frames = static_cast<size_t>(bytes / (sampleBytes * channels));
    a.sum_.assign(frames, 0);
    for (Channel& c : a.mix_) {
        if (!c.clip || c.paused) continue;
        const Clip& clip = *c.clip;
        for (size_t i = 0; i < frames; ++i) {
            // Checked before each read, so a loop wraps in the middle of a buffer without a gap.
            // An empty clip ends even when looping, as going back to 0 would still read past its
            // end.
            if (c.at >= clip.size()) {
                if (!c.loop || clip.empty()) {
                    c.clip.reset();  // the chunks' map still holds the samples: nothing is freed here
                    break;
                }
                c.at = 0;
            }
            a.sum_[i] += clip[c.at++] * c.volume / kFullVolume;
        }
    }
    for (size_t i = 0; i < frames; ++i) {
        // Clamped only once all channels are added: 30000 + 10000 is written as 32767, where a
        // plain cast to 16 bits would wrap to -25536.
        const int32_t v = std::clamp<int32_t>(a.sum_[i], -32768, 32767);
        for (int k = 0; k < channels; ++k) {
            const size_t at = i * static_cast<size_t>(channels) + static_cast<size_t>(k);
            if (sampleBytes == 2) reinterpret_cast<int16_t*>(out)[at] = static_cast<int16_t>(v);
            else reinterpret_cast<float*>(out)[at] = static_cast<float>(v) / 32768.f;
        }
    }
}

// With dir_ "res", "Sound/shoot" becomes "res/shoot.wav"; a path without the prefix is used whole.
// Returns an empty string when there is no such file.
std::string SdlAudio::FileOf(const std::string& path) const {
    std::string name = path;
    if (name.rfind("Sound/", 0) == 0) name = name.substr(6);
    if (name.empty()) return {};
    std::string file = dir_ + "/" + name + ".wav";
    std::error_code ec;
    return std::filesystem::exists(file, ec) ? file : std::string();
}

void SdlAudio::PauseAll(bool paused) {
    if (!open_) return;
    Locked lock(device_);
    // Pausing marks only channels that hold a clip, while resuming clears the mark on all of them,
    // so a free channel is not left paused.
    for (Channel& c : mix_)
        if (c.clip || !paused) c.paused = paused;
}

// Returns the clip's samples from the cache, loading and converting them on first use. Null means
// the clip can't be played.
std::shared_ptr<const SdlAudio::Clip> SdlAudio::ClipOf(const std::string& path) const {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    std::shared_ptr<Clip> c;
    std::string file = FileOf(path);
    SDL_AudioSpec wav{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    SDL_AudioCVT cvt{};
    if (file.empty()) {
        errors_.push_back("no sound file for " + path);
        Debug::LogWarning("Audio: no sound file for " + path + " in " + dir_);
    } else if (!SDL_LoadWAV(file.c_str(), &wav, &buf, &len) ||
               SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS, 1, deviceFormat_.freq) < 0) {
        errors_.push_back(file + ": " + SDL_GetError());
        Debug::LogWarning("Audio: " + file + ": " + SDL_GetError());
    } else {
        // Converted to the mix's format once, when the clip first plays.
        std::vector<Uint8> bytes(static_cast<size_t>(len) * static_cast<size_t>(std::max(1, cvt.len_mult)));
        // SDL converts in place and may need len_mult times the input's size on the way, hence the
        // larger buffer with the loaded bytes at its front.
        std::copy_n(buf, len, bytes.begin());
        cvt.buf = bytes.data();
        cvt.len = static_cast<int>(len);
        if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
            errors_.push_back(file + ": " + SDL_GetError());
            Debug::LogWarning("Audio: " + file + ": " + SDL_GetError());
        } else {
            // Bytes to 16-bit samples: 2000 bytes are 1000 samples. Without a conversion the
            // loaded length is the one that counts.
            const size_t n = static_cast<size_t>(cvt.needed ? cvt.len_cvt : static_cast<int>(len)) / 2;
            c = std::make_shared<Clip>(n);
            std::copy_n(reinterpret_cast<const int16_t*>(bytes.data()), n, c->begin());
        }
    }
    if (buf) SDL_FreeWAV(buf);
    // A failure is stored as null too, so a missing or broken file is reported once and not tried
    // again at each play.
    chunks_[path] = c;
    return c;
}

float SdlAudio::ClipLength(const std::string& path) const {
    if (!open_) return AudioBackend::ClipLength(path);
    // From the file's header: a clip is loaded only when it first plays.
    if (auto it = chunks_.find(path); it == chunks_.end())
        if (std::string file = FileOf(path); !file.empty())
            if (double s = Audio::WavSeconds(file); s > 0) return static_cast<float>(s);
    // Reached for a clip already looked up, or one whose header gave no length.
    auto c = ClipOf(path);
    if (!c) return AudioBackend::ClipLength(path);
    // The samples are mono at the device's rate, so 88200 of them at 44100 Hz last 2 s.
    return static_cast<float>(c->size()) / static_cast<float>(deviceFormat_.freq);
}

// A player's own channel number can be out of date, because another player may have taken the
// channel since. It counts only while owners_ still names this player.
int SdlAudio::ChannelOf(const AudioSource& s) const {
    if (s.channel < 0 || s.channel >= static_cast<int>(owners_.size())) return -1;
    return owners_[static_cast<size_t>(s.channel)] == &s ? s.channel : -1;
}

// Takes no lock; the callers here already hold it.
bool SdlAudio::Playing(int ch) const { return ch >= 0 && ch < static_cast<int>(mix_.size()) && mix_[ch].clip; }

// A negative ch asks for the first free channel, and -1 comes back when there is none. A given
// channel is taken over whatever it plays.
int SdlAudio::StartOn(int ch, std::shared_ptr<const Clip> clip, bool loop) {
    Locked lock(device_);
    if (ch < 0)
        for (int i = 0; i < static_cast<int>(mix_.size()) && ch < 0; ++i)
            if (!Playing(i)) ch = i;
    if (ch < 0) return -1;
    Channel& c = mix_[static_cast<size_t>(ch)];
    c.clip = std::move(clip);
    c.at = 0;
    c.loop = loop;
    // A halted channel keeps its old pause mark, which would silence the new clip.
    c.paused = false;
    return ch;
}

// Ends the sound but leaves the owner's entry, which Play relies on to restart on the same
// channel; Stop and Forget clear it themselves.
void SdlAudio::Halt(int ch) {
    Locked lock(device_);
    if (ch >= 0 && ch < static_cast<int>(mix_.size())) mix_[static_cast<size_t>(ch)].clip.reset();
}

void SdlAudio::Play(AudioSource& s) {
    s.startedAt = 0;
    if (!open_ || !s.clip) return;
    auto c = ClipOf(s.clip->path);
    if (!c) return;
    int ch = ChannelOf(s);
    if (ch >= 0) Halt(ch);
    ch = StartOn(ch, c, s.loop);
    // Every channel busy: take the oldest one-shot's channel.
    if (ch < 0) ch = StartOn(0, c, s.loop);
    if (ch >= static_cast<int>(owners_.size())) owners_.resize(static_cast<size_t>(ch) + 1, nullptr);
    owners_[static_cast<size_t>(ch)] = &s;
    s.channel = ch;
    // Comes after the owner is entered, since SetVolume finds the channel through it. Until then
    // the channel has the volume of its last user.
    SetVolume(s);
}

void SdlAudio::Stop(AudioSource& s) {
    s.startedAt = -1;
    int ch = ChannelOf(s);
    if (ch >= 0) {
        Halt(ch);
        owners_[static_cast<size_t>(ch)] = nullptr;
    }
    s.channel = -1;
}

void SdlAudio::SetVolume(AudioSource& s) {
    int ch = ChannelOf(s);
    if (ch < 0) return;
    float v = s.mute ? 0.f : std::clamp(s.volume, 0.f, 1.f);
    Locked lock(device_);
    mix_[static_cast<size_t>(ch)].volume = static_cast<int>(std::lround(v * kFullVolume));
}

bool SdlAudio::IsPlaying(const AudioSource& s) const {
    int ch = ChannelOf(s);
    if (ch < 0 || !open_) return false;
    Locked lock(device_);
    // Fill drops the clip when a one-shot ends, which turns this false though the player still
    // owns the channel. A paused channel still counts as playing.
    return Playing(ch);
}

void SdlAudio::Forget(AudioSource& s) {
    int ch = ChannelOf(s);
    if (ch >= 0) {
        if (open_) Halt(ch);
        owners_[static_cast<size_t>(ch)] = nullptr;
    }
    s.channel = -1;
}

// Carries volume and mute over to the playing channels, so changes written straight to a player's
// fields are heard without a call to SetVolume.
void SdlAudio::Sync() {
    if (!open_) return;
    Locked lock(device_);
    for (size_t ch = 0; ch < owners_.size() && ch < mix_.size(); ++ch) {
        const AudioSource* s = owners_[ch];
        if (!s || !mix_[ch].clip) continue;
        float v = s->mute ? 0.f : std::clamp(s->volume, 0.f, 1.f);
        mix_[ch].volume = static_cast<int>(std::lround(v * kFullVolume));
    }
}

int SdlAudio::channelsPlaying() const {
    if (!open_) return 0;
    Locked lock(device_);
    int n = 0;
    for (int ch = 0; ch < static_cast<int>(mix_.size()); ++ch) n += Playing(ch);
    return n;
}

}  // namespace tb
