/*
 * Runs the game in an SDL window with an OpenGL ES 3 context. RunWindow opens a GameWindow and
 * calls Step until something ends the loop. A Step passes the waiting SDL events to the UI and key
 * input, lets the script act, plays one game frame with its drawing, syncs the sound and swaps the
 * buffers if the picture changed. Open has to succeed before Step or HandleEvent is called,
 * because they use the host, renderer and script without checking them. Screen::width and
 * Screen::height hold the drawable's size in pixels, and both the pointer positions and the
 * captured picture are measured by them.
 */
#include "app/window/Window.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/core/Application.h"
#include "platform/core/DataDir.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Ui.h"
#include "platform/render/UiInput.h"
#include "platform/store/Store.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace tb {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the leak checker: keep the GL driver's libraries mapped until
// the end, so that what they keep until exit is reported under their names, where the suppressions file finds it.
void PinLoadedLibraries() {
    // Visits the libraries loaded at this moment, so it has to run once the GL driver is in.
    // RTLD_NOLOAD makes dlopen find a library that is already loaded without loading a new one,
    // and RTLD_NODELETE keeps it mapped whatever is closed later.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* n = info->dlpi_name;
            if (n && (std::strstr(n, "mesa") || std::strstr(n, "_dri") || std::strstr(n, "gallium") ||
                      std::strstr(n, "libLLVM")))
                dlopen(n, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero lets the walk go on to the next library; another value would end it here.
            return 0;
        },
        nullptr);
}
#else
void PinLoadedLibraries() {}
#endif

// The folder of the program, ending in a path separator. When SDL cannot tell, it is empty, and
// the names the callers append to it are then looked up from the working directory.
std::string BaseDir() {
    std::string dir;
    if (char* base = SDL_GetBasePath()) {
        dir = base;
        SDL_free(base);
    }
    return dir;
}

// The error_code form reports a missing or unreadable path as false instead of throwing.
bool IsDir(const std::string& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_directory(p, ec);
}

}  // namespace

std::string ShaderCacheDir() {
    // The desktop's cache folder: $XDG_CACHE_HOME, else ~/.cache.
    const char* xdg = SDL_getenv("XDG_CACHE_HOME");
    // Only an absolute path is taken: a relative or empty value is passed over and HOME is tried
    // next. "/tmp/c" gives "/tmp/c/topbins/shaders".
    if (xdg && *xdg == '/') return std::string(xdg) + "/topbins/shaders";
    const char* home = SDL_getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.cache/topbins/shaders";
    return "";
}

// The first match wins: the installed data, then the folder set when building, then folders around
// the program. The installed folder is returned without looking whether it exists, the others only
// if they do.
std::string DefaultAssetsDir() {
    if (!InstalledDataDir().empty()) return InstalledDataDir();
#ifdef TOPBINS_ASSETS_DIR
    if (IsDir(TOPBINS_ASSETS_DIR)) return TOPBINS_ASSETS_DIR;
#endif
    std::string base = BaseDir();
    // With the program in /opt/tb/bin/ these are /opt/tb/bin/assets, /opt/tb/assets and
    // /opt/tb/share/topbins/assets.
    for (const std::string& p : {base + "assets", base + "../assets", base + "../share/topbins/assets"})
        if (IsDir(p)) return p;
    // The last resort is not checked and is relative to the working directory.
    return "assets";
}

// The same search as DefaultAssetsDir, without a share folder among the places around the program.
std::string DefaultSoundDir() {
    if (!InstalledDataDir().empty()) return InstalledDataDir() + "/sounds";
#ifdef TOPBINS_SOUNDS_DIR
    if (IsDir(TOPBINS_SOUNDS_DIR)) return TOPBINS_SOUNDS_DIR;
#endif
    std::string base = BaseDir();
    for (const std::string& p : {base + "sounds", base + "../sounds"})
        if (IsDir(p)) return p;
    return "sounds";
}

GameWindow::GameWindow() = default;

// Also cleans up after an Open that stopped half way, so each step checks what was really made.
// The order is the reverse of the building: the engine holds a plain pointer to the renderer and
// must let go of it first, the host goes while trace_ still exists, and the renderer goes while
// the GL context is still there for it.
GameWindow::~GameWindow() {
    if (host_ && renderer_) host_->engine.RemoveSystem(renderer_.get());
    host_.reset();
    renderer_.reset();
    audio_.Close();
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (TTF_WasInit()) TTF_Quit();
    if (sdlStarted_) SDL_Quit();
}

bool GameWindow::Open(const WindowOptions& o, std::string& error) {
    options_ = o;
    // Step ends the loop on the application's quit request, so one left from an earlier window in
    // this process must not close this one at its first frame.
    Application::ResetQuit();
    // The same GL ES code as on a phone, on the context path SDL picks (on X11 that is GLX where it gives
    // OpenGL ES 3, which draws faster than EGL there); touches arrive as touches, not as a copy of them as
    // mouse events.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Android then delivers the back button as the key SDLK_AC_BACK, which HandleEvent turns into
    // Escape, instead of leaving the app by itself.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // A full-screen window stays up when the player clicks on another monitor.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
#if defined(__linux__) && !defined(__ANDROID__)
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as not set. A driver asked for by name passes this
    // test, so a run with an off-screen driver needs no display.
    if (!(x11 && *x11) && !(wayland && *wayland) && !(asked && *asked)) {
        error = "cannot open a window: no display (DISPLAY is not set; --headless plays without one)";
        return false;
    }
#endif
    // With no display SDL falls back to drawing off screen; a player would see nothing, so that is no window
    // unless it was asked for by name. A display that is named but does not answer (a busy X server) is
    // asked again, twice, before the game gives up.
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    // Attempts 0, 1 and 2, with 250 ms between them: about half a second of waiting at most before
    // the error.
    for (int attempt = 0;; ++attempt) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error =
                std::string("cannot open a window: ") + SDL_GetError() + " (no display? --headless plays without one)";
            return false;
        }
        // Set before the driver is judged, so that the destructor shuts SDL down on the error
        // returns below too.
        sdlStarted_ = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool fellBack =
            driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) && !(named && *named);
        if (!fellBack) break;
        if (attempt == 2) {
            error =
                "cannot open a window: no display (DISPLAY is not set or does not answer; --headless plays without "
                "one)";
            return false;
        }
        Debug::LogWarning("Window: the display did not answer; asking it again");
        // SDL counts the starts of a subsystem. Without this matching stop, the next SDL_Init
        // would only raise the count and keep the fallback driver.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_Delay(250);
    }
    // These attributes are read when the window and context are created, so they have to be set
    // before the loop below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A depth buffer in the window only where the world is drawn straight into it: a large window has the
    // world drawn off screen at a phone's pixel count (with that target's depth) and would hold a full-size
    // depth buffer it never uses.
    int expectW = o.game.width, expectH = o.game.height;
    // The size the drawable is expected to have: the caller's figure first, then the desktop's in
    // full screen, else the window's. A 1280x720 game in full screen on a 1920x1080 desktop is
    // judged as 1920x1080.
    if (o.drawableWidth > 0 && o.drawableHeight > 0) {
        expectW = o.drawableWidth;
        expectH = o.drawableHeight;
    } else if (SDL_DisplayMode mode; o.fullscreen && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        expectW = mode.w;
        expectH = mode.h;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, gl::GlRenderer::WorldDrawnInWindow(expectW, expectH) ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // With high DPI allowed, the drawable can have more pixels than the window has units. That is
    // why sizes are asked from SDL_GL_GetDrawableSize and mouse positions go through
    // WindowToScreen.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
    // Round 0 takes SDL's default path, round 1 goes through EGL; a failure in round 1 is final.
    for (int path = 0;; ++path) {
        window_ = SDL_CreateWindow("TopBins", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.game.width,
                                   o.game.height, flags);
        if (!window_) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        const char* version = context_ ? reinterpret_cast<const char*>(glGetString(GL_VERSION)) : nullptr;
        // Compares the first 11 characters, so "OpenGL ES 3.2 ..." passes while a desktop version
        // string such as "4.6.0 ..." does not.
        if (version && std::strncmp(version, "OpenGL ES 3", 11) == 0) break;
        // The reason is copied before the cleanup, whose own SDL calls could replace the error
        // text.
        const std::string why = context_ ? std::string("the context is ") + (version ? version : "?") : SDL_GetError();
        if (context_) SDL_GL_DeleteContext(context_);
        // Cleared so that the destructor does not delete the context a second time if the next
        // round fails; the same holds for window_ below.
        context_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (path == 1) {
            error = "cannot create an OpenGL ES 3.0 context: " + why;
            return false;
        }
        // The default path gave no OpenGL ES 3 context (its library unloaded with the window): once more
        // through EGL.
        Debug::LogWarning("Window: no OpenGL ES 3 context (" + why + "); trying EGL");
        // Override priority puts this above an environment variable that sets the same hint.
        SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "1", SDL_HINT_OVERRIDE);
    }
    SDL_GL_MakeCurrent(window_, context_);
    // With a fixed step the frames need not match real time, so the swap does not wait for the
    // display.
    if (o.vsync && !o.fixedStep) SDL_GL_SetSwapInterval(1);
    else SDL_GL_SetSwapInterval(0);

    // Needs the context made current above, since Init works with GL.
    renderer_ = std::make_unique<gl::GlRenderer>();
    std::string assets = o.assetsDir.empty() ? DefaultAssetsDir() : o.assetsDir;
    if (!renderer_->Init(assets, error, ShaderCacheDir())) {
        error = "renderer: " + error;
        return false;
    }

    std::vector<ScriptAction> actions;
    if (!o.scriptFile.empty() && !LoadScript(o.scriptFile, actions, error)) return false;
    // Made even without a script file, with no actions in it, so that Step can call it without a
    // check.
    script_ = std::make_unique<ScriptPlayer>(std::move(actions));
    if (!o.traceTarget.empty() && !trace_.Open(o.traceTarget, error)) return false;

    host_ = std::make_unique<GameHost>();
    if (!o.traceTarget.empty()) host_->AttachTrace(&trace_);
    host_->engine.AddSystem(renderer_.get());
    const char* glVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* glRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Sound: the device if there is one; the game goes on silently otherwise.
    if (o.sound) audio_.Open(o.soundDir.empty() ? DefaultSoundDir() : o.soundDir);

    // A copy in which the size becomes the drawable's in pixels: a 1280x720 window on a display of
    // scale 2 starts the game at 2560x1440. If SDL reports no size, the requested one stays.
    GameOptions game = o.game;
    {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        if (dw > 0 && dh > 0) {
            game.width = dw;
            game.height = dh;
        }
    }
    // By now the context and the renderer have brought in the driver's libraries, which is what
    // makes them findable.
    PinLoadedLibraries();
    if (!host_->Start(game, error)) return false;
    Debug::Log(std::string("Window: ") + std::to_string(Screen::width) + "x" + std::to_string(Screen::height) + ", " +
               (glVersion ? glVersion : "?") + " on " + (glRenderer ? glRenderer : "?"));
    // The first frame's time counts from here, so the loading above is not part of it.
    lastTicks_ = SDL_GetPerformanceCounter();
    return true;
}

// Turns window units with y down into the game's pixels with y up. With an 800x600 window and a
// 1600x1200 screen, (10, 0) at the top becomes (20, 1199).
Vector2 GameWindow::WindowToScreen(float x, float y) const {
    // Starting at 1 and the max below keep the division from meeting zero.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    float sx = static_cast<float>(Screen::width) / std::max(1, ww),
          sy = static_cast<float>(Screen::height) / std::max(1, wh);
    // Whole pixels, y up from the bottom edge.
    return Vector2(std::floor(x * sx), std::floor(static_cast<float>(Screen::height) - 1 - y * sy));
}

void GameWindow::UpdateScreenSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // A window without a drawable area, such as a minimised one, leaves the last good size in
    // place.
    if (w <= 0 || h <= 0) return;
    // A new size is a rotation of the phone: the game sees the new width and height and recomputes its factors.
    Screen::width = w;
    Screen::height = h;
}

// One change of state can arrive as several events, for example minimised and focus lost. Only the
// first gets past the check, so each hold on the game is matched by one release.
void GameWindow::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    // Without focus the match waits, as it does under a full-screen ad.
    host_->engine.HoldGame(this, paused);
    host_->engine.SetApplicationPaused(paused);
}

// The button is read after UiInput has handled the press, so the renderer shows the one that this
// press hit.
void GameWindow::PointerDown(Vector2 p) {
    UiInput::PointerDown(p);
    renderer_->pressedButton = UiInput::pressedButton();
}

void GameWindow::PointerMove(Vector2 p) {
    UiInput::PointerMove(p);
    renderer_->pressedButton = UiInput::pressedButton();
}

// The highlight goes on release wherever the pointer is.
void GameWindow::PointerUp(Vector2 p) {
    UiInput::PointerUp(p);
    renderer_->pressedButton = nullptr;
}

// There is one main pointer, either the mouse or the first finger. Whichever is down first owns it
// until released, so mouseHeld_ and fingerHeld_ are not both true; fingers that come later go to
// UiInput as extra touches.
void GameWindow::HandleEvent(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                // A resize can send both events; handling the second just stores the same size
                // again.
                case SDL_WINDOWEVENT_RESIZED: UpdateScreenSize(); break;
                // Step does not swap an unchanged frame, so an uncovered window needs a forced
                // redraw to get its picture back.
                case SDL_WINDOWEVENT_EXPOSED: renderer_->Invalidate(); break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    // A key let go elsewhere never comes back as a release.
                    Input::KeyUpEvent(KeyCode::Left);
                    Input::KeyUpEvent(KeyCode::Right);
                    SetPaused(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN: SetPaused(false); break;
                default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND: SetPaused(true); break;
        case SDL_APP_DIDENTERFOREGROUND: SetPaused(false); break;
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || fingerHeld_) break;
            mouseHeld_ = true;
            PointerDown(WindowToScreen(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID || fingerHeld_) break;
            PointerMove(WindowToScreen(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            // Only a press that was accepted above has a release. A click ignored while a finger
            // was down must not send a PointerUp into the finger's gesture.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !mouseHeld_) break;
            mouseHeld_ = false;
            PointerUp(WindowToScreen(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
            break;
        case SDL_FINGERDOWN: {
            // Finger positions are fractions of the window with y down, so they need no
            // WindowToScreen. On a 1080x1920 screen, (0.5, 0.25) becomes (540, 1440).
            if (fingerHeld_ || mouseHeld_) {
                // Another finger only holds a button (the keeper's "<" or ">" beside a shooter's swipe).
                if (ev.tfinger.fingerId != finger_)
                    UiInput::ExtraTouchDown(ev.tfinger.fingerId, Vector2(std::floor(ev.tfinger.x * Screen::width),
                                                                         std::floor((1 - ev.tfinger.y) * Screen::height)));
                break;
            }
            fingerHeld_ = true;
            finger_ = ev.tfinger.fingerId;
            PointerDown(
                Vector2(std::floor(ev.tfinger.x * Screen::width), std::floor((1 - ev.tfinger.y) * Screen::height)));
            break;
        }
        case SDL_FINGERMOTION:
            // Covers extra fingers and also a finger that moves while the mouse owns the pointer.
            if (!fingerHeld_ || ev.tfinger.fingerId != finger_) {
                UiInput::ExtraTouchMove(ev.tfinger.fingerId, Vector2(std::floor(ev.tfinger.x * Screen::width),
                                                                     std::floor((1 - ev.tfinger.y) * Screen::height)));
                break;
            }
            PointerMove(
                Vector2(std::floor(ev.tfinger.x * Screen::width), std::floor((1 - ev.tfinger.y) * Screen::height)));
            break;
        case SDL_FINGERUP:
            // An extra finger's release must not clear fingerHeld_, or the main finger's swipe
            // would be cut off.
            if (!fingerHeld_ || ev.tfinger.fingerId != finger_) {
                UiInput::ExtraTouchUp(ev.tfinger.fingerId);
                break;
            }
            fingerHeld_ = false;
            PointerUp(
                Vector2(std::floor(ev.tfinger.x * Screen::width), std::floor((1 - ev.tfinger.y) * Screen::height)));
            break;
        case SDL_KEYDOWN:
            // Holding a key makes the system repeat it; the game gets one press.
            if (ev.key.repeat) break;
            // Escape on a desktop, the back key on a phone.
            if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK)
                Input::KeyDownEvent(KeyCode::Escape);
            else if (ev.key.keysym.sym == SDLK_LEFT) Input::KeyDownEvent(KeyCode::Left);
            else if (ev.key.keysym.sym == SDLK_RIGHT) Input::KeyDownEvent(KeyCode::Right);
            break;
        case SDL_KEYUP:
            if (ev.key.keysym.sym == SDLK_LEFT) Input::KeyUpEvent(KeyCode::Left);
            else if (ev.key.keysym.sym == SDLK_RIGHT) Input::KeyUpEvent(KeyCode::Right);
            break;
        default: break;
    }
}

// Reads the frame just drawn into captured_, with the top row first. Step calls it before the
// swap, because after a swap the contents of the back buffer are undefined.
void GameWindow::Capture() {
    int w = Screen::width, h = Screen::height;
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    captured_.width = w;
    captured_.height = h;
    captured_.rgba.resize(rows.size());
    // GL returns the bottom row first, so the rows are reversed: with h = 3, picture row 0 comes
    // from GL row 2.
    for (int y = 0; y < h; ++y)
        std::copy_n(&rows[static_cast<size_t>(h - 1 - y) * w * 4], static_cast<size_t>(w) * 4,
                    &captured_.rgba[static_cast<size_t>(y) * w * 4]);
    // Every fourth byte from index 3 is an alpha value. Blending can leave anything there, and the
    // picture is to be opaque.
    for (size_t i = 3; i < captured_.rgba.size(); i += 4) captured_.rgba[i] = 255;
}

bool GameWindow::Step() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) HandleEvent(ev);
    // A window closed by an event ends here, without another frame and without counting one.
    if (quit_) return false;

    double dt = 1.0 / 60.0;
    uint64_t now = SDL_GetPerformanceCounter();
    if (!options_.fixedStep) {
        dt = static_cast<double>(now - lastTicks_) / static_cast<double>(SDL_GetPerformanceFrequency());
        // A stall of 3 s counts as 0.25 s, so the game does not leap ahead, and the lower bound
        // keeps the step above zero.
        dt = std::clamp(dt, 1e-4, 0.25);
    }
    lastTicks_ = now;

    // The script gets the time this frame will reach, so an action due within the frame is applied
    // before the frame is played.
    script_->BeforeFrame(Time::unscaledTime + dt);
    // A script's quit still lets this frame play and draw; the false comes at the end.
    if (script_->quitRequested()) quit_ = true;
    // An unchanged frame would be skipped, leaving nothing sure to read back.
    if (captureNext_) renderer_->Invalidate();
    host_->Frame(static_cast<float>(dt));
    // The quit question's YES (or anything else that asks the application to end) ends the loop.
    if (Application::quitRequested()) quit_ = true;
    audio_.Sync();
    if (captureNext_) {
        captureNext_ = false;
        Capture();
    }
    // An unchanged frame was not drawn: the window keeps showing the last one.
    if (renderer_->frameChanged()) SDL_GL_SwapWindow(window_);
    // Counts frames played, including those that were unchanged and not swapped.
    ++frames_;
    return !quit_;
}

// Neither the game's time, the script nor the frame count moves. A close event is only noted in
// quit_, and the next Step reports it.
void GameWindow::StepEmpty() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) HandleEvent(ev);
    renderer_->DrawEmpty();
    SDL_GL_SwapWindow(window_);
}

int RunWindow(const WindowOptions& o) {
    GameWindow w;
    std::string error;
    if (!w.Open(o, error)) {
        std::fprintf(stderr, "topbins: %s\n", error.c_str());
        return 1;
    }
    // 0 means no picture is wanted. With a screenshot path, frames = 0 gives frame 1 and frames =
    // 5 gives frame 5.
    const long shotFrame = o.screenshot.empty() ? 0 : std::max(1L, o.frames);
    auto wallStart = std::chrono::steady_clock::now();
    const double frameBudget = 1.0 / 60.0;
    int status = 0;
    for (;;) {
        auto t0 = std::chrono::steady_clock::now();
        // framesDrawn counts finished frames, so the coming one is that number plus 1: for frame 5
        // the request is made when 4 are done.
        if (shotFrame && w.framesDrawn() + 1 == shotFrame) w.RequestCapture();
        bool go = w.Step();
        // Looked at before the result of Step, so a game that quits on this very frame still gets
        // its picture written.
        if (shotFrame && w.framesDrawn() == shotFrame) {
            if (!WritePng(o.screenshot, w.captured())) {
                std::fprintf(stderr, "topbins: screenshot %s cannot be written\n", o.screenshot.c_str());
                status = 1;
            }
            break;
        }
        if (!go) break;
        if (o.frames > 0 && !shotFrame && w.framesDrawn() >= o.frames) break;
        // The small margin is for rounding: sixty steps of 1/60 can add up to slightly less than
        // 1.
        if (o.until > 0 && w.script()->finished() && Time::unscaledTime + 1e-9 >= o.until) break;
        if (!o.fixedStep) {
            // Without vsync (or when it is not honoured) keep to 60 frames a second.
            double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // A frame done in 6 ms sleeps 10 ms, the rest of 16.7 ms cut to whole milliseconds. A
            // swap that waited for the display has used up the budget and adds no sleep, while an
            // unchanged frame has no swap to wait on and is paced here.
            if (spent < frameBudget * 0.9) SDL_Delay(static_cast<Uint32>((frameBudget - spent) * 1000));
        }
    }
    PlayerPrefs::Save();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!o.traceTarget.empty())
        w.trace().Write("end", {{"frames", Time::frameCount},
                                {"sim_time", std::round(Time::unscaledTime * 1e6) / 1e6},
                                {"wall_time", std::round(wall * 1e3) / 1e3}});
    return status;
}

}  // namespace tb
