// The bot's tables on a fixed seed in a short run: the curve falls (easier levels are completed more often
// and the weakest keeper lets in more than the strongest), the shares come with intervals that hold them,
// and hidden-keeper turns stay out of the keeper table.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "app/runner/Autoplay.h"
#include "platform/core/Log.h"

namespace tb {
namespace {

TEST(Autoplay, IntervalsHoldTheirShare) {
    struct Case {
        int k, n;
    } cases[] = {{0, 10}, {10, 10}, {5, 10}, {30, 300}, {0, 0}};
    for (auto& c : cases) {
        Share s{c.k, c.n};
        EXPECT_LE(s.Low(), s.Value());
        EXPECT_GE(s.High(), s.Value());
        EXPECT_GE(s.Low(), 0.0);
        EXPECT_LE(s.High(), 1.0);
    }
    // More shots, a narrower interval.
    const Share many{300, 600}, few{5, 10}, half{50, 100};
    EXPECT_LT(many.High() - many.Low(), few.High() - few.Low());
    EXPECT_NEAR(half.Low(), 0.404, 0.002);
}

TEST(Autoplay, ShortRunCurvesFall) {
    Debug::SetEcho(false, false);
    AutoplayOptions o;
    o.seed = 11;
    o.runsPerLevel = 8;
    o.gameLevels = {1, 6};
    for (AutoplayProfile p : {AutoplayProfile::Default, AutoplayProfile::Casual}) {
        o.profile = p;
        const auto levels = RunLevels(o);
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_EQ(levels[0].runs, 8);
        EXPECT_GT(levels[0].completed, levels[1].completed) << AutoplayProfileName(p) << "\n"
                                                            << FormatLevelsTable(levels);
        EXPECT_GT(levels[0].shots, 0);
    }
    o.profile = AutoplayProfile::Default;

    o.shotsPerLevel = 60;
    o.keeperLevels = {0, 12};
    o.gameLevels = {1, 2, 3, 4, 5, 6};
    const auto keeper = RunAutoplay(o);
    ASSERT_EQ(keeper.size(), 2u);
    const std::string table = FormatAutoplayTable(keeper);
    for (auto& r : keeper) {
        EXPECT_EQ(r.shots, 60);
        EXPECT_EQ(r.goals + r.saves + r.missed + r.blocked, r.shots);
        EXPECT_GT(r.hidden, 0) << "level 1 and 2 hide the keeper for some turns";
    }
    EXPECT_GT(keeper[0].goals, keeper[1].goals) << table;
    EXPECT_LT(keeper[0].saves, keeper[1].saves) << table;
    EXPECT_NE(table.find("["), std::string::npos);
}

// The casual profile against the wall of level 3: most of its shots cross on the side the wall leaves open
// (it goes there three times in four, and its chips over the wall come down on the other side).
TEST(Autoplay, CasualProfileGoesForTheOpenSide) {
    Debug::SetEcho(false, false);
    AutoplayOptions o;
    o.seed = 5;
    o.runsPerLevel = 4;
    o.gameLevels = {3};
    for (AutoplayProfile p : {AutoplayProfile::Casual, AutoplayProfile::Default}) {
        o.profile = p;
        const auto rows = RunLevels(o);
        ASSERT_EQ(rows.size(), 1u);
        const double open = double(rows[0].openSide) / rows[0].shots;
        if (p == AutoplayProfile::Casual) EXPECT_GT(open, 0.6) << FormatLevelsTable(rows);
        else EXPECT_LT(open, 0.6) << FormatLevelsTable(rows);
    }
}

// The command line picks the profile by name and refuses any other.
TEST(Autoplay, ProfileIsChosenOnTheCommandLine) {
    struct Case {
        const char* profile;
        bool ok;
    } cases[] = {{"casual", true}, {"default", true}, {"sharp", false}};
    for (auto& c : cases) {
        const std::string cmd =
            std::string(TOPBINS_BINARY) + " --headless --autoplay --levels --runs 1 --profile " + c.profile + " 2>&1";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        std::string out;
        std::array<char, 256> buf{};
        while (std::fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
        const int status = pclose(pipe.release());
        EXPECT_EQ(status == 0, c.ok) << c.profile << ": " << out;
        if (c.ok) {
            EXPECT_EQ(out.rfind(std::string("profile: ") + c.profile, 0), 0u) << out;
            EXPECT_NE(out.find("completed [95%]"), std::string::npos) << out;
        }
    }
    AutoplayProfile p = AutoplayProfile::Default;
    EXPECT_TRUE(ParseAutoplayProfile("casual", p));
    EXPECT_EQ(p, AutoplayProfile::Casual);
    EXPECT_FALSE(ParseAutoplayProfile("Casual", p));
}

}  // namespace
}  // namespace tb
