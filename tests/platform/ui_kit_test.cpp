// Screens built with the UI kit meet the pointer as a player does: an open panel takes every tap outside its
// own buttons, nothing under it (the HUD, the match) sees one, and a network's full-screen ad above it takes
// them all until it is closed.
#include <gtest/gtest.h>

#include <string>

#include "platform/ads/AdOverlay.h"
#include "platform/input/Input.h"
#include "platform/render/UiInput.h"
#include "platform/ui/UiKit.h"

using namespace tb;

namespace {

struct Screenful {
    Engine engine;
    int hudTaps = 0, resumeTaps = 0;
    GameObject* panel = nullptr;

    Screenful() {
        Screen::width = 540;
        Screen::height = 960;
        UiInput::Reset();
        GameObject* canvas = engine.CreateObject("Canvas");
        ui::MakeButton(engine, canvas, "HudButton", {540, 700, 300, 150}, "HUD", [this] { ++hudTaps; });
        panel = ui::Panel(engine, canvas, "PausePanel", false);
        ui::Label(engine, panel, "PauseTitle", {540, 1500, 800, 140}, "PAUSED", 110);
        ui::MakeButton(engine, panel, "ResumeButton", {540, 1200, 400, 150}, "RESUME", [this] { ++resumeTaps; });
        ui::Cover(engine, panel, "PausePanelShade");
        ui::Layer(panel, 100);
        engine.WakePending();
    }
    ~Screenful() { UiInput::Reset(); }

    // A tap at a point of the 1080x1920 canvas; whether the match owned the press.
    bool Tap(float x, float y) {
        const Vector2 screen(x / 2, y / 2);
        UiInput::PointerDown(screen);
        const bool match = UiInput::matchOwnsPointer();
        UiInput::PointerUp(screen);
        return match;
    }
};

}  // namespace

TEST(UiKit, AnOpenPanelTakesEveryTapButItsOwnButtons) {
    struct Case {
        const char* name;
        bool panelOpen;
        float x, y;
        int hudTaps, resumeTaps;
        bool match;
    } cases[] = {
        {"closed: the HUD's button", false, 540, 700, 1, 0, false},
        {"closed: the HUD button's caption", false, 600, 720, 1, 0, false},
        {"closed: the pitch", false, 540, 300, 0, 0, true},
        {"closed: where the panel's button would be", false, 540, 1200, 0, 0, true},
        {"open: the panel's button", true, 540, 1200, 0, 1, false},
        {"open: the HUD's button under the shade", true, 540, 700, 0, 0, false},
        {"open: the pitch under the shade", true, 540, 300, 0, 0, false},
        {"open: the title", true, 540, 1500, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenful s;
        s.panel->SetActive(c.panelOpen);
        EXPECT_EQ(s.Tap(c.x, c.y), c.match);
        EXPECT_EQ(s.hudTaps, c.hudTaps);
        EXPECT_EQ(s.resumeTaps, c.resumeTaps);
    }
}

TEST(UiKit, ANetworksAdTakesEveryTapUntilItsCloseButton) {
    Screenful s;
    s.panel->SetActive(true);
    bool closed = false;
    ads::AdOverlay* ad = ads::AdOverlay::Open("Interstitial", 0, -1);
    ad->onClose = [&closed](bool) { closed = true; };
    s.engine.WakePending();
    // The panel's button lies under the ad's backdrop.
    EXPECT_FALSE(s.Tap(540, 1200));
    EXPECT_EQ(s.resumeTaps, 0);
    EXPECT_FALSE(closed);
    // The close button in the top-right corner.
    s.Tap(1000, 1840);
    EXPECT_TRUE(closed);
    s.engine.Frame(1.f / 60.f);
    EXPECT_EQ(ads::AdOverlay::Current(), nullptr);
    // The panel has the pointer again.
    s.Tap(540, 1200);
    EXPECT_EQ(s.resumeTaps, 1);
}
