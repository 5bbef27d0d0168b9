// Clip lengths read from WAV files, and the silent backend keeping time with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"

using namespace tb;
namespace fs = std::filesystem;

namespace {
// Builds small silent WAV files in a temporary folder, has the audio layer read their lengths,
// then plays one through engine frames to see that it stops on time. The writer puts a LIST chunk
// ahead of the format and sample chunks, so a reader that counts on fixed offsets fails.
// Registration comes before Load, because the loaded clips are expected to carry the lengths read
// from the files.
void WriteWav(const fs::path& p, uint32_t sampleRate, uint16_t channels, uint32_t frames) {
    std::ofstream f(p, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = frames * channels * 2;
    f.write("RIFF", 4);
    // 36 covers WAVE, the fmt chunk and the data header (4 + 24 + 8); the LIST chunk adds 8 + 4.
    u32(36 + 8 + 4 + data);
    f.write("WAVE", 4);
    f.write("LIST", 4);  // a chunk the reader must skip
    u32(4);
    f.write("INFO", 4);
    f.write("fmt ", 4);
    u32(16);
    u16(1);
    u16(channels);
    u32(sampleRate);
    u32(sampleRate * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(data);
    std::string zeros(data, '\0');
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}
}  // namespace

TEST(Audio, ClipLengthsComeFromTheWavFilesAndTheSilentPlayerKeepsTime) {
    fs::path dir = fs::temp_directory_path() / ("topbins-audio-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteWav(dir / "whistle.wav", 22050, 1, 22050 * 3 / 2);  // 1.5 s
    WriteWav(dir / "crowd_goal.wav", 44100, 2, 44100 * 4);   // 4 s
    std::ofstream(dir / "notes.txt") << "not a clip";
    std::ofstream(dir / "broken.wav") << "RIFF....nope";
    // Four files lie here, but the text file and the malformed WAV must not count.
    EXPECT_EQ(Audio::RegisterClipLengthsFrom(dir.string()), 2);
    EXPECT_FLOAT_EQ(Audio::Load("Sound/whistle")->length, 1.5f);
    EXPECT_FLOAT_EQ(Audio::Load("Sound/crowd_goal")->length, 4.f);
    EXPECT_EQ(Audio::RegisterClipLengthsFrom((dir / "missing").string()), 0);

    Engine engine;
    auto* player = engine.CreateObject("Player")->AddComponent<AudioSource>();
    engine.Frame(0.f);
    player->clip = Audio::Load("Sound/whistle");
    player->Play();
    // 80 frames stay below the clip's 1.5 s; 20 more pass it.
    for (int i = 0; i < 80; ++i) engine.Frame(1.f / 60);  // 1.33 s
    EXPECT_TRUE(player->isPlaying());
    for (int i = 0; i < 20; ++i) engine.Frame(1.f / 60);  // 1.67 s
    EXPECT_FALSE(player->isPlaying());
    fs::remove_all(dir);
}
