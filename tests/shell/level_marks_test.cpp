// The level select's marks read from the store: each open level's best stars under its number, and the
// completed mark on the levels that were completed (with stars, or by the level they opened).
#include <gtest/gtest.h>

#include "shell/ShellHarness.h"

using namespace tb;
using namespace tb::test;

namespace {

// One stored state and the marks the level select should show for it. Both expectation lists need
// six entries, because the test indexes them by level number minus one without a bounds check.
struct MarksCase {
    const char* what;
    std::vector<std::pair<std::string, int>> prefs;
    // An empty string expects the stars object to be hidden, while k0 expects it shown with three
    // outlined stars: an open level without a result.
    std::vector<std::string> stars;  // levels 1..6; "" for a level that shows none (locked)
    std::vector<bool> completed;
};

class LevelMarks : public ::testing::TestWithParam<MarksCase> {};

TEST_P(LevelMarks, StarsAndCompletedMarksFollowTheStore) {
    const MarksCase& c = GetParam();
    // Keys a case leaves out stay missing from the store, and a missing lock key counts as locked,
    // so the first case lists two locks and still expects levels 3 to 6 without stars.
    Shell s(Installed(c.prefs));
    s.Start("SelectLevel");
    s.Step(2);
    for (int n = 1; n <= 6; ++n) {
        const std::string level = "Level" + std::to_string(n);
        const std::string& want = c.stars[n - 1];
        EXPECT_EQ(s.Shown(level + "Stars"), !want.empty()) << c.what << ", level " << n;
        // The text is compared only where stars are expected; for a locked level being hidden is
        // enough.
        if (!want.empty()) { EXPECT_EQ(s.TextOf(level + "Stars"), want) << c.what << ", level " << n; }
        // Checked apart from the stars, since a level can be completed with none: with
        // Level2Locked at 0 and no Level1Stars, level 1 shows k0 and the completed mark.
        EXPECT_EQ(s.Shown(level + "Completed"), c.completed[n - 1]) << c.what << ", level " << n;
    }
}

// Filled stars come first, then outlined ones, always three in all: k2 is two filled and one
// outlined.
const std::string k0 = "\u2606\u2606\u2606", k1 = "\u2605\u2606\u2606", k2 = "\u2605\u2605\u2606",
                  k3 = "\u2605\u2605\u2605";

// Level 6 has no next level to open, so in the last case only its stored 2 stars complete it,
// while levels 1 to 5 are completed by the open level after each. Tests are named by index because
// the descriptions hold spaces and punctuation, which GoogleTest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Stored, LevelMarks,
    ::testing::Values(MarksCase{"first run: level 1 open, nothing completed",
                                {{"Level1Locked", 0}, {"Level2Locked", 1}},
                                {k0, "", "", "", "", ""},
                                {false, false, false, false, false, false}},
                      MarksCase{"three, one and none: the third level is open and not completed",
                                {{"Level2Locked", 0}, {"Level3Locked", 0}, {"Level1Stars", 3}, {"Level2Stars", 1}},
                                {k3, k1, k0, "", "", ""},
                                {true, true, false, false, false, false}},
                      MarksCase{"completed before stars were kept: the opened level marks it, with no stars",
                                {{"Level2Locked", 0}, {"Level3Locked", 1}},
                                {k0, k0, "", "", "", ""},
                                {true, false, false, false, false, false}},
                      MarksCase{"stored values out of range read none",
                                {{"Level2Locked", 0}, {"Level1Stars", 4}, {"Level2Stars", -2}},
                                {k0, k0, "", "", "", ""},
                                {true, false, false, false, false, false}},
                      MarksCase{"the last level completed shows its two",
                                {{"Level2Locked", 0},
                                 {"Level3Locked", 0},
                                 {"Level4Locked", 0},
                                 {"Level5Locked", 0},
                                 {"Level6Locked", 0},
                                 {"Level6Stars", 2}},
                                {k0, k0, k0, k0, k0, k2},
                                {true, true, true, true, true, true}}),
    [](const ::testing::TestParamInfo<MarksCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
