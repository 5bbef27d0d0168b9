// The daily challenge's rules file and its generator: a broken file is named by file, line and key; a date
// always gives the same ten kicks, within its weekday's ranges, and Monday's are gentler than Sunday's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "match/daily/DailyRecord.h"
#include "scenes/DailyData.h"

namespace tb {
namespace {

// The shipped rules must load first. After that the test parses small files built in memory, each
// broken in one place, and compares the message with the place of the break.
TEST(DailyRules, ABrokenFileNamesTheFileLineAndKey) {
    DailyRules shipped;
    std::string error;
    ASSERT_TRUE(LoadDailyRules(AssetsDir() + "/daily.json", shipped, error)) << error;

    const std::string scoring = "{\n\"scoring\": {\"goal\": 100, \"top_corner\": 150, \"streak\": [1, 1.5, 2]},\n";
    auto days = [](const std::string& friday) {
        std::string s = "\"days\": {\n";
        for (const char* d : {"monday", "tuesday", "wednesday", "thursday", "saturday", "sunday"})
            s += std::string("\"") + d +
                 "\": {\"distance\": [18, 20], \"angle\": [-10, 10], \"hurdles\": [0, 1], \"wall\": 0.5, "
                 "\"keeper\": [1, 2]},\n";
        return s + "\"friday\":\n" + friday + "\n}}\n";
    };
    const std::string goodFriday =
        "{\"distance\": [18, 20], \"angle\": [-10, 10], \"hurdles\": [0, 1], \"wall\": 0.5, \"keeper\": [1, 2]}";
    DailyRules parsed;
    // The unbroken text has to parse, or a failure below could come from the shared text instead
    // of the one changed value.
    ASSERT_TRUE(ParseDailyRules(scoring + days(goodFriday), "daily.json", parsed, error)) << error;
    EXPECT_EQ(parsed.scoring.streak.size(), 3u);

    struct Case {
        std::string text, says;
    };
    const Case cases[] = {
        {scoring + days("{\"distance\": [18, 20], \"angle\": [-10, 10], \"hurdles\": [0, 1], \"wall\": 0.5, "
                        "\"keeper\": [1, 20]}"),
         "daily.json line 11: days.friday.keeper: must be [min, max] keeper levels from 0 to 12"},
        {scoring + days("{\"distance\": [25, 20], \"angle\": [-10, 10], \"hurdles\": [0, 1], \"wall\": 0.5, "
                        "\"keeper\": [1, 2]}"),
         "daily.json line 11: days.friday.distance: must be [min, max] metres from 17 to 35, min first"},
        {scoring + days("{\"distance\": [18, 20], \"angle\": [-10, 10], \"hurdles\": [0, 1], \"wall\": 2, "
                        "\"keeper\": [1, 2]}"),
         "daily.json line 11: days.friday.wall: must be the chance of a wall"},
        {scoring + days("{\"distance\": [18, 20], \"angle\": [-10, 10], \"hurdles\": [0, 1.5], \"wall\": 0, "
                        "\"keeper\": [1, 2]}"),
         "days.friday.hurdles: must be [min, max] whole hurdles"},
        {scoring + days("[]"), "daily.json line 10: days.friday: missing"},
        {"{\n\"scoring\": {\"goal\": 100, \"top_corner\": 150,\n \"streak\": [1, 1.25]},\n" + days(goodFriday),
         "daily.json line 3: scoring.streak: multipliers go in steps of 0.5"},
        {"{\n\"scoring\": {\"goal\": 0, \"top_corner\": 150, \"streak\": [1]},\n" + days(goodFriday),
         "daily.json line 2: scoring.goal: must be an integer from 1 to 10000"},
        {scoring + days(goodFriday).substr(0, 40), "daily.json line"},
    };
    for (const Case& c : cases) {
        DailyRules r;
        std::string why;
        EXPECT_FALSE(ParseDailyRules(c.text, "daily.json", r, why)) << c.says;
        // The expected text may sit anywhere in the message, so a case can leave out the line
        // number, as the hurdles one does.
        EXPECT_NE(why.find(c.says), std::string::npos) << "expected \"" << c.says << "\", got \"" << why << "\"";
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

TEST(DailyRules, ADateGivesTheSameKicksWithinItsWeekdayAndSundayIsHarder) {
    DailyRules rules;
    std::string error;
    ASSERT_TRUE(LoadDailyRules(AssetsDir() + "/daily.json", rules, error)) << error;
    // Hurdles are compared by number only, so two lists that differ just in hurdle positions count
    // as the same.
    auto same = [](const std::vector<DailyKick>& a, const std::vector<DailyKick>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].spot != b[i].spot || a[i].wall != b[i].wall || a[i].keeper != b[i].keeper ||
                a[i].hurdles.size() != b[i].hurdles.size())
                return false;
        return true;
    };
    EXPECT_TRUE(same(MakeDailyKicks(rules, "2027-01-02"), MakeDailyKicks(rules, "2027-01-02")));
    // Both dates are Saturdays and share one set of ranges, so the difference has to come from the
    // date itself.
    EXPECT_FALSE(same(MakeDailyKicks(rules, "2027-01-02"), MakeDailyKicks(rules, "2027-01-09")));

    // Eight weeks from Monday 2027-01-04: each day's kicks within its rules; Monday against Sunday.
    double distance[7] = {}, keeper[7] = {}, hurdles[7] = {}, walls[7] = {};
    for (int week = 0; week < 8; ++week)
        for (int d = 0; d < 7; ++d) {
            // The count runs from 4 to 59. For example, week 4 with d = 0 gives 32, which becomes
            // 2027-02-01, and the last day, 59, becomes 2027-02-28, so no third month is needed.
            const int day = 4 + week * 7 + d;  // January then February 2027
            const int dm = day > 31 ? day - 31 : day;
            const std::string date =
                std::string(day > 31 ? "2027-02-" : "2027-01-") + (dm < 10 ? "0" : "") + std::to_string(dm);
            int y, m, dd;
            ASSERT_TRUE(ParseDailyDate(date, y, m, dd));
            // Weekdays count from Monday as 0, and the same number indexes the rules and the
            // totals.
            ASSERT_EQ(DailyWeekday(y, m, dd), d) << date;
            const DailyDayRules& r = rules.days[static_cast<size_t>(d)];
            const auto kicks = MakeDailyKicks(rules, date);
            ASSERT_EQ(kicks.size(), 10u);
            for (const DailyKick& k : kicks) {
                const double dist = std::hypot(k.spot.x, k.spot.y);
                EXPECT_GE(dist, r.distanceMin - 0.02) << date;
                EXPECT_LE(dist, r.distanceMax + 0.02) << date;
                EXPECT_LT(k.spot.y, 0) << date;
                EXPECT_GE(k.keeper, r.keeperMin);
                EXPECT_LE(k.keeper, r.keeperMax);
                EXPECT_GE(static_cast<int>(k.hurdles.size()), r.hurdlesMin);
                EXPECT_LE(static_cast<int>(k.hurdles.size()), r.hurdlesMax);
                // The ball lies at negative y, so a greater y is ahead of it.
                for (const HurdleData& h : k.hurdles) EXPECT_GT(h.pos.y, k.spot.y) << "a hurdle behind the ball";
                distance[d] += dist;
                keeper[d] += k.keeper;
                hurdles[d] += static_cast<double>(k.hurdles.size());
                walls[d] += k.wall;
            }
        }
    // Each weekday collects 80 kicks, so plain totals compare like averages. The days between
    // Monday and Sunday are not ranked. Editing the shipped ranges can change the outcome.
    EXPECT_LT(distance[0], distance[6]);
    EXPECT_LT(keeper[0], keeper[6]);
    EXPECT_LT(hurdles[0], hurdles[6]);
    EXPECT_LT(walls[0], walls[6]);
}

TEST(DailyRules, DatesAreCalendarDates) {
    struct Case {
        const char* text;
        bool valid;
        int weekday;
    };
    // The weekday of an invalid date is a filler that is not checked. 2028 is a leap year and 2027
    // is not, hence the two answers for 29 February. The last day of 1999 exists but is still
    // refused.
    const Case cases[] = {{"2027-01-02", true, 5},  {"2027-01-04", true, 0},  {"2028-02-29", true, 1},
                          {"2027-02-29", false, 0}, {"2027-13-01", false, 0}, {"2027-1-02", false, 0},
                          {"20270102", false, 0},   {"1999-12-31", false, 0}, {"2027-01-0x", false, 0}};
    for (const Case& c : cases) {
        int y = 0, m = 0, d = 0;
        EXPECT_EQ(ParseDailyDate(c.text, y, m, d), c.valid) << c.text;
        if (c.valid) { EXPECT_EQ(DailyWeekday(y, m, d), c.weekday) << c.text; }
    }
}

}  // namespace
}  // namespace tb
