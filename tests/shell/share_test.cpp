// The level completion panel's SHARE: the score line and the game's link reach the clipboard (SDL's, with
// the window system's stand-in when there is no display), for each level and score the panel sums up.
#include <SDL.h>
#include <gtest/gtest.h>

#include "match/MatchHarness.h"
#include "platform/core/Settings.h"
#include "platform/render/Ui.h"
#include "shell/ShareScore.h"

using namespace tb;
using tb::test::Match;

namespace {

// Holds SDL's video subsystem open for the test's lifetime, since the clipboard belongs to it. It
// is declared before the match so that it is destroyed after it.
struct Clipboard {
    Clipboard() {
        // The hint is read when video starts, so it must come before the init call.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    ~Clipboard() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::string Text() const {
        // SDL hands over a buffer the caller must free; a null result reads as empty text.
        char* t = SDL_GetClipboardText();
        std::string s = t ? t : "";
        SDL_free(t);
        return s;
    }
    bool ok = false;
};

}  // namespace

TEST(Share, CompletionPanelSharesTheScoreAndTheLink) {
    Clipboard clip;
    ASSERT_TRUE(clip.ok) << SDL_GetError();
    // Settings are shared by the whole process, so they are kept here and put back at the end.
    const Json before = Settings::All();
    Json s = before;
    s["publisher_url"] = "https://topbins.example/";
    Settings::Set(s);
    struct Case {
        int level, goals;
        const char* line;
    };
    // Covers "10 goals" against "1 goal", and a base address ending in a slash that must not be
    // doubled before "play/".
    const Case cases[] = {
        {1, 10, "I completed level 1 of TopBins with 10 goals and 150 coins! https://topbins.example/play/"},
        {3, 1, "I completed level 3 of TopBins with 1 goal and 45 coins! https://topbins.example/play/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Clears the previous case's line, so that only this click can supply the text.
        SDL_SetClipboardText("");
        Match m({{"CurrentLevel", c.level}, {"settingDone0001", 11111}, {"Level3Locked", 0}});
        m.WaitForPlay();
        EXPECT_EQ(FindButton("ShareButton"), nullptr) << "SHARE shows only on the completion panel";
        tb::test::GM().TargetAchieved = c.goals;
        tb::test::LM().LevelComplete();
        m.Step(2);
        Button* share = FindButton("ShareButton");
        ASSERT_NE(share, nullptr);
        share->Click();
        m.Step();
        EXPECT_EQ(clip.Text(), c.line);
    }
    Settings::Set(before);
}
