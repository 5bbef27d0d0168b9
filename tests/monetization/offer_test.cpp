// The extra-chance offer played as a player meets it, with the real publisher's service switching ads on and
// the simulated networks set by the settings: the chances used up by real kicks, the offer panel, WATCH A VIDEO
// tapped, the video played to its close button, and the three chances it pays, which the next kick uses.
#include "monetization/MonetizationHarness.h"

#include "match/level/GameManager.h"
#include "platform/render/Ui.h"

namespace tb::test {
namespace {

class OfferTest : public PublisherSuite {
protected:
};

GameManager& Game() { return *Engine::Current().FindObjectOfType<GameManager>(); }

// Kicks wide of the post at every live turn until the offer opens (the level's last chance missed).
void MissUntilTheOffer(Match& m) {
    for (int kick = 0; !OnScreen("ExtraChancePanel"); ++kick) {
        ASSERT_LT(kick, 40) << "the offer never opened";
        ASSERT_TRUE(m.StepUntil([] { return OnScreen("ExtraChancePanel") || WaitsForSwipe(); }, 20));
        if (OnScreen("ExtraChancePanel")) break;
        m.Step(2);
        m.KickAt(Vector3(9, 1.0f, 0), 260);
        ASSERT_TRUE(m.StepUntil([] { return !Kick::share->_isShooting || OnScreen("ExtraChancePanel"); }, 20));
    }
}

std::vector<std::string> AdShows(const AdMatch& m) {
    std::vector<std::string> out;
    for (auto& e : m.Events("ad"))
        if (e["action"] == "show")
            out.push_back(e["network"].get<std::string>() + "/" + e["format"].get<std::string>());
    return out;
}

TEST_F(OfferTest, PlayedThroughWithEachNetworkReadyOrNot) {
    struct Case {
        const char* what;
        Json firstNetwork, secondNetwork;
        const char* readyLog;  // the load the offer waits for ("" when nothing fills)
        const char* shows;     // the ad the tap plays ("" when the offer shows the coins alternative)
    };
    const Json noFill = {{"fill_rate", 0}};
    const Case cases[] = {
        {"the first network never fills, nor the second", noFill, noFill, "", ""},
        {"the first network never fills, only the second is ready", noFill, Json::object(),
         "Load Success: Rewarded_Android", "second/rewarded_video"},
        {"both networks ready: the first plays", Json::object(), Json::object(), "Reward ad loaded.", "first/rewarded"},
        {"only the first network is ready", Json::object(), noFill, "Reward ad loaded.", "first/rewarded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json over = {{"useLumoAds", "No"},
                           {"AllowCP", "No"},
                           {"first_network", c.firstNetwork},
                           {"second_network", c.secondNetwork}};
        Json settings = Merge(FastSettings(publisher_->url(), "http://127.0.0.1:1/"), over);
        AdMatch m(settings, {{"CurrentLevel", 1}, {"settingDone0001", 11111}, {"TotalEarning", 150}});
        ASSERT_TRUE(m.Until([&] { return m.AdsOn(); }));
        // Both networks have answered their first loads: filled, or failed to fill.
        ASSERT_TRUE(m.Until([&] { return m.HasLog("Reward ad loaded.") || m.HasLog("Reward ad failed to load."); }));
        ASSERT_TRUE(m.Until([&] {
            for (auto& l : m.Logs())
                if (l.find("Rewarded_Android") != std::string::npos && l.rfind("Load ", 0) == 0) return true;
            return false;
        }));
        if (*c.readyLog) { ASSERT_TRUE(m.HasLog(c.readyLog)); }
        Match& match = *m.match;
        match.WaitForPlay();
        MissUntilTheOffer(match);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(Game().ChancesLeft(), 0);
        const bool video = *c.shows != '\0';
        // The offer shows the one alternative that can pay: the video only when an ad has loaded.
        EXPECT_EQ(OnScreen("WatchAdOption"), video);
        EXPECT_EQ(OnScreen("PayCoinsOption"), !video);
        const size_t showsBefore = AdShows(m).size();
        if (video) {
            ASSERT_TRUE(Tap(match, "WatchAdButton"));
            ASSERT_TRUE(m.Until([&] { return OnScreen("AdOverlay"); }));
            EXPECT_EQ(AdShows(m).size(), showsBefore + 1);
            EXPECT_EQ(AdShows(m).back(), c.shows);
            EXPECT_TRUE(OnScreen("ExtraChancePanel")) << "the offer waits under the video";
            EXPECT_EQ(Game().ChancesLeft(), 0) << "nothing is paid before the video has played";
            ASSERT_TRUE(m.Until([&] { return FindButton("AdCloseButton") != nullptr; }));
            ASSERT_TRUE(Tap(match, "AdCloseButton"));
            ASSERT_TRUE(m.Until([&] { return Game().ChancesLeft() == 3; }));
            EXPECT_FALSE(OnScreen("AdOverlay"));
            EXPECT_EQ(Game().Earning, 150) << "the video costs no coins";
        } else {
            ASSERT_TRUE(Tap(match, "PayCoinsButton"));
            EXPECT_EQ(Game().ChancesLeft(), 3);
            EXPECT_EQ(Game().Earning, 50);
            EXPECT_EQ(AdShows(m).size(), showsBefore) << "no ad was asked for";
        }
        EXPECT_FALSE(OnScreen("ExtraChancePanel"));
        for (auto& e : m.Events("ad")) EXPECT_NE(e["action"], "show_failed") << e.dump();
        EXPECT_FALSE(m.HasLog("OnRavoAdsShowFailure: [NOT_READY]: Placement Rewarded_Android is not ready"));
        // The chances are real: the next kick takes one of them.
        const size_t shots = match.Events("shoot").size();
        ASSERT_TRUE(match.StepUntil(WaitsForSwipe, 20));
        match.Step(2);
        match.KickAt(Vector3(9, 1.0f, 0), 260);
        ASSERT_TRUE(match.StepUntil([&] { return match.Events("shoot").size() == shots + 1; }, 5));
        EXPECT_EQ(Game().ChancesLeft(), 2);
    }
}

}  // namespace
}  // namespace tb::test
