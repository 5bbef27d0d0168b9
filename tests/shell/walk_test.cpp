// One walk through the whole game, as a player makes it: splash, menu, level select, loading, the match,
// level 1 completed, the next level, and back to the menu; then the store.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "match/level/LevelManager.h"
#include "shell/DateTimeText.h"
#include "shell/MusicManager.h"
#include "shell/PopUpManager.h"
#include "shell/ShellHarness.h"
#include "shell/SoundController.h"

using namespace tb;
using tb::test::RecordingAds;
using tb::test::Shell;

namespace {

TEST(Walk, FromTheSplashScreenThroughTwoLevelsBackToTheMenu) {
    RecordingAds ads;
    Shell s;  // a fresh installation
    s.Start();
    ASSERT_EQ(s.scene(), "Splash");
    s.Step(1);
    MusicManager* music = MusicManager::instance;
    SoundController* sound = SoundController::instance;
    PopUpManager* popUps = PopUpManager::instance;
    ASSERT_NE(music, nullptr);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(popUps, nullptr);
    EXPECT_EQ(PlayerPrefs::GetInt("settingDone0001"), 11111);

    // The privacy alert a second in; accepted.
    s.StepSeconds(1.1);
    ASSERT_TRUE(s.Shown("PrivacyPolicyAlert"));
    ASSERT_TRUE(s.Click("AcceptPolicyButton"));

    ASSERT_TRUE(s.StepUntilScene("MainMenu", 3));
    EXPECT_GE(s.SceneTime("MainMenu"), 3.0);
    s.Step(2);
    EXPECT_FALSE(s.Shown("PopUpCanvas"));  // the first run only starts the rating clock

    ASSERT_TRUE(s.Click("PlayButton"));
    ASSERT_TRUE(s.StepUntilScene("SelectLevel", 0.5));
    s.Step(8);  // the black clears
    EXPECT_FALSE(s.Shown("Level1Lock"));
    EXPECT_TRUE(s.Shown("Level2Lock"));
    ASSERT_TRUE(s.Click("Level1Button"));
    ASSERT_TRUE(s.StepUntilScene("Loading", 0.5));
    const double loadingAt = Time::unscaledTime;
    ASSERT_TRUE(s.StepUntilScene("KickScene", 5));
    EXPECT_GE(Time::unscaledTime - loadingAt, 3.0);

    // The match: music off during play, the same companions as on the splash screen.
    s.StepSeconds(3.2);  // past the count-down
    auto* lm = s.engine().FindObjectOfType<LevelManager>();
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->CurrentLevel, 1);
    EXPECT_FALSE(music->gameObject()->GetComponent<AudioSource>()->enabled());
    EXPECT_EQ(s.engine().FindObjectsOfType<MusicManager>().size(), 1u);
    EXPECT_EQ(s.engine().FindObjectOfType<MusicManager>(), music);
    lm->LevelComplete();
    s.Step(2);
    EXPECT_TRUE(s.Shown("LevelCompletePanel") || PlayerPrefs::GetInt("Level2Locked") == 0);
    EXPECT_TRUE(music->gameObject()->GetComponent<AudioSource>()->isPlaying());  // music with the result
    ASSERT_TRUE(s.Click("NextButton"));
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 2);
    ASSERT_TRUE(s.StepUntilScene("Loading", 0.5));
    const double secondLoadingAt = Time::unscaledTime;
    EXPECT_EQ(s.TextOf("LevelText"), "LEVEL 2");
    ASSERT_TRUE(s.StepUntilScene("KickScene", 5));
    EXPECT_GE(Time::unscaledTime - secondLoadingAt, 3.0);
    s.StepSeconds(3.2);
    lm = s.engine().FindObjectOfType<LevelManager>();
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->CurrentLevel, 2);

    // Pause, then back to the menu.
    ASSERT_TRUE(s.Click("PauseButton"));
    s.Step(1);
    ASSERT_TRUE(s.Click("MenuButton"));
    ASSERT_TRUE(s.StepUntilScene("MainMenu", 0.5));
    s.Step(10);

    // Exactly one of each companion, the ones from the start, and the music playing again.
    EXPECT_EQ(s.engine().FindObjectsOfType<MusicManager>().size(), 1u);
    EXPECT_EQ(s.engine().FindObjectsOfType<SoundController>().size(), 1u);
    EXPECT_EQ(s.engine().FindObjectsOfType<PopUpManager>().size(), 1u);
    EXPECT_EQ(MusicManager::instance, music);
    EXPECT_EQ(SoundController::instance, sound);
    EXPECT_EQ(PopUpManager::instance, popUps);
    EXPECT_TRUE(music->gameObject()->GetComponent<AudioSource>()->isPlaying());

    // The scenes in order, each entered once through a fade except the ones the loading screens open.
    std::vector<std::string> scenes, fades;
    for (auto& j : s.Events("scene")) scenes.push_back(j["name"]);
    for (auto& j : s.Events("fade")) fades.push_back(j["scene"]);
    EXPECT_EQ(scenes, (std::vector<std::string>{"Splash", "MainMenu", "SelectLevel", "Loading", "KickScene", "Loading",
                                                "KickScene", "MainMenu"}));
    EXPECT_EQ(fades, (std::vector<std::string>{"SelectLevel", "Loading", "Loading", "MainMenu"}));
    EXPECT_EQ(ads.Count("ShowInterstitialAds"), 2u);  // the level choice and the pause

    // The store: level 2 being played, level 2 open, the rest as the first run left it, the policy accepted.
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 2);
    EXPECT_EQ(PlayerPrefs::GetInt("Level1Locked"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Level2Locked"), 0);
    for (int n = 3; n <= 6; ++n) EXPECT_EQ(PlayerPrefs::GetInt("Level" + std::to_string(n) + "Locked"), 1) << n;
    EXPECT_EQ(PlayerPrefs::GetInt("PolicyAccepted"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("GettingFirstInstance"), 1);
    EXPECT_EQ(PlayerPrefs::GetString("oldDateTime"), "2025-03-14T09:00:00Z");
    EXPECT_EQ(PlayerPrefs::GetInt("settingDone0001"), 11111);
}

}  // namespace

namespace {

// The program itself, headless, driven by a script: the quit confirmation's yes ends it at once, with the
// store saved in its data folder.
TEST(Walk, QuittingFromTheMainMenuEndsTheProgramWithTheStoreSaved) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("topbins-quit-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream script(dir / "s.jsonl");
        script << R"({"t":1.5,"click":"AcceptPolicyButton"})"
                  "\n"
               << R"({"t":4.0,"key":"Escape"})"
                  "\n"
               << R"({"t":4.5,"click":"YesButton"})"
                  "\n";
    }
    const std::string cmd = std::string(TOPBINS_BINARY) + " --headless --script " + (dir / "s.jsonl").string() +
                            " --trace " + (dir / "trace.jsonl").string() + " --data-dir " + (dir / "data").string() +
                            " --until 30 >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);

    std::ifstream in(dir / "trace.jsonl");
    std::vector<Json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(Json::parse(l));
    ASSERT_FALSE(lines.empty());
    std::string quitText;
    for (auto& j : lines)
        if (j["event"] == "text" && j["name"] == "PopUpMessageText") quitText = j["text"];
    EXPECT_EQ(quitText, "Are you sure you want to quit this game?");
    EXPECT_EQ(lines.back()["event"], "end");
    EXPECT_LT(lines.back()["sim_time"].get<double>(), 4.6);  // ended at the yes, not at --until
    EXPECT_EQ(lines[lines.size() - 2]["event"], "save");

    KeyValueStore store;
    std::string error;
    ASSERT_TRUE(store.Open((dir / "data" / "prefs.db").string(), error)) << error;
    EXPECT_EQ(store.GetInt("PolicyAccepted"), 1);
    EXPECT_EQ(store.GetInt("settingDone0001"), 11111);
    EXPECT_EQ(store.GetInt("GettingFirstInstance"), 1);
    EXPECT_TRUE(shell::ParseDateTime(store.GetString("oldDateTime")).has_value());
    fs::remove_all(dir);
}

}  // namespace
