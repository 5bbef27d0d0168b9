// The ad controller against the real publisher's service: the ads-status request, the formats it loads,
// the interstitial and rewarded decisions with their fallbacks, and the reward reaching the match.
#include "monetization/MonetizationHarness.h"

#include <fstream>

#include "match/level/GameManager.h"
#include "monetization/CPManager.h"
#include "monetization/LumoAds.h"
#include "platform/core/Application.h"
#include "platform/net/Reachability.h"

namespace tb::test {
namespace {

// Each test builds its own AdMatch from Settings() and drives it step by step, checking trace
// events, log lines and the controller's public state. The publisher's service is shared, since
// the static Settings() can read its address without a test object.
class AdControllerTest : public PublisherSuite {
protected:
    // `over` is merged over the fast defaults, so a test names only what it changes. The second
    // address is the location service; here it is port 1 of this machine, where normally nothing
    // listens.
    static Json Settings(const Json& over = Json::object()) {
        return Merge(FastSettings(publisher_->url(), "http://127.0.0.1:1/"), over);
    }
};

// Returns the formats of the ad events with this action, in trace order and with repeats kept, so
// callers can compare a whole sequence or count the requests for one format.
std::vector<std::string> AdActions(const AdMatch& m, const std::string& action) {
    std::vector<std::string> out;
    for (auto& e : m.Events("ad"))
        if (e["action"] == action) out.push_back(e["format"]);
    return out;
}

// Gives -1 when no GameManager exists, which keeps "no match" apart from a match with zero chances
// left.
int ChancesLeft() {
    auto* gm = Engine::Current().FindObjectOfType<GameManager>();
    return gm ? gm->ChancesLeft() : -1;
}

TEST_F(AdControllerTest, YesLoadsTheFiveFormatsInOrderAndNoPanels) {
    AdMatch m(Settings({{"useLumoAds", "No"}, {"AllowCP", "No"}}));
    ASSERT_TRUE(m.Until([&] { return m.AdsOn(); }));
    // The controller's own line for "ads are on", written once as they turn on.
    EXPECT_TRUE(m.HasLog("abcdef"));
    // The request: a form post of exactly two fields to the service's endpoint.
    bool found = false;
    // Other HTTP traffic may be in the trace, so only the status request is checked, and `found`
    // proves the loop met one. The service's url() already ends in a slash.
    for (auto& e : m.Events("http"))
        if (e["url"] == publisher_->url() + "cp/cp_manager.php") {
            EXPECT_EQ(e["method"], "POST");
            // The form is an array of pairs, so this comparison also fixes the order of the fields
            // and rules out a third one.
            EXPECT_EQ(e["form"], Json::parse(R"([["request","AdsStatus"],["identifier","com.topbins.freekick"]])"));
            found = true;
        }
    EXPECT_TRUE(found);
    // The two video formats come first because the second network asks for them without waiting
    // for ads to be switched on. The five formats of the first network follow.
    EXPECT_EQ(AdActions(m, "request"), (std::vector<std::string>{"video", "rewarded_video", "banner", "interstitial",
                                                                 "rewarded", "rewarded_interstitial", "app_open"}));
    EXPECT_EQ(m.Logs("Initialization complete.").size(), 2u);
    EXPECT_FALSE(LumoAds::instance);
    EXPECT_FALSE(CPManager::instance);
    // Every format arrives on the network thread and is handled on the main loop.
    EXPECT_TRUE(m.UntilLog("Reward ad loaded."));
    EXPECT_TRUE(m.UntilLog("Rewarded Interstitial ad loaded."));
    EXPECT_TRUE(m.UntilLog("App Open ad loaded. Please background the app and return."));
    EXPECT_TRUE(m.UntilLog("Banner ad loaded."));
    EXPECT_TRUE(m.UntilLog("Banner ad received a paid event. (currency: USD, value: 150"));
}

TEST_F(AdControllerTest, NoConnectionLogsTheErrorOnceAndLoadsNothing) {
    // A free port has no listener, so the status request ends in a connection error rather than an
    // answer. Ads start switched off and must stay so.
    AdMatch m(
        Settings({{"publisher_url", "http://127.0.0.1:" + std::to_string(FreePort()) + "/"}, {"allowAds", false}}));
    ASSERT_TRUE(m.Until([&] {
        for (auto& e : m.Events("http_done"))
            if (e.contains("error")) return true;
        return false;
    }));
    // Two further seconds give a repeated request time to show up; the count of one below would
    // then fail.
    m.match->StepSeconds(2);
    auto done = m.Events("http_done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(m.HasLog(done[0]["error"].get<std::string>()));
    EXPECT_FALSE(m.ads().allowAds);
    // The second network may load its two formats even with ads off, so these are allowed here,
    // while a request for any other format fails the test.
    for (auto& f : AdActions(m, "request")) EXPECT_TRUE(f == "video" || f == "rewarded_video") << f;
    EXPECT_FALSE(m.ads().bannerView);
    EXPECT_FALSE(LumoAds::instance);
    // Asking for ads with ads off shows nothing and pays nothing.
    int before = ChancesLeft();
    m.ads().ShowRewardedVideo();
    m.ads().ShowInterstitialAds();
    m.match->StepSeconds(1);
    EXPECT_EQ(ChancesLeft(), before);
    EXPECT_FALSE(m.Find("AdOverlay"));
}

TEST_F(AdControllerTest, AnswersOtherThanExactlyYesSwitchAdsOff) {
    // The answer is compared whole: case, a leading space and a trailing newline all count, so
    // nothing may trim or fold it before the comparison.
    for (std::string body : {"yes", "YES", "Yes\n", " Yes", "No", ""}) {
        SCOPED_TRACE("answer \"" + body + "\"");
        Stub service;
        service.Set("/cp/cp_manager.php", {200, body});
        // Ads start switched on, so finding them off afterwards proves that the answer did it and
        // not the initial value.
        AdMatch m(Settings({{"publisher_url", service.url()}, {"allowAds", true}}));
        ASSERT_TRUE(m.Until([&] { return !m.Events("http_done").empty(); }));
        // The trace can show the request as done before the controller has acted on the answer;
        // the two steps let the main loop handle it.
        m.match->Step(2);
        EXPECT_FALSE(m.ads().allowAds);
        EXPECT_FALSE(m.ads().interstitialAd);
    }
}

TEST_F(AdControllerTest, RewardedAdOfTheFirstNetworkPaysThreeChances) {
    AdMatch m(Settings());
    ASSERT_TRUE(m.UntilLog("Reward ad loaded."));
    int before = ChancesLeft();
    // Also catches the -1 of a missing match, so the GameManager fetched next can be used without
    // a null check.
    ASSERT_GT(before, 0);
    auto* gm = Engine::Current().FindObjectOfType<GameManager>();
    ASSERT_TRUE(m.ads().isRewardedVideoAvailable());
    // Goes through the match's own extra-chance path instead of calling the controller, so the
    // whole way from the offer to the payment is covered.
    gm->ExtraChanceInput(1);
    ASSERT_TRUE(m.Until([&] { return m.Find("AdOverlay") != nullptr; }));
    EXPECT_FALSE(m.Find("AdCloseButton"));  // not before the count-down ends
    ASSERT_TRUE(m.UntilLog("User earned Reward ad reward: 1"));
    // The network reports a reward of 1, yet the match gains three chances: the game pays its own
    // fixed amount and ignores the reported one.
    EXPECT_EQ(ChancesLeft(), before + 3);
    ASSERT_TRUE(FindButton("AdCloseButton"));
    FindButton("AdCloseButton")->Click();
    // Closing asks for the next rewarded ad at once.
    size_t requests = AdActions(m, "request").size();
    // The request count was read after the click, so the check for one more relies on the close
    // being handled in a later step, not inside Click().
    ASSERT_TRUE(m.Until([&] { return AdActions(m, "closed").size() == 1; }));
    EXPECT_EQ(AdActions(m, "request").size(), requests + 1);
    // Closing must not pay a second time; the reward was already given when it was earned.
    EXPECT_EQ(ChancesLeft(), before + 3);
}

TEST_F(AdControllerTest, SkippedRewardedVideoOfTheSecondNetworkStillPays) {
    // With the first network off, the rewarded choice falls to the second one. Its ad must be
    // loaded and ads switched on before the show call, and these two can happen in either order.
    AdMatch m(Settings({{"useAdmob", "No"}}));
    ASSERT_TRUE(m.UntilLog("Load Success: Rewarded_Android"));
    ASSERT_TRUE(m.Until([&] { return m.AdsOn(); }));
    int before = ChancesLeft();
    m.ads().ShowRewardedVideo();
    ASSERT_TRUE(m.Until([&] { return FindButton("AdSkipButton") != nullptr; }));
    FindButton("AdSkipButton")->Click();
    ASSERT_TRUE(m.UntilLog("OnRavoAdsShowComplete: [SKIPPED]: Rewarded_Android"));
    // Skipping pays the same three chances as watching to the end.
    EXPECT_EQ(ChancesLeft(), before + 3);
    // The plain video pays nothing when it completes.
    ASSERT_TRUE(m.UntilLog("Load Success: Interstitial_Android"));
    m.ads().ShowInterstitialAds();
    ASSERT_TRUE(m.UntilLog("OnRavoAdsShowStart: Interstitial_Android"));
    ASSERT_TRUE(m.Until([&] { return FindButton("AdCloseButton") != nullptr; }));
    FindButton("AdCloseButton")->Click();
    ASSERT_TRUE(m.UntilLog("OnRavoAdsShowComplete: [COMPLETED]: Interstitial_Android"));
    EXPECT_EQ(ChancesLeft(), before + 3);
    // Shown once: nothing loads it again, so a second show fails through the callbacks.
    m.ads().ShowInterstitialAds();
    EXPECT_TRUE(m.UntilLog("OnRavoAdsShowFailure: [NOT_READY]: Placement Interstitial_Android is not ready"));
}

TEST_F(AdControllerTest, RewardArrivingAfterTheMatchHasGoneIsDropped) {
    AdMatch m(Settings({{"useAdmob", "No"}}));
    ASSERT_TRUE(m.UntilLog("Load Success: Rewarded_Android"));
    ASSERT_TRUE(m.Until([&] { return m.AdsOn(); }));
    m.ads().ShowRewardedVideo();
    ASSERT_TRUE(m.Until([&] { return FindButton("AdSkipButton") != nullptr; }));
    // Leaving for the menu while the ad is open destroys the GameManager that the reward would go
    // to.
    m.match->host.engine.LoadScene("MainMenu");
    m.match->Step(2);
    // The test means something only if the match is really gone while the ad can still finish.
    ASSERT_FALSE(Engine::Current().FindObjectOfType<GameManager>());
    ASSERT_TRUE(FindButton("AdSkipButton"));  // the ad survives the scene change
    FindButton("AdSkipButton")->Click();
    EXPECT_TRUE(m.UntilLog("Reward not given: no match is running"));
}

TEST_F(AdControllerTest, InterstitialFallsBackToTheHouseAdOnlyAtThePauseButton) {
    // The first network never fills, the second is off: the house ad is the last resort.
    AdMatch m(Settings({{"useRavo", "No"}, {"AllowCP", "No"}, {"first_network", {{"fill_rate", 0.0}}}}));
    ASSERT_TRUE(m.Until([&] { return m.AdsOn(); }));
    ASSERT_TRUE(m.Until([&] { return LumoAds::instance != nullptr; }));
    m.match->Step();
    // Despite its name, this call has no house-ad fallback; the one below, ShowInterstitialAds,
    // has it. Swapping them would bring the house ad up at level completion.
    m.ads().ShowInterstitialForPause();  // level completion: nothing
    m.match->Step();
    EXPECT_FALSE(m.Find("LumoAdsPanel"));
    m.ads().ShowInterstitialAds();  // pause button: the house ad
    m.match->Step();
    EXPECT_TRUE(m.Find("LumoAdsPanel"));
}

TEST_F(AdControllerTest, RepeatedLoadFailuresBackOff) {
    // Retries: the first at once, then waits that double up to a minute.
    const std::vector<std::pair<int, double>> table = {{1, 0}, {2, 1}, {3, 2}, {4, 4}, {8, 60}, {30, 60}};
    // From the second failure on, the wait is 2^(n-2) seconds, cut at 60: n=4 gives 4, while n=8
    // would give 64 and becomes 60.
    for (auto [n, wait] : table) EXPECT_EQ(AdController::RetryDelay(n), wait) << n;
    AdMatch m(Settings({{"useRavo", "No"},
                        {"useLumoAds", "No"},
                        {"AllowCP", "No"},
                        {"first_network", {{"fill_rate", 0.0}, {"load_latency", 0.0}}}}));
    ASSERT_TRUE(m.Until([&] { return m.AdsOn(); }));
    m.match->StepSeconds(3);
    // Three seconds offline: a handful of requests, not one a frame.
    auto reqs = AdActions(m, "request");
    long interstitials = std::count(reqs.begin(), reqs.end(), "interstitial");
    // With no load latency the requests fall at about 0, 0, 1 and 3 seconds, from waits of 0, 1
    // and 2. The bounds of 3 and 5 leave room for timing at both ends.
    EXPECT_GE(interstitials, 3);
    EXPECT_LE(interstitials, 5);
    // The log line and the trace event must go together, one of each per request.
    EXPECT_EQ(m.Logs("Requesting Interstitial ad.").size(), static_cast<size_t>(interstitials));
}

TEST_F(AdControllerTest, AllChoicesOffTheBackKeyFindsNoAd) {
    AdMatch m(Settings({{"useAdmob", "No"}, {"useRavo", "No"}, {"useLumoAds", "No"}, {"AllowCP", "No"}}));
    ASSERT_TRUE(m.Until([&] { return m.AdsOn(); }));
    m.ads().ShowInterstitialAds();
    // No step runs between the call and this check, so the decision and its log line must both
    // happen inside the call.
    EXPECT_EQ(m.Logs("No Ad Found").size(), 1u);
}

TEST_F(AdControllerTest, ClosingAnInterstitialRequestsTheNextAtOnce) {
    AdMatch m(Settings({{"useLumoAds", "No"}, {"AllowCP", "No"}}));
    ASSERT_TRUE(m.UntilLog("Interstitial ad loaded."));
    m.ads().ShowInterstitialAds();
    ASSERT_TRUE(m.UntilLog("Interstitial ad recorded an impression."));
    EXPECT_TRUE(m.HasLog("Interstitial ad opening."));
    // While the ad is open there is still only the first request; the second may come only from
    // closing it.
    EXPECT_EQ(m.Logs("Requesting Interstitial ad.").size(), 1u);
    ASSERT_TRUE(FindButton("AdCloseButton"));
    FindButton("AdCloseButton")->Click();
    ASSERT_TRUE(m.Until([&] { return m.Logs("Requesting Interstitial ad.").size() == 2; }));
}

TEST_F(AdControllerTest, RewardedInterstitialNotReadyYet) {
    // A load time of 30 seconds keeps the ad pending, so the show call meets a request that has
    // been made but not filled.
    AdMatch m(Settings({{"first_network", {{"load_latency", 30.0}}}}));
    ASSERT_TRUE(m.Until([&] { return m.AdsOn(); }));
    m.ads().ShowRewardedInterstitialAd();
    EXPECT_EQ(m.Logs("Rewarded Interstitial ad is not ready yet.").size(), 1u);
}

TEST_F(AdControllerTest, AppOpenAdShowsOnceOnTheFirstReturnWithinFourHours) {
    auto now = std::chrono::system_clock::now();
    struct Case {
        const char* name;
        std::chrono::minutes awayBeforeReturn;
        size_t shows;
    };
    // Four hours are 240 minutes: 1 minute away is well inside the limit, and 241 is just past it.
    for (Case c : {Case{"soon", std::chrono::minutes(1), 1}, Case{"late", std::chrono::minutes(4 * 60 + 1), 0}}) {
        SCOPED_TRACE(c.name);
        AdMatch m(Settings({{"useLumoAds", "No"}, {"AllowCP", "No"}}));
        auto t = std::make_shared<std::chrono::system_clock::time_point>(now);
        // The lambda holds its own share of the time value, so the static clock stays valid even
        // after this loop pass ends. Changing *t moves the controller's time without waiting.
        AdController::clock = [t] { return *t; };
        // The ad must load before the time is moved, or its age would be counted from the later
        // time and the late case would not expire.
        ASSERT_TRUE(m.UntilLog("App Open ad loaded. Please background the app and return."));
        *t += c.awayBeforeReturn;
        // Two trips to the background: the first may show the ad, and the second must not show it
        // again, because dismissal has emptied the slot.
        for (int i = 0; i < 2; ++i) {
            m.match->host.engine.SetApplicationPaused(true);
            m.match->Step(2);
            m.match->host.engine.SetApplicationPaused(false);
            m.match->Step(3);
            if (auto* b = FindButton("AdCloseButton")) b->Click();
            // In the late case nothing is showing, so this holds at once; in the other it waits
            // for the dismissal to clear the ad.
            m.Until([&] { return m.ads().appOpenAd == nullptr || !m.ads().isShowingAppOpenAd; }, 2);
        }
        EXPECT_EQ(m.Logs("App State is Foreground").size(), 2u);
        EXPECT_EQ(AdActions(m, "show").size(), c.shows);
        if (c.shows) {
            EXPECT_TRUE(m.UntilLog("App Open ad dismissed."));
            EXPECT_FALSE(m.ads().appOpenAd);
        } else {
            EXPECT_TRUE(m.ads().appOpenAd);  // expired, kept in its slot
        }
    }
}

TEST_F(AdControllerTest, PublisherPagesAndRating) {
    AdMatch m(Settings({{"StoreName", "Mavlo"}, {"bundle_identifier", "com.topbins.free kick&x"}}));
    m.match->Step();
    m.ads().RateUs();
    m.ads().PrivacyPolicy();
    m.ads().MoreGames();
    ASSERT_EQ(m.opened.size(), 3u);
    // The space and the ampersand must be escaped; a bare & would end the id and start another
    // query parameter.
    EXPECT_EQ(m.opened[0], "market://details?id=com.topbins.free%20kick%26x");
    EXPECT_EQ(m.opened[1], publisher_->url() + "privacy_policy.html");
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // developer id open.
    EXPECT_EQ(m.opened[2].rfind("https://play.google.com/store/apps/dev?id=", 0), 0u);
    // Teltra, Mavlo and Yastro share the publisher's page; the others have their own.
    for (auto s : {StoreName::Teltra, StoreName::Yastro})
        EXPECT_EQ(m.ads().privacyUrl(s), m.ads().privacyUrl(StoreName::Mavlo));
    for (auto s : {StoreName::Zorvik, StoreName::Quenby, StoreName::Dravix, StoreName::Olmend})
        EXPECT_NE(m.ads().privacyUrl(s), m.ads().privacyUrl(StoreName::Mavlo));
    // The identifier is global and was changed by the settings above, so it is put back for tests
    // that expect the usual one.
    Application::identifier = "com.topbins.freekick";
}

TEST_F(AdControllerTest, StartUpSetsTheIdentityFromTheSettingsFileBeforeTheControllerWakes) {
    // The program's own start-up with a settings file naming another application and platform: the
    // controller of the first scene already asks for that application and names that platform.
    auto dir = std::filesystem::path(::testing::TempDir()) / ("topbins-identity-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "settings.json").string();
    {
        // The inner block closes the stream, so the whole file is on disk before the host reads
        // it.
        std::ofstream out(file);
        out << Settings({{"bundle_identifier", "com.topbins.cornerking"},
                         {"platform", "iOS"},
                         {"useLumoAds", "No"},
                         {"AllowCP", "No"}})
                   .dump();
    }
    std::vector<std::string> trace;
    {
        // The trace lines and the writer are declared before the host, so they are destroyed after
        // it and stay valid while it shuts down.
        TraceWriter writer;
        writer.capture = &trace;
        GameHost host;
        host.AttachTrace(&writer);
        GameOptions o;
        o.scene = "Splash";
        o.inMemoryStore = true;
        o.settingsFile = file;
        std::string error;
        ASSERT_TRUE(host.Start(o, error)) << error;
        EXPECT_EQ(Application::identifier, "com.topbins.cornerking");
        EXPECT_EQ(Application::platform, "iOS");
        EXPECT_EQ(Reachability::mode, "lan");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Finds the first status request among the raw trace lines, or returns a null value, which
        // the loop below takes as "not yet".
        auto asked = [&] {
            for (auto& l : trace)
                if (l.find("\"event\":\"http\"") != std::string::npos && l.find("cp_manager.php") != std::string::npos)
                    return Json::parse(l);
            return Json();
        };
        while (asked().is_null() && std::chrono::steady_clock::now() < deadline) {
            // Each pass advances the game by a sixtieth of a second, but the deadline is in real
            // time, because the request runs on another thread; the short sleep gives that thread
            // room.
            host.Frame(1.f / 60.f);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(asked()["form"], Json::parse(R"([["request","AdsStatus"],["identifier","com.topbins.cornerking"]])"));
        bool named = false;
        for (auto& l : trace) named |= l.find("\"text\":\"iOS supported by Advertisement\"") != std::string::npos;
        EXPECT_TRUE(named);
        PlayerPrefs::Store().OpenInMemory();
    }
    // Before :: the compiler looks only for types and namespaces, so this is the settings class
    // and not the fixture's function of the same name. These values are global and outlive the
    // host, so they are reset by hand.
    Settings::Set(Json::object());
    Application::identifier = "com.topbins.freekick";
    Application::platform = "Android";
    Reachability::mode = "auto";
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    std::filesystem::remove_all(dir, ec);
}

TEST_F(AdControllerTest, DebugLogRaisesItsEventThenWrites) {
    AdMatch m(Settings());
    std::vector<std::string> got;
    // The handler refers to the local `got`, whose address also serves as the owner key. It has to
    // be removed before `got` goes out of scope, or a later log line would write to a dead vector.
    AdController::OnDebugLog.Add(&got, "test", [&got](std::string s) { got.push_back(s); });
    // The event is raised before the line is written, so once this line is in the log the handler
    // has already received it.
    ASSERT_TRUE(m.UntilLog("Init Success"));
    AdController::OnDebugLog.RemoveOwner(&got);
    // Stops the test before the two reads by index if fewer lines arrived.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "Android supported by Advertisement");
    EXPECT_EQ(got[1], "Init Success");
}

}  // namespace
}  // namespace tb::test
