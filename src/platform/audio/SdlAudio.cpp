#include "platform/audio/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/audio/AudioDevice.h"
#include "platform/core/Log.h"

namespace tb {

namespace {
constexpr int kChannels = 32;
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
        subsystem_ = true;
    }
    // Mono, as the clips are: a clip is kept in the mixer's format, and nothing is placed left or right, so a
    // stereo mix would only hold every clip twice. SDL spreads the mono mix over the device's channels.
    if (Mix_OpenAudioDevice(44100, MIX_DEFAULT_FORMAT, 1, AudioDeviceSamples(), nullptr, AudioDeviceChanges()) != 0) {
        // The audio subsystem stays until Close: ending it waits for SDL's device watcher (ALSA's wakes every
        // 100 ms), which would hold up the first frame.
        Debug::LogWarning(std::string("Audio: no sound device (") + Mix_GetError() + "); the game plays silently");
        return false;
    }
    Mix_QuerySpec(&frequency_, &format_, &channels_);
    Mix_AllocateChannels(kChannels);
    owners_.assign(kChannels, nullptr);
    open_ = true;
    Audio::SetBackend(this);
    const char* driver = SDL_GetCurrentAudioDriver();
    Debug::Log(std::string("Audio: ") + (driver ? driver : "?") + " at " + std::to_string(frequency_) +
               " Hz, sounds from " + soundDir);
    return true;
}

void SdlAudio::Close() {
    if (!open_) {
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return;
    }
    if (&Audio::Backend() == this) Audio::SetBackend(nullptr);
    Mix_HaltChannel(-1);
    for (auto& [path, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    chunks_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    open_ = false;
}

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
    if (paused) Mix_Pause(-1);
    else Mix_Resume(-1);
}

Mix_Chunk* SdlAudio::Chunk(const std::string& path) const {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* c = nullptr;
    std::string file = FileOf(path);
    if (file.empty()) {
        errors_.push_back("no sound file for " + path);
        Debug::LogWarning("Audio: no sound file for " + path + " in " + dir_);
    } else if (!(c = Mix_LoadWAV(file.c_str()))) {
        errors_.push_back(file + ": " + Mix_GetError());
        Debug::LogWarning("Audio: " + file + ": " + Mix_GetError());
    }
    chunks_[path] = c;
    return c;
}

float SdlAudio::ClipLength(const std::string& path) const {
    if (!open_) return AudioBackend::ClipLength(path);
    // From the file's header: a clip is loaded only when it first plays.
    if (auto it = chunks_.find(path); it == chunks_.end())
        if (std::string file = FileOf(path); !file.empty())
            if (double s = Audio::WavSeconds(file); s > 0) return static_cast<float>(s);
    Mix_Chunk* c = Chunk(path);
    if (!c) return AudioBackend::ClipLength(path);
    int bytesPerFrame = SDL_AUDIO_BITSIZE(format_) / 8 * channels_;
    return static_cast<float>(c->alen) / static_cast<float>(bytesPerFrame * frequency_);
}

int SdlAudio::ChannelOf(const AudioSource& s) const {
    if (s.channel < 0 || s.channel >= static_cast<int>(owners_.size())) return -1;
    return owners_[static_cast<size_t>(s.channel)] == &s ? s.channel : -1;
}

void SdlAudio::Play(AudioSource& s) {
    s.startedAt = 0;
    if (!open_ || !s.clip) return;
    Mix_Chunk* c = Chunk(s.clip->path);
    if (!c) return;
    int ch = ChannelOf(s);
    if (ch >= 0) Mix_HaltChannel(ch);
    ch = Mix_PlayChannel(ch, c, s.loop ? -1 : 0);
    if (ch < 0) {
        // Every channel busy: take the oldest one-shot's channel.
        ch = Mix_PlayChannel(0, c, s.loop ? -1 : 0);
        if (ch < 0) {
            errors_.push_back(std::string("play ") + s.clip->path + ": " + Mix_GetError());
            return;
        }
    }
    if (ch >= static_cast<int>(owners_.size())) owners_.resize(static_cast<size_t>(ch) + 1, nullptr);
    owners_[static_cast<size_t>(ch)] = &s;
    s.channel = ch;
    SetVolume(s);
}

void SdlAudio::Stop(AudioSource& s) {
    s.startedAt = -1;
    int ch = ChannelOf(s);
    if (ch >= 0) {
        Mix_HaltChannel(ch);
        owners_[static_cast<size_t>(ch)] = nullptr;
    }
    s.channel = -1;
}

void SdlAudio::SetVolume(AudioSource& s) {
    int ch = ChannelOf(s);
    if (ch < 0) return;
    float v = s.mute ? 0.f : std::clamp(s.volume, 0.f, 1.f);
    Mix_Volume(ch, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
}

bool SdlAudio::IsPlaying(const AudioSource& s) const {
    int ch = ChannelOf(s);
    return ch >= 0 && Mix_Playing(ch) != 0;
}

void SdlAudio::Forget(AudioSource& s) {
    int ch = ChannelOf(s);
    if (ch >= 0) {
        if (open_) Mix_HaltChannel(ch);
        owners_[static_cast<size_t>(ch)] = nullptr;
    }
    s.channel = -1;
}

void SdlAudio::Sync() {
    if (!open_) return;
    for (size_t ch = 0; ch < owners_.size(); ++ch) {
        const AudioSource* s = owners_[ch];
        if (!s) continue;
        if (!Mix_Playing(static_cast<int>(ch))) continue;
        float v = s->mute ? 0.f : std::clamp(s->volume, 0.f, 1.f);
        Mix_Volume(static_cast<int>(ch), static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
    }
}

int SdlAudio::channelsPlaying() const { return open_ ? Mix_Playing(-1) : 0; }

}  // namespace tb
