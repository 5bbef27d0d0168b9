// The main menu and the level select: buttons, locks, the back key, and presses during a fade.
#include <gtest/gtest.h>

#include "platform/render/Fade.h"
#include "shell/LoadScene.h"
#include "shell/MenuManager.h"
#include "shell/SelectLevelManager.h"
#include "shell/ShellHarness.h"

using namespace tb;
using tb::test::Installed;
using tb::test::RecordingAds;
using tb::test::Shell;

namespace {

using Prefs = std::vector<std::pair<std::string, int>>;

// A compact view of the trace from `from` on: "store CurrentLevel=2", "save", "fade Loading", "ad
// ShowInterstitialAds", "sound Sound/button", "scene Loading".
std::vector<std::string> Story(const Shell& s, size_t from) {
    std::vector<std::string> out;
    for (auto& j : s.Since(from)) {
        const std::string ev = j["event"];
        if (ev == "store") out.push_back("store " + j["key"].get<std::string>() + "=" + j["value"].dump());
        else if (ev == "save") out.push_back("save");
        else if (ev == "fade") out.push_back("fade " + j["scene"].get<std::string>());
        else if (ev == "ad_call") out.push_back("ad " + j["call"].get<std::string>());
        else if (ev == "sound" && j["clip"].get<std::string>().rfind("Sound/BG_", 0) != 0)
            out.push_back("sound " + j["clip"].get<std::string>());
        else if (ev == "scene") out.push_back("scene " + j["name"].get<std::string>());
    }
    return out;
}

size_t Count(const std::vector<std::string>& v, const std::string& item) {
    return std::count(v.begin(), v.end(), item);
}

// ---- locks ----

struct LockCase {
    const char* what;
    Prefs prefs;
    std::vector<bool> lockShown;  // levels 1..6
};
class LockIcons : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockIcons, HideTheIconsOfOpenLevels) {
    const LockCase& c = GetParam();
    Shell s(Installed(c.prefs));
    s.Start("SelectLevel");
    const size_t mark = s.Mark();
    s.Step(2);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(s.Shown("Level" + std::to_string(n) + "Lock"), c.lockShown[n - 1]) << c.what << ", level " << n;
    // Each index goes to the log as the icons are looked at (other components log their own lines too).
    std::vector<std::string> logged;
    for (auto& j : s.Since(mark))
        if (j["event"] == "log" && j["level"] == "info" && j["text"].get<std::string>().size() == 1)
            logged.push_back(j["text"]);
    EXPECT_EQ(logged, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

INSTANTIATE_TEST_SUITE_P(
    Stored, LockIcons,
    ::testing::Values(LockCase{"one to three open, four locked",
                               {{"Level1Locked", 0},
                                {"Level2Locked", 0},
                                {"Level3Locked", 0},
                                {"Level4Locked", 1},
                                {"Level5Locked", 1},
                                {"Level6Locked", 1}},
                               {false, false, false, true, true, true}},
                      // A store that lost its lock keys (only the first-run marker left) must not open every level.
                      LockCase{"marker only: level 1 open, the rest locked", {}, {false, true, true, true, true, true}},
                      LockCase{"a missing key or any value but 0 locks; level 1 is never locked",
                               {{"Level1Locked", 1}, {"Level2Locked", 7}, {"Level3Locked", 0}, {"Level4Locked", -1}},
                               {false, true, false, true, true, true}},
                      LockCase{"all open",
                               {{"Level1Locked", 0},
                                {"Level2Locked", 0},
                                {"Level3Locked", 0},
                                {"Level4Locked", 0},
                                {"Level5Locked", 0},
                                {"Level6Locked", 0}},
                               {false, false, false, false, false, false}}));

TEST(LockIcons, FirstRunOpensOnlyLevelOne) {
    Shell s;  // a fresh installation: the first-run defaults come with the scene
    s.Start("SelectLevel");
    s.Step(2);
    EXPECT_FALSE(s.Shown("Level1Lock"));
    for (int n = 2; n <= 6; ++n) EXPECT_TRUE(s.Shown("Level" + std::to_string(n) + "Lock")) << n;
}

// A shorter icon list leaves the last buttons without icons; an empty one hides nothing.
TEST(LockIcons, ShortAndEmptyListsAreFine) {
    for (size_t icons : {size_t{2}, size_t{0}}) {
        Shell s(Installed({{"Level1Locked", 0}, {"Level2Locked", 1}, {"Level3Locked", 0}}));
        std::vector<GameObject*> made;
        s.engine().RegisterScene("FewLocks", [&made, icons](Engine& e) {
            auto* sl = e.CreateObject("SelectLevelManager")->AddComponent<SelectLevelManager>();
            for (size_t i = 0; i < 3; ++i) {
                GameObject* icon = e.CreateObject("Lock" + std::to_string(i + 1));
                made.push_back(icon);
                if (i < icons) sl->LockIcon.push_back(icon);
            }
        });
        s.Start("FewLocks");
        s.Step(2);
        EXPECT_EQ(made[0]->activeSelf(), icons == 0) << icons;
        EXPECT_TRUE(made[1]->activeSelf()) << icons;
        EXPECT_TRUE(made[2]->activeSelf()) << icons;  // no icon slot for level 3: left as the scene has it
    }
}

// ---- level buttons ----

TEST(LevelButtons, OpenLevelStoresSavesFadesThenAsksForAnAd) {
    RecordingAds ads;
    Shell s(Installed({{"Level2Locked", 0}, {"CurrentLevel", 1}}));
    s.Start("SelectLevel");
    s.Step(2);
    const size_t mark = s.Mark();
    ASSERT_TRUE(s.Click("Level2Button"));
    EXPECT_EQ(Story(s, mark), (std::vector<std::string>{"store CurrentLevel=2", "save", "fade Loading",
                                                        "ad ShowInterstitialAds", "sound Sound/button"}));
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 2);
    ASSERT_TRUE(s.StepUntilScene("Loading", 0.5));
    EXPECT_EQ(s.TextOf("LevelText"), "LEVEL 2");
}

TEST(LevelButtons, LockedLevelOnlyClicks) {
    // Locked by its key, and locked because the key is missing (a store holding only the first-run marker).
    for (const char* button : {"Level4Button", "Level6Button"}) {
        SCOPED_TRACE(button);
        RecordingAds ads;
        Shell s(Installed({{"Level4Locked", 1}, {"CurrentLevel", 1}}));
        s.Start("SelectLevel");
        s.Step(2);
        const size_t mark = s.Mark();
        ASSERT_TRUE(s.Click(button));
        s.StepSeconds(1);
        EXPECT_EQ(Story(s, mark), (std::vector<std::string>{"sound Sound/button"}));
        EXPECT_EQ(s.scene(), "SelectLevel");
        EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 1);
        EXPECT_TRUE(ads.calls.empty());
    }
}

// A second level press while the fade runs only clicks: the first choice stands and one advertisement is
// asked for. The same for a press while the screen is still clearing after it came.
TEST(LevelButtons, PressesDuringAFadeOnlyClick) {
    struct Case {
        std::vector<std::string> presses;
    };
    for (const Case& c :
         {Case{{"Level2Button", "Level2Button"}}, Case{{"Level2Button", "Level3Button", "Level1Button"}}}) {
        RecordingAds ads;
        Shell s(Installed({{"Level2Locked", 0}, {"Level3Locked", 0}, {"CurrentLevel", 1}}));
        s.Start("SelectLevel");
        s.Step(2);
        const size_t mark = s.Mark();
        for (auto& name : c.presses) {
            ASSERT_TRUE(s.Click(name)) << name;
            s.Step(2);  // 2 frames of a 6-frame fade
        }
        ASSERT_TRUE(s.StepUntilScene("Loading", 0.5));
        auto story = Story(s, mark);
        EXPECT_EQ(Count(story, "fade Loading"), 1u);
        EXPECT_EQ(Count(story, "store CurrentLevel=2"), 1u);
        EXPECT_EQ(Count(story, "sound Sound/button"), c.presses.size());
        EXPECT_EQ(ads.Count("ShowInterstitialAds"), 1u);
        EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 2);
        EXPECT_EQ(s.TextOf("LevelText"), "LEVEL 2");
    }
}

TEST(LevelButtons, PressWhileTheScreenIsStillClearingIsIgnored) {
    RecordingAds ads;
    Shell s(Installed({{"Level2Locked", 0}, {"CurrentLevel", 1}}));
    s.Start("MainMenu");
    s.Step(2);
    ASSERT_TRUE(s.Click("PlayButton"));
    ASSERT_TRUE(s.StepUntilScene("SelectLevel", 0.5));
    s.Step(1);
    ASSERT_TRUE(SceneFade::Busy());  // the black is still clearing
    ASSERT_TRUE(s.Click("Level2Button"));
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 1);
    EXPECT_EQ(ads.Count("ShowInterstitialAds"), 0u);
    ASSERT_TRUE(s.StepUntil([] { return !SceneFade::Busy(); }, 0.5));
    ASSERT_TRUE(s.Click("Level2Button"));
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 2);
    EXPECT_TRUE(s.StepUntilScene("Loading", 0.5));
}

// ---- back key ----

TEST(BackKey, MainMenuAsksToQuitWithAClick) {
    RecordingAds ads;
    Shell s(Installed({}));
    s.Start("MainMenu");
    s.Step(2);
    ASSERT_FALSE(s.Shown("PopUpCanvas"));
    const size_t mark = s.Mark();
    s.Back();
    EXPECT_TRUE(s.Shown("PopUpCanvas"));
    EXPECT_EQ(s.TextOf("PopUpHeadingText"), "Alert");
    EXPECT_EQ(s.TextOf("PopUpMessageText"), "Are you sure you want to quit this game?");
    auto story = Story(s, mark);
    EXPECT_EQ(story, (std::vector<std::string>{"ad ShowInterstitialAds", "sound Sound/button"}));
    EXPECT_EQ(s.scene(), "MainMenu");
}

TEST(BackKey, LevelSelectReturnsToTheMenuWithoutAClick) {
    RecordingAds ads;
    Shell s(Installed({}));
    s.Start("SelectLevel");
    s.Step(2);
    const size_t mark = s.Mark();
    s.Back();
    s.Back();  // again while fading: no second fade and no second advertisement
    ASSERT_TRUE(s.StepUntilScene("MainMenu", 0.5));
    auto story = Story(s, mark);
    EXPECT_EQ(Count(story, "fade MainMenu"), 1u);
    EXPECT_EQ(ads.Count("ShowInterstitialAds"), 1u);
    EXPECT_EQ(Count(story, "sound Sound/button"), 0u);
    EXPECT_FALSE(s.Shown("PopUpCanvas"));
}

TEST(BackKey, TheLevelSelectBackButtonDoesTheSame) {
    RecordingAds ads;
    Shell s(Installed({}));
    s.Start("SelectLevel");
    s.Step(2);
    ASSERT_TRUE(s.Click("BackButton"));
    ASSERT_TRUE(s.StepUntilScene("MainMenu", 0.5));
    EXPECT_EQ(ads.Count("ShowInterstitialAds"), 1u);
}

// ---- main menu ----

TEST(MainMenu, PlayFadesToTheLevelSelectAndClicks) {
    Shell s(Installed({}));  // no ad controller: nothing is asked of one
    s.Start("MainMenu");
    s.Step(2);
    const size_t mark = s.Mark();
    ASSERT_TRUE(s.Click("PlayButton"));
    EXPECT_EQ(Story(s, mark), (std::vector<std::string>{"fade SelectLevel", "sound Sound/button"}));
    ASSERT_TRUE(s.StepUntilScene("SelectLevel", 0.5));
    // Black, ten times a second: about 0.1 s to full black.
    EXPECT_NEAR(s.SceneTime("SelectLevel", mark) - s.Since(mark).front()["t"].get<double>(), 0.1, 0.04);
}

TEST(MainMenu, PagesOfTheAdController) {
    struct Case {
        const char* button;
        const char* call;
    };
    for (const Case& c :
         {Case{"MoreButton", "MoreGames"}, Case{"RateUsButton", "RateUs"}, Case{"PrivacyButton", "PrivacyPolicy"}}) {
        RecordingAds ads;
        Shell s(Installed({}));
        s.Start("MainMenu");
        s.Step(2);
        ASSERT_TRUE(s.Click(c.button)) << c.button;
        EXPECT_EQ(ads.calls, (std::vector<std::string>{c.call})) << c.button;
        s.Step(10);
        EXPECT_EQ(s.scene(), "MainMenu");
    }
    // Without an ad controller the same buttons do nothing at all.
    Shell s(Installed({}));
    s.Start("MainMenu");
    s.Step(2);
    for (const char* b : {"MoreButton", "RateUsButton", "PrivacyButton"}) EXPECT_TRUE(s.Click(b)) << b;
    s.Step(10);
    EXPECT_EQ(s.scene(), "MainMenu");
}

// The duel's button is there when the game has the duel's scene, and fades to it.
TEST(MainMenu, DuelButtonOnlyWhenTheGameHasTheDuel) {
    bool built = false;
    {
        Shell s(Installed({}));
        built = s.engine().HasScene(MenuManager::kDuelScene);
        s.Start("MainMenu");
        s.Step(2);
        EXPECT_EQ(s.Shown("DuelButton"), built);
    }

    // With a duel scene (the game's own, or a stand-in where this build has none) the button leads there.
    Shell d(Installed({}));
    if (!built) d.engine().RegisterScene(MenuManager::kDuelScene, [](Engine& e) { e.CreateObject("DuelStandIn"); });
    d.Start("MainMenu");
    d.Step(2);
    ASSERT_TRUE(d.Shown("DuelButton"));
    const size_t mark = d.Mark();
    ASSERT_TRUE(d.Click("DuelButton"));
    EXPECT_EQ(Story(d, mark),
              (std::vector<std::string>{std::string("fade ") + MenuManager::kDuelScene, "sound Sound/button"}));
    EXPECT_TRUE(d.StepUntilScene(MenuManager::kDuelScene, 0.5));
}

TEST(LoadScene, LoadsTheNamedSceneAtOnceWithoutAFade) {
    Shell s(Installed({}));
    LoadScene* loader = nullptr;
    s.engine().RegisterScene("Switchboard",
                             [&loader](Engine& e) { loader = e.CreateObject("LoadScene")->AddComponent<LoadScene>(); });
    s.Start("Switchboard");
    s.Step(1);
    ASSERT_NE(loader, nullptr);
    const size_t mark = s.Mark();
    loader->LoadSceneName("SelectLevel");
    s.Step(1);
    EXPECT_EQ(s.scene(), "SelectLevel");
    EXPECT_EQ(Story(s, mark), (std::vector<std::string>{"scene SelectLevel"}));
}

}  // namespace
