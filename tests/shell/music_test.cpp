// Music and interface sounds: songs that start again, changeMusic, pause and resume, the one player of the
// sound controller, and the single instances across scene changes.
#include <gtest/gtest.h>

#include "shell/MusicManager.h"
#include "shell/ShellHarness.h"
#include "shell/SoundController.h"

using namespace tb;
using tb::test::Shell;

namespace {

const char* kSongs[] = {"Sound/test_song_a", "Sound/test_song_b", "Sound/test_song_c"};

struct Room {
    MusicManager* music = nullptr;
    SoundController* sound = nullptr;
};

// A scene with a music manager of three songs (2 s, 3 s and 4 s long) and a sound controller with a 1 s
// click and a 2 s whistle.
void BuildRoom(Engine& e, Room& room) {
    Audio::RegisterClipLength(kSongs[0], 2);
    Audio::RegisterClipLength(kSongs[1], 3);
    Audio::RegisterClipLength(kSongs[2], 4);
    Audio::RegisterClipLength("Sound/test_click", 1);
    Audio::RegisterClipLength("Sound/test_whistle", 2);
    GameObject* m = e.CreateObject("RoomMusic");
    m->AddComponent<AudioSource>();
    room.music = m->AddComponent<MusicManager>();
    for (const char* s : kSongs) room.music->songs.push_back(Audio::Load(s));
    GameObject* s = e.CreateObject("RoomSounds");
    s->AddComponent<AudioSource>();
    room.sound = s->AddComponent<SoundController>();
    room.sound->buttons = Audio::Load("Sound/test_click");
    room.sound->WhistleClip = Audio::Load("Sound/test_whistle");
}

struct MusicRoom : ::testing::Test {
    Shell s;
    Room room;
    void SetUp() override {
        s.engine().RegisterScene("AudioRoom", [this](Engine& e) { BuildRoom(e, room); });
        s.Start("AudioRoom");
        s.Step(1);
    }
    AudioSource& player() { return *room.music->gameObject()->GetComponent<AudioSource>(); }
    std::string playing() { return player().clip ? player().clip->path : ""; }
};

TEST_F(MusicRoom, ASongThatEndsStartsAgain) {
    EXPECT_EQ(s.SoundsSince(0), (std::vector<std::string>{kSongs[0]}));
    s.StepSeconds(4.5);
    EXPECT_EQ(s.SoundsSince(0), (std::vector<std::string>{kSongs[0], kSongs[0], kSongs[0]}));
    EXPECT_EQ(room.music->currentSong, 0);
}

TEST_F(MusicRoom, ChangeMusicStepsThroughTheSongsAndBackToTheFirst) {
    const size_t mark = s.Mark();
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        room.music->changeMusic();
        seen.push_back(room.music->currentSong);
        EXPECT_EQ(playing(), kSongs[room.music->currentSong]);
        EXPECT_TRUE(player().isPlaying());
        s.Step(1);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(s.SoundsSince(mark), (std::vector<std::string>{kSongs[1], kSongs[2], kSongs[0], kSongs[1]}));
    // An index past the end goes back to the first song, as the last one does.
    room.music->currentSong = 7;
    room.music->changeMusic();
    EXPECT_EQ(room.music->currentSong, 0);
    // A changed song, once over, starts again itself.
    room.music->changeMusic();
    const size_t after = s.Mark();
    s.StepSeconds(3.2);
    EXPECT_EQ(s.SoundsSince(after), (std::vector<std::string>{kSongs[1]}));
}

TEST_F(MusicRoom, PauseSilencesAndResumeStartsTheSongFromItsBeginning) {
    room.music->changeMusic();  // song b, 3 s
    s.StepSeconds(1.5);
    room.music->pauseMusic();
    EXPECT_FALSE(player().isPlaying());
    const size_t mark = s.Mark();
    s.StepSeconds(5);
    EXPECT_TRUE(s.SoundsSince(mark).empty());  // nothing plays while the player is off
    room.music->resumeMusic();
    s.Step(1);
    EXPECT_EQ(s.SoundsSince(mark), (std::vector<std::string>{kSongs[1]}));
    EXPECT_NEAR(player().startedAt, Time::unscaledTime, 1e-9);  // from its start, not from 1.5 s in
    EXPECT_TRUE(player().isPlaying());
    EXPECT_EQ(room.music->currentSong, 1);
}

TEST_F(MusicRoom, StopWatchAndBackgroundSoundsLeaveTheCurrentSong) {
    room.music->changeMusic();
    room.music->changeMusic();  // song c is current
    const size_t mark = s.Mark();
    room.music->StopWatchSound();
    EXPECT_EQ(playing(), kSongs[1]);
    EXPECT_EQ(room.music->currentSong, 2);
    s.StepSeconds(3.2);  // the stopwatch clip ends: back to the current song
    room.music->backgroundSound();
    EXPECT_EQ(playing(), kSongs[0]);
    EXPECT_EQ(room.music->currentSong, 2);
    s.StepSeconds(2.2);
    EXPECT_EQ(s.SoundsSince(mark), (std::vector<std::string>{kSongs[1], kSongs[2], kSongs[0], kSongs[2]}));
}

TEST_F(MusicRoom, OneSoundCutsTheOtherOff) {
    AudioSource& p = *room.sound->gameObject()->GetComponent<AudioSource>();
    const size_t mark = s.Mark();
    room.sound->Whistle();
    s.StepSeconds(0.5);
    room.sound->ButtonSoundClip();  // the click cuts the whistle off
    EXPECT_EQ(p.clip->path, "Sound/test_click");
    EXPECT_NEAR(p.startedAt, Time::unscaledTime, 1e-9);
    s.StepSeconds(1.2);
    EXPECT_FALSE(p.isPlaying());  // the whistle does not come back
    room.sound->ButtonSoundClip();
    s.StepSeconds(0.3);
    room.sound->Whistle();  // and the other way round
    EXPECT_EQ(p.clip->path, "Sound/test_whistle");
    s.StepSeconds(1.0);
    EXPECT_TRUE(p.isPlaying());
    std::vector<std::string> effects;
    for (auto& c : s.SoundsSince(mark))
        if (c.find("test_song") == std::string::npos) effects.push_back(c);
    EXPECT_EQ(effects, (std::vector<std::string>{"Sound/test_whistle", "Sound/test_click", "Sound/test_click",
                                                 "Sound/test_whistle"}));
}

TEST_F(MusicRoom, AMissingClipPlaysNothingAndCutsNothing) {
    AudioSource& p = *room.sound->gameObject()->GetComponent<AudioSource>();
    room.sound->Whistle();
    room.sound->buttons = nullptr;
    const size_t mark = s.Mark();
    room.sound->ButtonSoundClip();
    EXPECT_EQ(p.clip->path, "Sound/test_whistle");
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(s.SoundsSince(mark).empty());
}

// A later copy gives way before it plays: the first music manager and sound controller go on.
TEST_F(MusicRoom, ASecondCopyDestroysItselfAndTheMusicRunsOn) {
    MusicManager* first = room.music;
    SoundController* firstSound = room.sound;
    ASSERT_EQ(MusicManager::instance, first);
    ASSERT_EQ(SoundController::instance, firstSound);
    s.StepSeconds(0.5);
    const double startedAt = player().startedAt;
    const size_t mark = s.Mark();
    s.engine().LoadScene("AudioRoom");  // the same scene again, with its own copies
    s.Step(3);
    EXPECT_EQ(s.engine().FindObjectsOfType<MusicManager>().size(), 1u);
    EXPECT_EQ(s.engine().FindObjectsOfType<SoundController>().size(), 1u);
    EXPECT_EQ(MusicManager::instance, first);
    EXPECT_EQ(SoundController::instance, firstSound);
    EXPECT_EQ(first->gameObject()->GetComponent<AudioSource>()->startedAt, startedAt);  // not restarted
    EXPECT_TRUE(s.SoundsSince(mark).empty());
    EXPECT_TRUE(first->gameObject()->persistent());
    // The slot empties with its component.
    s.engine().Destroy(first->gameObject());
    s.Step(1);
    EXPECT_EQ(MusicManager::instance, nullptr);
}

}  // namespace
