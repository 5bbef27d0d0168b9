// The level completion panel's SHARE in the real window: a click with the X server's mouse puts the score
// line and the game's link on the X clipboard, which another program reads back.
#include <gtest/gtest.h>

#include "WindowHarness.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "platform/render/Ui.h"

namespace tb::test {
namespace {

TEST_F(WindowTest, ShareCopiesTheScoreLineToTheClipboard) {
    WindowOptions o = WindowGame("KickScene");
    o.game.prefs = {{"CurrentLevel", 2}, {"settingDone0001", 11111}};
    ASSERT_NO_FATAL_FAILURE(Open(o));
    Mouse mouse(w);
    ASSERT_TRUE(mouse.ok());
    Frames(200);  // past the count-down
    auto* gm = w.host().engine.FindObjectOfType<GameManager>();
    auto* lm = w.host().engine.FindObjectOfType<LevelManager>();
    ASSERT_TRUE(gm && lm);
    gm->TargetAchieved = 7;
    lm->LevelComplete();
    Frames(90);  // the panel's entrance
    Button* share = FindButton("ShareButton");
    ASSERT_NE(share, nullptr);
    SDL_SetClipboardText("");
    Shot("share_panel.png");
    mouse.Click(ScreenOfCanvas(share->rect.x, share->rect.y));
    mouse.Settle();
    EXPECT_TRUE(Count("Share: copied to the clipboard")) << "the click did not reach SHARE";
    char* text = SDL_GetClipboardText();
    const std::string line = text ? text : "";
    SDL_free(text);
    EXPECT_EQ(line, "I completed level 2 of TopBins with 7 goals and 210 coins! http://127.0.0.1:8080/play/");
}

}  // namespace
}  // namespace tb::test
