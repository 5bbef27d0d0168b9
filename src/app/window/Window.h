#pragma once
// The game in a window: SDL2 window with an OpenGL ES 3.0 context, the renderer, the sound device, and the
// pointer, keys, resizes and focus changes fed to the game. Scripts and traces work as headless, so tests can
// drive a real window.
#include <SDL.h>

#include <memory>
#include <string>

#include "app/runner/GameHost.h"
#include "app/runner/Headless.h"
#include "platform/audio/SdlAudio.h"
#include "platform/gl/GlRenderer.h"
#include "platform/gl/Picture.h"

namespace tb {

struct WindowOptions {
    GameOptions game;  // width and height are the window's size
    std::string scriptFile;
    std::string traceTarget;  // empty: no trace
    double until = 0;         // > 0: close after this many seconds of real time (once the script is done)
    long frames = 0;          // > 0: close after this many frames
    std::string screenshot;   // PNG of frame `frames` (frame 1 if `frames` is 0), then close
    bool fullscreen = false;
    bool vsync = true;
    bool fixedStep = false;  // a fixed 1/60 s a frame instead of the real frame time (screenshots, tests)
    bool sound = true;
    std::string soundDir;   // empty: the generated clips of this build
    std::string assetsDir;  // empty: this build's assets
    bool hidden = false;    // no window on screen (the context still renders)
    // > 0: the size in pixels the drawable will have, when the window's size is not it (a browser's page,
    // its drawing buffer at the screen's pixel ratio); it decides whether the window needs a depth buffer.
    int drawableWidth = 0, drawableHeight = 0;
};

class GameWindow {
public:
    GameWindow();
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Opens the window, the GL context, the renderer and the sound, and starts the game. False with `error`.
    bool Open(const WindowOptions& options, std::string& error);
    // One frame: window events, script, the game's frame with its drawing, swap. False once the window should
    // close (closed, script quit).
    bool Step();
    // A frame that only clears and swaps (the benchmark's baseline).
    void StepEmpty();
    // Asks for the pixels of the next frame drawn by Step; they are in `captured()` after it.
    void RequestCapture() { captureNext_ = true; }
    const Picture& captured() const { return captured_; }
    // The window's own event handling, for events a test sends.
    void HandleEvent(const SDL_Event& ev);
    // The next frame's time counts from now: a page the browser stopped drawing while it was hidden
    // does not make up the time it was away.
    void RestartFrameClock() { lastTicks_ = SDL_GetPerformanceCounter(); }

    GameHost& host() { return *host_; }
    gl::GlRenderer& renderer() { return *renderer_; }
    SdlAudio& audio() { return audio_; }
    SDL_Window* window() const { return window_; }
    TraceWriter& trace() { return trace_; }
    ScriptPlayer* script() { return script_.get(); }
    bool applicationPaused() const { return paused_; }
    long framesDrawn() const { return frames_; }

private:
    void PointerDown(Vector2 p);
    void PointerMove(Vector2 p);
    void PointerUp(Vector2 p);
    void SetPaused(bool paused);
    void UpdateScreenSize();
    Vector2 WindowToScreen(float x, float y) const;
    void Capture();

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<GameHost> host_;
    std::unique_ptr<gl::GlRenderer> renderer_;
    SdlAudio audio_;
    TraceWriter trace_;
    std::unique_ptr<ScriptPlayer> script_;
    bool quit_ = false;
    bool paused_ = false;
    bool captureNext_ = false;
    Picture captured_;
    bool mouseHeld_ = false;
    SDL_FingerID finger_ = 0;
    bool fingerHeld_ = false;
    uint64_t lastTicks_ = 0;
    long frames_ = 0;
    bool sdlStarted_ = false;
};

// Plays the game in a window until it is closed; the exit status. Prints one error line when no window can be
// opened.
int RunWindow(const WindowOptions& options);

// Where the renderer keeps its compiled shaders: topbins/shaders in the desktop's cache folder ("" if none).
std::string ShaderCacheDir();
// Where this build's assets and generated sounds are.
std::string DefaultAssetsDir();
std::string DefaultSoundDir();

}  // namespace tb
