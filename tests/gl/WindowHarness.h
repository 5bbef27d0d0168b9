#pragma once
// The window tests' common ground: the game opened in a real window as the tests want it (an in-memory store,
// a fixed frame step, 540x960), its trace read in memory, frames and screenshots, points of the reference
// canvas on the screen, and the X server's mouse over the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "XInput.h"
#include "app/window/Window.h"
#include "platform/gl/Picture.h"
#include "platform/input/Input.h"

namespace tb::test {

inline WindowOptions WindowGame(const std::string& scene, int width = 540, int height = 960) {
    WindowOptions o;
    o.game.scene = scene;
    o.game.inMemoryStore = true;
    o.game.width = width;
    o.game.height = height;
    o.fixedStep = true;
    return o;
}

// The pixels of the next frame drawn.
inline Picture Shot(GameWindow& w) {
    w.RequestCapture();
    w.Step();
    return w.captured();
}
// Kept beside the build's test output for looking at after a run.
inline void SavePng(const Picture& p, const std::string& name) {
    WritePng(std::string(TOPBINS_GL_TEST_OUT) + "/" + name, p);
}

// A point of the 1080x1920 reference canvas in screen pixels (origin bottom-left, y up): the canvas scales to
// the screen's height and stands centred across it.
inline Vector2 ScreenOfCanvas(float x, float y) {
    const float s = Screen::height / 1920.f, offX = (Screen::width - 1080 * s) / 2;
    return Vector2(offX + x * s, y * s);
}

// Needs a display (xvfb-run in CI); opens the game once a test asks, and keeps the trace in `trace`.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: run under xvfb-run"; }
    void Open(WindowOptions o) {
        if (o.traceTarget.empty()) o.traceTarget = "/dev/null";  // the test reads the trace in memory
        std::string error;
        ASSERT_TRUE(w.Open(o, error)) << error;
        w.trace().capture = &trace;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) w.Step();
    }
    // A screenshot of the next frame, also written out under `name`.
    Picture Shot(const std::string& name) {
        Picture p = test::Shot(w);
        SavePng(p, name);
        return p;
    }
    size_t Count(const std::string& needle) const {
        size_t n = 0;
        for (auto& l : trace) n += l.find(needle) != std::string::npos;
        return n;
    }

    GameWindow w;
    std::vector<std::string> trace;
};

// The X server's mouse and keyboard on the window, as a player's; each step lets the game see it in a frame.
class Mouse {
public:
    explicit Mouse(GameWindow& w, int settleMs = 20) : w_(w), settleMs_(settleMs) {}
    bool ok() const { return x_.ok(); }
    // To a point of the window in screen pixels (origin bottom-left, y up).
    // Each returns what the window's frame did: false once the game should close.
    bool MoveTo(Vector2 screen) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(w_.window(), &wx, &wy);
        x_.Move(wx + static_cast<int>(screen.x), wy + Screen::height - 1 - static_cast<int>(screen.y));
        return Settle();
    }
    bool Press() {
        x_.Button(true);
        return Settle();
    }
    bool Release() {
        x_.Button(false);
        return Settle();
    }
    bool Click(Vector2 screen) {
        MoveTo(screen);
        Press();
        return Release();
    }
    // A press at `from`, four equal moves to `to`, and the release there.
    void Drag(Vector2 from, Vector2 to) {
        MoveTo(from);
        Press();
        for (int k = 1; k <= 4; ++k) MoveTo(from + (to - from) * (k / 4.f));
        Release();
    }
    bool Escape() {
        x_.KeyEscape();
        return Settle();
    }
    // The X server has the events, SDL has read them, and a frame has seen them.
    bool Settle() {
        x_.Sync();
        SDL_PumpEvents();
        SDL_Delay(settleMs_);
        return w_.Step();
    }

private:
    GameWindow& w_;
    int settleMs_;
    XInput x_;
};

}  // namespace tb::test
