// The general pop-up's three looks, quitting, and the privacy-policy alert across application starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "shell/PopUpManager.h"
#include "shell/ShellHarness.h"

using namespace tb;
using tb::test::RecordingAds;
using tb::test::Shell;

namespace {

const std::vector<std::string> kPopUpButtons = {"OKButton",      "YesButton",       "NoButton",
                                                "RateYesButton", "RateLaterButton", "RateNeverButton"};

std::vector<std::string> ShownButtons(const Shell& s) {
    std::vector<std::string> out;
    for (auto& b : kPopUpButtons)
        if (s.Shown(b)) out.push_back(b);
    return out;
}

struct PopUps : ::testing::Test {
    RecordingAds ads;
    Shell s{test::Installed({{"NeverRate", 1}})};
    PopUpManager* pm = nullptr;
    void SetUp() override {
        s.Start("MainMenu");
        s.Step(2);
        pm = PopUpManager::instance;
        ASSERT_NE(pm, nullptr);
        ASSERT_FALSE(s.Shown("PopUpCanvas"));
    }
};

// Each look is set in full by its operation, whatever the pop-up showed before.
TEST_F(PopUps, EachLookShowsExactlyItsButtons) {
    struct Look {
        const char* name;
        std::function<void(PopUpManager&)> show;
        const char* heading;
        const char* message;
        std::vector<std::string> buttons;
    };
    const std::vector<Look> looks = {
        {"quit",
         [](PopUpManager& p) { p.displayApplicationQuitPopup(); },
         "Alert",
         "Are you sure you want to quit this game?",
         {"YesButton", "NoButton"}},
        {"rating",
         [](PopUpManager& p) { p.showRatingPopup(); },
         "RATE THIS GAME",
         "How do you like this game? Help others by rating it on the AppStore",
         {"RateYesButton", "RateLaterButton", "RateNeverButton"}},
        {"message",
         [](PopUpManager& p) { p.DisplayPopUp("Saved", "Your progress is safe."); },
         "Saved",
         "Your progress is safe.",
         {"OKButton"}},
    };
    for (const Look& before : looks)
        for (const Look& look : looks) {
            before.show(*pm);
            look.show(*pm);
            EXPECT_TRUE(s.Shown("PopUpCanvas")) << look.name;
            EXPECT_EQ(s.TextOf("PopUpHeadingText"), look.heading) << look.name << " after " << before.name;
            EXPECT_EQ(s.TextOf("PopUpMessageText"), look.message) << look.name << " after " << before.name;
            EXPECT_EQ(ShownButtons(s), look.buttons) << look.name << " after " << before.name;
            pm->OKPressed();
            EXPECT_FALSE(s.Shown("PopUpCanvas"));
        }
}

TEST_F(PopUps, QuitNoClosesAndQuitYesEndsTheGame) {
    s.Back();
    ASSERT_TRUE(s.Shown("PopUpCanvas"));
    ASSERT_TRUE(s.Click("NoButton"));
    EXPECT_FALSE(s.Shown("PopUpCanvas"));
    EXPECT_FALSE(Application::quitRequested());
    s.Back();
    ASSERT_TRUE(s.Click("YesButton"));
    EXPECT_TRUE(Application::quitRequested());
}

TEST_F(PopUps, RatingButtons) {
    // Later only closes.
    pm->showRatingPopup();
    ASSERT_TRUE(s.Click("RateLaterButton"));
    EXPECT_FALSE(s.Shown("PopUpCanvas"));
    EXPECT_TRUE(ads.calls.empty());
    // Rate now opens the store page and leaves the asking on.
    PlayerPrefs::SetInt("NeverRate", 0);
    pm->showRatingPopup();
    ASSERT_TRUE(s.Click("RateYesButton"));
    EXPECT_EQ(ads.calls, (std::vector<std::string>{"RateUs"}));
    EXPECT_FALSE(s.Shown("PopUpCanvas"));
    EXPECT_EQ(PlayerPrefs::GetInt("NeverRate"), 0);
    // Never ends it, saved at once.
    pm->showRatingPopup();
    const size_t mark = s.Mark();
    ASSERT_TRUE(s.Click("RateNeverButton"));
    EXPECT_EQ(PlayerPrefs::GetInt("NeverRate"), 1);
    EXPECT_FALSE(s.Shown("PopUpCanvas"));
    bool saved = false;
    for (auto& j : s.Since(mark)) saved = saved || j["event"] == "save";
    EXPECT_TRUE(saved);
}

TEST_F(PopUps, ButtonMethodsIgnoresUnknownNames) {
    pm->ShowAlert();
    for (const char* name : {"", "acceptpolicy", "OKPressed", "AcceptPolicy "}) {
        pm->ButtonMethods(name);
        EXPECT_TRUE(s.Shown("PrivacyPolicyAlert")) << '"' << name << '"';
    }
    EXPECT_EQ(PlayerPrefs::GetInt("PolicyAccepted"), 1);
    EXPECT_TRUE(ads.calls.empty());
}

// ---- the privacy-policy alert, over real application starts on one data folder ----

struct PolicyStarts : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = ::testing::TempDir() + "topbins-policy-" + std::to_string(::getpid());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override {
        PlayerPrefs::Store().OpenInMemory();
        std::filesystem::remove_all(dir);
    }
    // One application start on the splash screen: true when the alert came up, 1 s after the start.
    bool Run(const std::function<void(Shell&)>& then = {}) {
        Shell s;
        s.options.inMemoryStore = false;
        s.options.dataDir = dir;
        s.Start();
        bool shown = false;
        s.StepSeconds(0.95);
        EXPECT_FALSE(s.Shown("PrivacyPolicyAlert"));
        s.StepSeconds(0.1);
        shown = s.Shown("PrivacyPolicyAlert");
        if (shown) {
            auto ev = s.Events("active");
            double at = -1;
            for (auto& j : ev)
                if (j["name"] == "PrivacyPolicyAlert" && j["active"] == true) at = j["t"];
            EXPECT_NEAR(at, 1.0, 0.04);
            EXPECT_EQ(PlayerPrefs::GetInt("userEnter"), 1);
        } else {
            EXPECT_EQ(PlayerPrefs::GetInt("userEnter"), 0);
        }
        if (then) then(s);
        PlayerPrefs::Save();  // the program saves the store as it ends
        return shown;
    }
};

TEST_F(PolicyStarts, ClosingKeepsItComingAcceptingEndsIt) {
    EXPECT_TRUE(Run([](Shell& s) {
        ASSERT_TRUE(s.Click("ClosePolicyPanelButton"));
        EXPECT_FALSE(s.Shown("PrivacyPolicyAlert"));
    }));
    EXPECT_TRUE(Run([](Shell& s) {
        RecordingAds ads;
        ASSERT_TRUE(s.Click("ShowPrivacyPolicyButton"));
        EXPECT_EQ(ads.calls, (std::vector<std::string>{"PrivacyPolicy"}));
        EXPECT_FALSE(s.Shown("PrivacyPolicyAlert"));
    }));
    EXPECT_TRUE(Run([](Shell& s) {
        ASSERT_TRUE(s.Click("AcceptPolicyButton"));
        EXPECT_FALSE(s.Shown("PrivacyPolicyAlert"));
        EXPECT_EQ(PlayerPrefs::GetInt("PolicyAccepted"), 1);
    }));
    EXPECT_FALSE(Run([](Shell& s) {
        s.StepSeconds(5);  // and it never comes later in the run either
        EXPECT_FALSE(s.Shown("PrivacyPolicyAlert"));
        EXPECT_EQ(s.scene(), "MainMenu");
    }));
}

// The alert lives on the pop-up manager, which came with the splash screen: it stays up over the menus.
TEST_F(PolicyStarts, TheAlertStaysUpIntoTheMainMenu) {
    Run([](Shell& s) {
        ASSERT_TRUE(s.StepUntilScene("MainMenu", 3));
        s.Step(2);
        EXPECT_TRUE(s.Shown("PrivacyPolicyAlert"));
        EXPECT_EQ(s.engine().FindObjectsOfType<PopUpManager>().size(), 1u);
    });
}

}  // namespace

namespace {

// A scene with a pop-up manager of its own: the one from before stays, the copy goes before it does anything.
TEST(PopUpManagerInstance, ALaterCopyGivesWay) {
    Shell s({{"settingDone0001", 11111}, {"PolicyAccepted", 0}});
    s.Start("MainMenu");
    s.Step(2);
    PopUpManager* first = PopUpManager::instance;
    ASSERT_NE(first, nullptr);
    s.engine().RegisterScene("WithItsOwnPopUps", [](Engine& e) {
        GameObject* go = e.CreateObject("PopUpManagerCopy");
        e.CreateObject("CopyAlert", go);
        go->AddComponent<PopUpManager>();
    });
    s.StepSeconds(1.1);  // the first one's alert is up
    ASSERT_TRUE(s.Shown("PrivacyPolicyAlert"));
    const size_t mark = s.Mark();
    s.engine().LoadScene("WithItsOwnPopUps");
    s.StepSeconds(1.5);
    EXPECT_EQ(PopUpManager::instance, first);
    EXPECT_EQ(s.engine().FindObjectsOfType<PopUpManager>().size(), 1u);
    EXPECT_EQ(s.Object("PopUpManagerCopy"), nullptr);
    // The copy wrote nothing and scheduled no alert of its own.
    for (auto& j : s.Since(mark)) EXPECT_NE(j["event"], "store") << j.dump();
    EXPECT_TRUE(s.Shown("PrivacyPolicyAlert"));
}

}  // namespace
