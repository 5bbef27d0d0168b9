// The daily run among the game's shell, reached from the main menu as a player reaches it, with the real
// publisher's service switching ads on: the menu music is silent while the kicks are played and back with
// the result panel or the menu, a privacy alert that comes due during the kicks waits for them, the
// cross-promotion icon leaves the run's HUD alone, and the banner is asked for as the level game asks.
#include "monetization/MonetizationHarness.h"

#include "match/daily/DailyRun.h"
#include "monetization/CPManager.h"
#include "shell/MusicManager.h"

namespace tb::test {
namespace {

const char* kLocation =
    R"({"status":"success","continent":"Europe","country":"Germany","city":"Munich","lat":48.1374,"lon":11.5755})";

bool MusicPlaying() {
    AudioSource* p =
        MusicManager::instance ? MusicManager::instance->gameObject()->GetComponent<AudioSource>() : nullptr;
    return p && p->enabled() && p->isPlaying();
}

class DailyShellTest : public PublisherSuite {
protected:
    void SetUp() override { geo_.Set("/json/", {200, kLocation, "application/json"}); }
    // The main menu of a start at 540x960; `policy` 0 is a player who has not accepted the privacy policy.
    std::unique_ptr<AdMatch> Menu(int policy, const Json& over = Json::object()) {
        return std::make_unique<AdMatch>(Merge(FastSettings(publisher_->url(), geo_.url()), over),
                                         std::vector<std::pair<std::string, int>>{
                                             {"settingDone0001", 11111}, {"PolicyAccepted", policy}, {"NeverRate", 1}},
                                         "MainMenu", 540, 960);
    }
    // The menu's DAILY button, then the run's scene once the fade has brought it in.
    static bool EnterDaily(AdMatch& m) {
        Button* daily = FindButton("DailyButton");
        if (!daily) return false;
        daily->Click();
        return m.match->StepUntil([] { return DailyRun::share && FindButton("DailyStartButton"); }, 2);
    }
    // START, then every turn kicked at the goal mouth as a finger does (a down, a move, an up on three
    // frames), until the result panel shows.
    static bool PlayRun(AdMatch& m, const std::function<void()>& eachFrame) {
        Button* start = FindButton("DailyStartButton");
        if (!start) return false;
        start->Click();
        const Vector3 aims[] = {{-2.5f, 1.2f, 0}, {2.5f, 1.2f, 0}, {-1.f, 0.6f, 0}, {1.5f, 2.f, 0}};
        int kicks = 0;
        // `eachFrame` looks at every frame as drawn, the first one after START included.
        for (int frame = 0; frame < 60 * 150 && !OnScreen("DailyResultPanel"); ++frame) {
            if (WaitsForSwipe()) {
                m.match->KickAt(aims[kicks++ % 4], 260);
            } else {
                m.match->Step();
            }
            eachFrame();
        }
        return OnScreen("DailyResultPanel") && DailyRun::share->finished();
    }
    Stub geo_;
};

// Music on the menu and the start panel, none from START on, back with the result panel; and back with the
// menu when the player leaves during the kicks.
TEST_F(DailyShellTest, TheMenuMusicIsSilentDuringTheKicks) {
    {
        auto m = Menu(1, {{"useAdmob", "No"}, {"useRavo", "No"}, {"useLumoAds", "No"}});
        m->match->Step(2);
        EXPECT_TRUE(MusicPlaying());
        ASSERT_TRUE(EnterDaily(*m));
        m->match->Step(2);
        EXPECT_TRUE(MusicPlaying()) << "the start panel is a menu of the run";
        int framesWithMusic = 0;
        ASSERT_TRUE(PlayRun(*m, [&] { framesWithMusic += MusicPlaying(); }));
        EXPECT_EQ(framesWithMusic, 0);
        m->match->Step(2);
        EXPECT_TRUE(MusicPlaying()) << "no music with the result panel";
    }
    {
        auto m = Menu(1, {{"useAdmob", "No"}, {"useRavo", "No"}, {"useLumoAds", "No"}});
        ASSERT_TRUE(EnterDaily(*m));
        FindButton("DailyStartButton")->Click();
        m->match->StepSeconds(1);
        EXPECT_FALSE(MusicPlaying());
        ASSERT_TRUE(FindButton("DailyLeaveButton"));
        FindButton("DailyLeaveButton")->Click();
        ASSERT_TRUE(m->match->StepUntil([] { return FindButton("DailyButton") != nullptr; }, 2));
        m->match->Step(2);
        EXPECT_TRUE(MusicPlaying()) << "no music back in the menu";
    }
}

// The privacy alert comes due a second after the start; a player who went straight into the run meets it
// when the kicks are over (the result panel) or in the menu they leave to, never over a kick.
TEST_F(DailyShellTest, APrivacyAlertDueDuringTheKicksWaitsForTheirEnd) {
    struct Case {
        const char* what;
        bool playOut;  // else the run's MENU button a few seconds in
    };
    for (const Case& c : {Case{"the result panel", true}, Case{"the menu", false}}) {
        SCOPED_TRACE(c.what);
        auto m = Menu(0, {{"useAdmob", "No"}, {"useRavo", "No"}, {"useLumoAds", "No"}});
        m->match->Step(2);
        ASSERT_FALSE(OnScreen("PrivacyPolicyAlert"));
        ASSERT_TRUE(EnterDaily(*m));
        int framesWithAlert = 0;
        if (c.playOut) {
            EXPECT_TRUE(PlayRun(
                *m, [&] { framesWithAlert += OnScreen("PrivacyPolicyAlert") && !OnScreen("DailyResultPanel"); }));
            EXPECT_EQ(m->Logs("Daily: run over, score " + std::to_string(DailyRun::share->score())).size(), 1u);
        } else {
            FindButton("DailyStartButton")->Click();
            for (int i = 0; i < 180; ++i, m->match->Step()) framesWithAlert += OnScreen("PrivacyPolicyAlert");
            FindButton("DailyLeaveButton")->Click();
            ASSERT_TRUE(m->match->StepUntil([] { return FindButton("DailyButton") != nullptr; }, 2));
        }
        EXPECT_EQ(framesWithAlert, 0) << "the alert opened over the kicks";
        m->match->Step(2);
        EXPECT_TRUE(OnScreen("PrivacyPolicyAlert")) << "the alert never came";
    }
}

// With ads on: the icon of the promoted game stands in the menu, is gone from the run's HUD while the kicks
// are played and comes back with the result panel; the banner, hidden in the menu, is shown again by the
// run's start as the level game's start shows it.
TEST_F(DailyShellTest, TheIconLeavesTheRunsHudAndTheBannerShowsAsInTheLevelGame) {
    auto m = Menu(1, {{"useLumoAds", "No"}, {"useRavo", "No"}});
    ASSERT_TRUE(m->Until([] { return CPManager::instance && CPManager::instance->CPAvailable; }));
    ASSERT_TRUE(m->UntilLog("Banner ad loaded."));
    m->match->Step(2);
    EXPECT_TRUE(OnScreen("CPIcon"));
    ASSERT_TRUE(OnScreen("AdBanner"));
    m->ads().hideBannerAd();
    m->match->Step(2);
    ASSERT_FALSE(OnScreen("AdBanner"));

    ASSERT_TRUE(EnterDaily(*m));
    m->match->Step(2);
    EXPECT_TRUE(OnScreen("AdBanner")) << "the run's start did not ask for the banner";
    EXPECT_TRUE(OnScreen("CPIcon")) << "the start panel's shade lies over the icon, which stays";
    int framesWithIcon = 0, framesWithBanner = 0, frames = 0;
    ASSERT_TRUE(PlayRun(*m, [&] {
        ++frames;
        framesWithIcon += OnScreen("CPIcon");
        framesWithBanner += OnScreen("AdBanner");
    }));
    EXPECT_EQ(framesWithIcon, 0) << "the icon stood over the run's HUD";
    EXPECT_EQ(framesWithBanner, frames) << "the banner went during the kicks";
    m->match->Step(2);
    EXPECT_TRUE(OnScreen("CPIcon")) << "the icon did not come back with the result panel";
}

}  // namespace
}  // namespace tb::test
