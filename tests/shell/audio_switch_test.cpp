// The player's sound and music switches: in the main menu and in the pause panels of the level game and the
// duel, kept in the store, and honoured by every audio player (the music, the interface sounds, the crowd,
// the shot's cues) in every scene that follows.
#include <gtest/gtest.h>

#include <algorithm>

#include "match/shot/Kick.h"
#include "monetization/Templates.h"
#include "platform/render/DrawLists.h"
#include "platform/render/Render.h"
#include "platform/render/UiInput.h"
#include "shell/MusicManager.h"
#include "shell/ShellHarness.h"

using namespace tb;
using tb::test::Shell;

namespace {

bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

AudioSource* PlayerOf(Shell& s, const std::string& object) {
    GameObject* g = s.Object(object);
    return g ? g->GetComponent<AudioSource>() : nullptr;
}

bool MusicPlaying() {
    auto* p = MusicManager::instance ? MusicManager::instance->gameObject()->GetComponent<AudioSource>() : nullptr;
    return p && p->isPlaying();
}

}  // namespace

TEST(AudioSwitches, MainMenuSwitchesAreStoredAndSilenceWhatFollows) {
    Shell s;
    s.Start("MainMenu");
    s.StepSeconds(0.5);
    ASSERT_TRUE(MusicPlaying());
    EXPECT_EQ(s.TextOf("SoundButtonText"), "SOUND ON");
    EXPECT_EQ(s.TextOf("MusicButtonText"), "MUSIC ON");

    // Music off: the song stops at once and does not come back by itself.
    ASSERT_TRUE(s.Click("MusicButton"));
    EXPECT_EQ(PlayerPrefs::GetInt("MusicOn", 1), 0);
    EXPECT_EQ(s.TextOf("MusicButtonText"), "MUSIC OFF");
    EXPECT_FALSE(MusicPlaying());
    size_t mark = s.Mark();
    s.StepSeconds(3);
    EXPECT_FALSE(MusicPlaying());
    EXPECT_TRUE(s.SoundsSince(mark).empty());

    // Sound off: switching the music back on is heard as music only, without the button's click.
    ASSERT_TRUE(s.Click("SoundButton"));
    EXPECT_EQ(PlayerPrefs::GetInt("SoundOn", 1), 0);
    EXPECT_EQ(s.TextOf("SoundButtonText"), "SOUND OFF");
    mark = s.Mark();
    ASSERT_TRUE(s.Click("MusicButton"));
    s.Step(2);
    EXPECT_EQ(PlayerPrefs::GetInt("MusicOn", 0), 1);
    EXPECT_TRUE(MusicPlaying());
    auto heard = s.SoundsSince(mark);
    EXPECT_TRUE(Has(heard, "Sound/BG_Football_Menu"));
    EXPECT_FALSE(Has(heard, "Sound/button"));

    // The duel that follows keeps the switch: no crowd, no whistle, no kick.
    mark = s.Mark();
    ASSERT_TRUE(s.Click("DuelButton"));
    ASSERT_TRUE(s.StepUntilScene("DuelScene", 5));
    s.StepSeconds(1);
    EXPECT_EQ(s.TextOf("SoundButtonText"), "SOUND OFF") << "the duel's pause panel shows the stored switch";
    ASSERT_NE(PlayerOf(s, "BG_Sound"), nullptr);
    EXPECT_FALSE(PlayerOf(s, "BG_Sound")->isPlaying());
    for (const std::string& clip : s.SoundsSince(mark)) EXPECT_EQ(clip.rfind("Sound/BG_Football", 0), 0u) << clip;
}

TEST(AudioSwitches, PausePanelsOfTheLevelAndTheDuel) {
    for (const char* scene : {"KickScene", "DuelScene"}) {
        SCOPED_TRACE(scene);
        Shell s({{"CurrentLevel", 2}, {"settingDone0001", 11111}});
        s.Start(scene);
        s.StepSeconds(3.2);
        AudioSource* crowd = PlayerOf(s, "BG_Sound");
        ASSERT_NE(crowd, nullptr);
        ASSERT_TRUE(crowd->isPlaying());
        ASSERT_TRUE(s.Click("PauseButton"));
        s.Step();
        ASSERT_TRUE(s.Shown("SoundButton"));
        ASSERT_TRUE(s.Shown("MusicButton"));

        // The crowd falls silent with the sound and comes back with it.
        ASSERT_TRUE(s.Click("SoundButton"));
        EXPECT_EQ(PlayerPrefs::GetInt("SoundOn", 1), 0);
        EXPECT_FALSE(crowd->isPlaying());
        const size_t mark = s.Mark();
        ASSERT_TRUE(s.Click("SoundButton"));
        EXPECT_EQ(PlayerPrefs::GetInt("SoundOn", 0), 1);
        EXPECT_TRUE(crowd->isPlaying());
        EXPECT_TRUE(Has(s.SoundsSince(mark), "Sound/BG_crowd"));

        // The music that plays over the level's pause panel stops with the music switch.
        ASSERT_TRUE(s.Click("MusicButton"));
        EXPECT_EQ(PlayerPrefs::GetInt("MusicOn", 1), 0);
        s.Step(2);
        EXPECT_FALSE(MusicPlaying());
        EXPECT_EQ(s.TextOf("MusicButtonText"), "MUSIC OFF");
        ASSERT_TRUE(s.Click("ResumeButton"));
    }
}

TEST(AudioSwitches, StoredSwitchesInALevel) {
    struct Case {
        int soundOn, musicOn;
        bool shotHeard;
    };
    for (Case c : {Case{1, 1, true}, Case{0, 1, false}, Case{1, 0, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "sound " << c.soundOn << " music " << c.musicOn);
        Shell s({{"CurrentLevel", 2}, {"settingDone0001", 11111}, {"SoundOn", c.soundOn}, {"MusicOn", c.musicOn}});
        s.Start("KickScene");
        const size_t start = s.Mark();
        s.StepSeconds(3.3);
        ASSERT_TRUE(Kick::share && Kick::share->_enableTouch);
        // A kick at the goal, through the real pointer.
        const Vector3 aim = Camera::main()->WorldToScreenPoint(Vector3(0, 1, 0));
        const Vector2 end(std::round(aim.x), std::round(aim.y));
        UiInput::PointerDown(end - Vector2(0, 200));
        s.Step();
        UiInput::PointerMove(end);
        s.Step();
        UiInput::PointerUp(end);
        s.StepSeconds(4);
        ASSERT_FALSE(s.Events("shoot").empty());
        const auto heard = s.SoundsSince(start);
        EXPECT_EQ(Has(heard, "Sound/shoot"), c.shotHeard);
        EXPECT_EQ(Has(heard, "Sound/whistle"), c.shotHeard);
        EXPECT_EQ(Has(heard, "Sound/BG_crowd"), c.shotHeard);
        // The music is silent during play either way; the pause panel brings it, if it is on.
        ASSERT_TRUE(s.Click("PauseButton"));
        s.Step(2);
        EXPECT_EQ(MusicPlaying(), c.musicOn == 1);
    }
}

// A banner ad takes the bottom 150 of the reference frame's 1920 in the menus: every button there, the
// switches included, lies above it, so none is hidden under the banner.
TEST(AudioSwitches, MenuButtonsLieClearOfTheBannerAd) {
    for (const char* scene : {"MainMenu", "SelectLevel"}) {
        SCOPED_TRACE(scene);
        Shell s;
        s.Start(scene);
        s.StepSeconds(0.5);
        int buttons = 0;
        for (auto& entry : DrawLists::elements().entries()) {
            auto* b = As<Button>(entry.item);
            if (!b || b->gameObject()->name == "AdCloseButton") continue;
            if (b->gameObject()->name.rfind("Ad", 0) == 0) continue;
            ++buttons;
            EXPECT_GE(b->rect.y - b->rect.h / 2, 150.f) << b->gameObject()->name;
        }
        EXPECT_GT(buttons, 2);
    }
}

// The cross-promotion icon's corner is its own: no button of a screen lies under it (the duel's CHALLENGE A
// FRIEND once did, half hidden and pressed through the icon).
TEST(CrossPromotionIcon, NoButtonLiesUnderTheIconsCorner) {
    for (const char* scene : {"MainMenu", "SelectLevel", "DuelScene", "KickScene"}) {
        SCOPED_TRACE(scene);
        Shell s;
        s.Start(scene);
        s.StepSeconds(0.5);
        const UiRect& a = kCrossPromotionIconRect;
        for (auto& entry : DrawLists::elements().entries()) {
            auto* b = As<Button>(entry.item);
            if (!b || b->gameObject()->name == "CPIcon" || b->gameObject()->name.rfind("Ad", 0) == 0) continue;
            const UiRect& r = b->rect;
            const bool apart = r.x + r.w / 2 <= a.x - a.w / 2 || r.x - r.w / 2 >= a.x + a.w / 2 ||
                               r.y + r.h / 2 <= a.y - a.h / 2 || r.y - r.h / 2 >= a.y + a.h / 2;
            EXPECT_TRUE(apart) << b->gameObject()->name;
        }
    }
}
