// The rating prompt: its timing on the main menu, "never", the stored time's text, and reading old texts.
#include <gtest/gtest.h>

#include <ctime>

#include "shell/DateTimeText.h"
#include "shell/PopUpManager.h"
#include "shell/RatingManager.h"
#include "shell/ShellHarness.h"

using namespace tb;
using namespace std::chrono;
using tb::test::Installed;
using tb::test::RecordingAds;
using tb::test::Shell;

namespace {

// The pop-up canvas also carries the quit question and plain messages, so a visible canvas proves
// nothing by itself; the heading tells the rating look apart.
bool PromptShown(const Shell& s) { return s.Shown("PopUpCanvas") && s.TextOf("PopUpHeadingText") == "RATE THIS GAME"; }
// Counts over the buttons of every look, not just the rating ones, so a result of 3 beside a shown
// prompt also means that no OK, yes or no button was left on.
int ShownButtonsCount(const Shell& s) {
    int n = 0;
    for (const char* b : {"RateYesButton", "RateLaterButton", "RateNeverButton", "YesButton", "NoButton", "OKButton"})
        n += s.Shown(b);
    return n;
}

// Local wall-clock fields as a point in time, the way the device's own clock would name it.
system_clock::time_point Local(int y, int mo, int d, int h, int mi, int sec) {
    // The C calendar fields are offset: 2025 is stored as 125 and March as 2. A tm_isdst of -1
    // makes mktime work out daylight saving for that date itself; a fixed 0 or 1 could shift the
    // result by an hour in some zones.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    tm.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&tm));
}

// ---- when the prompt comes ----

struct SpanCase {
    // Serves as failure text and, with its spaces replaced, as the test's name, so it must differ
    // from case to case.
    const char* what;
    system_clock::duration since;  // from the stored time to now
    bool prompt;
};
class RatingSpan : public ::testing::TestWithParam<SpanCase> {};

// GettingFirstInstance is already 1, so the menu does not take this for a first run and store a
// time of its own. The old time goes in after Start and before the first Step, because the check
// runs within those steps and must find it there.
TEST_P(RatingSpan, PromptsOnceFiveMinutesHavePassed) {
    const SpanCase& c = GetParam();
    Shell s(Installed({{"GettingFirstInstance", 1}}));
    const auto stored = s.now;
    s.now = stored + c.since;
    s.Start("MainMenu");
    PlayerPrefs::SetString("oldDateTime", shell::FormatUtc(stored));
    s.Step(2);
    // The limit is inclusive: 299 s shows nothing, 300 s prompts.
    EXPECT_EQ(PromptShown(s), c.prompt) << c.what;
    // A prompt moves the stored time to now (not saved at once); no prompt leaves it.
    EXPECT_EQ(PlayerPrefs::GetString("oldDateTime"), shell::FormatUtc(c.prompt ? s.now : stored)) << c.what;
    if (c.prompt) { EXPECT_EQ(ShownButtonsCount(s), 3); }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, RatingSpan,
    ::testing::Values(SpanCase{"seven minutes", minutes{7}, true}, SpanCase{"just under five", seconds{299}, false},
                      SpanCase{"exactly five", minutes{5}, true}, SpanCase{"one minute", minutes{1}, false},
                      // The whole span counts, not its minutes part: an hour and two minutes is long enough.
                      SpanCase{"one hour two minutes", hours{1} + minutes{2}, true},
                      SpanCase{"one hour seven minutes", hours{1} + minutes{7}, true},
                      SpanCase{"three days", hours{72}, true}, SpanCase{"no time", seconds{0}, false}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "exactly five" becomes
        // "exactly_five". The cast to unsigned char matters because isalnum is undefined for
        // negative char values.
        std::string n = info.param.what;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The clock starts at 09:00. The visit at 09:04 finds a span of four minutes and must leave the
// stored 09:00 alone; had it moved the time, the visit at 09:06 would see two minutes instead of
// six and stay quiet. The prompt then stores 09:06.
TEST(RatingPrompt, FirstRunStoresNowAndPromptsOnALaterMenuVisit) {
    Shell s(Installed({}));
    s.Start("MainMenu");
    s.Step(2);
    EXPECT_FALSE(PromptShown(s));
    EXPECT_EQ(PlayerPrefs::GetInt("GettingFirstInstance"), 1);
    EXPECT_EQ(PlayerPrefs::GetString("oldDateTime"), "2025-03-14T09:00:00Z");
    // Four minutes on, the menu again: not yet.
    s.now += minutes{4};
    s.engine().LoadScene("SelectLevel");
    s.Step(2);
    s.engine().LoadScene("MainMenu");
    s.Step(2);
    EXPECT_FALSE(PromptShown(s));
    // Past five minutes: the prompt.
    s.now += minutes{2};
    s.engine().LoadScene("MainMenu");
    s.Step(2);
    EXPECT_TRUE(PromptShown(s));
    EXPECT_EQ(PlayerPrefs::GetString("oldDateTime"), "2025-03-14T09:06:00Z");
}

// The count restarts at the prompt, not at the first run: prompt at 09:06, nothing at 09:09 after
// three minutes, prompt again at 09:12 after six. The click also has to close the pop-up, or the
// check at 09:09 would still see the old one.
TEST(RatingPrompt, RateNowLetsItComeAgainFiveMinutesLater) {
    RecordingAds ads;
    Shell s(Installed({}));
    s.Start("MainMenu");
    s.Step(2);
    s.now += minutes{6};
    s.engine().LoadScene("MainMenu");
    s.Step(2);
    ASSERT_TRUE(PromptShown(s));
    ASSERT_TRUE(s.Click("RateYesButton"));
    EXPECT_EQ(ads.calls, (std::vector<std::string>{"RateUs"}));
    s.now += minutes{3};
    s.engine().LoadScene("MainMenu");
    s.Step(2);
    EXPECT_FALSE(PromptShown(s));
    s.now += minutes{3};
    s.engine().LoadScene("MainMenu");
    s.Step(2);
    EXPECT_TRUE(PromptShown(s));
}

TEST(RatingPrompt, NeverMeansNeverAndLeavesTheStoredTime) {
    // Both ways into "never": already stored before the start, or chosen on the prompt. In the
    // second, the prompt itself moves the stored time from 08:00 to 09:00 before the button is
    // clicked, hence the two expected texts at the end.
    for (bool fromButton : {false, true}) {
        Shell s(Installed({{"GettingFirstInstance", 1}, {"NeverRate", fromButton ? 0 : 1}}));
        s.Start("MainMenu");
        PlayerPrefs::SetString("oldDateTime", "2025-03-14T08:00:00Z");
        s.Step(2);
        if (fromButton) {
            ASSERT_TRUE(PromptShown(s));
            ASSERT_TRUE(s.Click("RateNeverButton"));
        }
        // Each visit comes an hour after the last, so the time alone would bring the prompt; only
        // NeverRate holds it back.
        for (int visit = 0; visit < 3; ++visit) {
            s.now += hours{1};
            s.engine().LoadScene("MainMenu");
            s.Step(2);
            EXPECT_FALSE(PromptShown(s)) << fromButton << " visit " << visit;
        }
        EXPECT_EQ(PlayerPrefs::GetString("oldDateTime"), fromButton ? "2025-03-14T09:00:00Z" : "2025-03-14T08:00:00Z");
    }
}

// Only the scene at build index 1, the main menu, shows the prompt; elsewhere nothing is written.
TEST(RatingPrompt, OnlyOnTheMainMenu) {
    Shell s(Installed({{"GettingFirstInstance", 1}}));
    ASSERT_EQ(s.engine().sceneNames().at(1), "MainMenu");
    // This scene has a rating manager of its own, so a missing prompt there comes from the scene
    // check and not from a missing component.
    s.engine().RegisterScene("Elsewhere", [](Engine& e) { e.CreateObject("Rating")->AddComponent<RatingManager>(); });
    s.Start("MainMenu");
    PlayerPrefs::SetString("oldDateTime", "2025-03-14T08:00:00Z");
    s.Step(1);
    ASSERT_TRUE(PromptShown(s));
    // The pop-up manager survives scene changes with whatever it shows, so the first prompt must
    // be closed or it would still be up in the next scene.
    PopUpManager::instance->OKPressed();
    s.now += hours{1};
    s.engine().LoadScene("Elsewhere");
    s.Step(2);
    EXPECT_FALSE(s.Shown("PopUpCanvas"));
    // 09:00 is what the menu's prompt stored. The visit here is at 10:00, long past due, and
    // writes nothing.
    EXPECT_EQ(PlayerPrefs::GetString("oldDateTime"), "2025-03-14T09:00:00Z");
}

TEST(RatingPrompt, WithoutAPopUpManagerNothingHappens) {
    // Registering the name again replaces the usual main menu, which would have brought a pop-up
    // manager along. The stored time is an hour old, so a prompt is due, yet the time must not be
    // used up when nothing can show it.
    Shell s(Installed({{"GettingFirstInstance", 1}}));
    // A main menu of its own with only the rating manager in it.
    s.engine().RegisterScene("MainMenu", [](Engine& e) { e.CreateObject("Rating")->AddComponent<RatingManager>(); });
    s.Start("MainMenu");
    PlayerPrefs::SetString("oldDateTime", "2025-03-14T08:00:00Z");
    s.Step(2);
    EXPECT_EQ(PopUpManager::instance, nullptr);
    EXPECT_EQ(PlayerPrefs::GetString("oldDateTime"), "2025-03-14T08:00:00Z");
}

// Texts of older versions, in the device's language of the time, still count; a text nobody can read
// shows no prompt and starts the count again from now; a stored time ahead of the clock does the same.
struct StoredCase {
    // The two flags are separate because a rewrite does not imply a prompt: due gives both, too
    // recent gives neither, and unreadable or future times are rewritten without a prompt.
    const char* what;
    std::string text;
    bool prompt;
    bool rewritten;
};

TEST(RatingPrompt, StoredTextsOldAndBroken) {
    // Ten minutes after 14 March 2025 10:00:00 local time.
    const auto now = Local(2025, 3, 14, 10, 10, 0);
    // The old texts carry no zone and are read as local time, which is why now is built from local
    // fields: 10:00 is then ten minutes ago and 10:08 two minutes ago in whatever zone the test
    // runs.
    const std::vector<StoredCase> cases = {
        {"invariant UTC", shell::FormatUtc(now - minutes{10}), true, true},
        {"US English", "3/14/2025 10:00:00 AM", true, true},
        {"British English", "14/03/2025 10:00:00", true, true},
        {"German", "14.03.2025 10:00:00", true, true},
        {"Japanese", "2025/03/14 10:00:00", true, true},
        {"too recent, US English", "3/14/2025 10:08:00 AM", false, false},
        {"unreadable", "quatorze mars", false, true},
        {"empty", "", false, true},
        {"ahead of the clock", shell::FormatUtc(now + hours{2}), false, true},
    };
    for (const StoredCase& c : cases) {
        Shell s(Installed({{"GettingFirstInstance", 1}}));
        s.now = now;
        s.Start("MainMenu");
        PlayerPrefs::SetString("oldDateTime", c.text);
        s.Step(2);
        EXPECT_EQ(PromptShown(s), c.prompt) << c.what;
        EXPECT_EQ(PlayerPrefs::GetString("oldDateTime"), c.rewritten ? shell::FormatUtc(now) : c.text) << c.what;
    }
}

// ---- the text itself ----

TEST(DateTimeText, WritesInvariantUtc) {
    // The 700 ms are cut off, not rounded up to second 54.
    EXPECT_EQ(
        shell::FormatUtc(sys_days{year{2025} / 3 / 14} + hours{9} + minutes{26} + seconds{53} + milliseconds{700}),
        "2025-03-14T09:26:53Z");
    EXPECT_EQ(shell::FormatUtc(sys_days{year{1999} / 12 / 31} + hours{23} + minutes{59} + seconds{59}),
              "1999-12-31T23:59:59Z");
    EXPECT_EQ(shell::FormatUtc(sys_days{year{2024} / 2 / 29}), "2024-02-29T00:00:00Z");
}

TEST(DateTimeText, ReadsLeniently) {
    // Texts with a Z or an offset must give this instant in any zone, e.g. 10:26:53+01:00 and
    // 04:26:53-0500 are both 09:26:53 UTC. Texts without one are compared with the local time
    // instead.
    const auto utc = sys_days{year{2025} / 3 / 14} + hours{9} + minutes{26} + seconds{53};
    const auto local = Local(2025, 3, 14, 9, 26, 53);
    struct Case {
        std::string text;
        std::optional<system_clock::time_point> expected;
    };
    // With slashes, the 14 can only be a day, so 3/14 and 14/3 name the same date, while 13/14
    // fits neither order. 12:26 AM is 00:26, nine hours before 9:26. The rejected texts have an
    // impossible field, an hour of 13 with PM, a two-digit year or trailing characters.
    const std::vector<Case> cases = {
        {"2025-03-14T09:26:53Z", utc},
        {"  2025-03-14T09:26:53Z ", utc},
        {"2025-03-14T09:26:53.1234567Z", utc},
        {"2025-03-14T10:26:53+01:00", utc},
        {"2025-03-14T04:26:53-0500", utc},
        {"2025-03-14T11:26:53+02", utc},
        {"2025-03-14 09:26:53", local},
        {"2025-03-14T09:26:53", local},
        {"3/14/2025 9:26:53 AM", local},
        {"3/14/2025 9:26:53 PM", local + hours{12}},
        {"3/14/2025 12:26:53 AM", local - hours{9}},
        {"14/03/2025 09:26:53", local},
        {"14/3/2025 9:26", local - seconds{53}},
        {"14.03.2025 09:26:53", local},
        {"2025/03/14 9:26:53", local},
        {"2025-13-14T09:26:53Z", std::nullopt},
        {"2025-02-29T09:26:53Z", std::nullopt},
        {"2025-03-14T25:26:53Z", std::nullopt},
        {"2025-03-14T09:26:53+15:00", std::nullopt},
        {"13/14/2025 09:26:53", std::nullopt},
        {"3/14/2025 13:26:53 PM", std::nullopt},
        {"3/14/2025 9:26:53 XM", std::nullopt},
        {"14.03.25 09:26:53", std::nullopt},
        {"quatorze mars", std::nullopt},
        {"", std::nullopt},
        {"2025-03-14T09:26:53Zjunk", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = shell::ParseDateTime(c.text);
        // Both must agree on having a value before the next line may dereference c.expected.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        // Compared by whole seconds, so the case with a fraction matches whether or not the parser
        // keeps it.
        if (got) { EXPECT_EQ(floor<seconds>(*got), floor<seconds>(*c.expected)) << '"' << c.text << '"'; }
    }
    // What is written reads back to the same second.
    EXPECT_EQ(shell::ParseDateTime(shell::FormatUtc(utc)), std::optional<system_clock::time_point>(utc));
}

}  // namespace
