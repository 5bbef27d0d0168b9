// topbins in the browser: the same game as the desktop window, its frames driven by the page
// (requestAnimationFrame through emscripten_set_main_loop). The page's address takes the place of the
// command line: ?trace=1&seed=N&scene=NAME&size=WxH&data=NAME, and ?duel=CODE (a friend's link: the game
// opens that online duel and joins it).
// The JavaScript in this file (EM_ASM and EM_JS) is not C++: the formatter leaves the file as written.
// clang-format off
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/runner/WebQuery.h"
#include "app/window/Window.h"
#include "match/goal/GoalDetermine.h"
#include "match/goal/Pole.h"
#include "match/setpiece/DuelOnline.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Ui.h"
#include "platform/render/UiInput.h"
#include "platform/store/Store.h"
#include "shell/SoundController.h"

namespace {

// The page's query string ("?a=1&b=2" or "").
EM_JS(char*, tb_page_query, (), {
    var q = (typeof location !== "undefined" && location.search) ? location.search : "";
    return stringToNewUTF8(q);
});

// The page's origin ("http://127.0.0.1:8080"), or "" when the page has none (a file).
EM_JS(char*, tb_page_origin, (), {
    var o = (typeof location !== "undefined" && location.origin && location.origin !== "null") ? location.origin : "";
    return stringToNewUTF8(o);
});

// Mounts the browser's IndexedDB on the data folder and reads what it holds; the game starts when done.
EM_JS(void, tb_mount_data, (const char* dir), {
    var path = UTF8ToString(dir);
    Module.topbinsDataReady = false;
    try {
        FS.mkdirTree(path);
        FS.mount(IDBFS, {}, path);
        Module.topbinsDataMounted = true;
    } catch (e) {
        console.warn("TopBins: no IndexedDB for the store, progress lasts until the page closes: " + e);
        Module.topbinsDataReady = true;
        return;
    }
    FS.syncfs(true, function(err) {
        if (err) {
            // Never write over progress that could not be read: this visit's saves stay in the page.
            console.warn("TopBins: the store could not be read from IndexedDB, progress lasts until the page closes: " + err);
            Module.topbinsDataMounted = false;
        }
        Module.topbinsDataReady = true;
        // The game opens now rather than at the next animation frame; its first frame is drawn in that one.
        if (Module._tb_page_data_ready) Module._tb_page_data_ready();
    });
});

EM_JS(int, tb_data_ready, (), { return Module.topbinsDataReady ? 1 : 0; });

// A named point of the page's start-up on its performance timeline (the browser's profiler shows it).
EM_JS(void, tb_mark, (const char* name), {
    if (typeof performance !== "undefined" && performance.mark) performance.mark(UTF8ToString(name));
});

// Gives the canvas a fixed size in CSS pixels (the size= option); otherwise it fills the page.
EM_JS(void, tb_fix_canvas_size, (int w, int h), {
    var c = Module.canvas;
    if (!c) return;
    c.style.width = w + "px";
    c.style.height = h + "px";
});

// The page's safe area (env(safe-area-inset-*)) in CSS pixels, read off a probe element padded by it:
// left, top, right, bottom into out[0..3]. Returns 1 when it changed since the last call (a turn of the
// phone, a resize), else 0.
EM_JS(int, tb_safe_area, (float* out), {
    var page = Module.topbinsPage || (Module.topbinsPage = {});
    if (!page.insetProbe) {
        var p = document.createElement("div");
        p.style.cssText = "position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;" +
            "padding:env(safe-area-inset-top,0px) env(safe-area-inset-right,0px) env(safe-area-inset-bottom,0px) env(safe-area-inset-left,0px)";
        document.body.appendChild(p);
        page.insetProbe = p;
        page.insetsDirty = true;
        var dirty = function () { page.insetsDirty = true; };
        window.addEventListener("resize", dirty);
        window.addEventListener("orientationchange", dirty);
    }
    if (!page.insetsDirty) return 0;
    page.insetsDirty = false;
    var cs = getComputedStyle(page.insetProbe);
    var v = [cs.paddingLeft, cs.paddingTop, cs.paddingRight, cs.paddingBottom].map(function (x) { return parseFloat(x) || 0; });
    for (var i = 0; i < 4; i++) HEAPF32[(out >> 2) + i] = v[i];
    return 1;
});

EM_JS(void, tb_console_line, (const char* text), { console.log(UTF8ToString(text)); });

EM_JS(void, tb_page_failed, (const char* text), {
    if (typeof Module.onGameFailed === "function") Module.onGameFailed(UTF8ToString(text));
});

EM_JS(void, tb_page_quit, (), {
    if (typeof Module.onGameQuit === "function") Module.onGameQuit();
});

EM_JS(void, tb_page_started, (), {
    if (typeof Module.onGameStarted === "function") Module.onGameStarted();
});

// A short buzz where the device has a motor (navigator.vibrate), noted on the console.
EM_JS(void, tb_vibrate, (int ms), {
    var ok = false;
    try { ok = typeof navigator.vibrate === "function" && navigator.vibrate(ms); } catch (e) {}
    console.log("TopBins: vibrate " + ms + " ms" + (ok ? "" : " (not done by this browser)"));
});

// Keeps the screen on while a level is played (Wake Lock API), lets it go otherwise. The browser
// drops the lock when the page is hidden; it is asked for again once the page is back in a level.
EM_JS(void, tb_keep_awake, (int on), {
    var page = Module.topbinsPage || (Module.topbinsPage = {});
    if (!!on === !!page.wantAwake) return;
    page.wantAwake = !!on;
    if (!on) {
        if (page.wakeLock) { page.wakeLock.release().catch(function () {}); page.wakeLock = null; }
        console.log("TopBins: wake lock released");
        return;
    }
    if (!("wakeLock" in navigator)) { console.log("TopBins: wake lock not offered by this browser"); return; }
    navigator.wakeLock.request("screen").then(function (lock) {
        if (!page.wantAwake) { lock.release().catch(function () {}); return; }
        page.wakeLock = lock;
        console.log("TopBins: wake lock taken");
    }).catch(function (e) {
        console.log("TopBins: wake lock refused: " + e.name);
    });
});

// Sound stops with the page: the browser's audio output is suspended while the game is held.
EM_JS(void, tb_page_held, (int held), {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (!ctx) return;
    if (held && ctx.state === "running") { Module.topbinsAudioWasRunning = true; ctx.suspend(); }
    else if (!held && Module.topbinsAudioWasRunning) { Module.topbinsAudioWasRunning = false; ctx.resume(); }
});

// The back gesture (or the browser's back button) as the back key: the page keeps one history entry of
// its own, so going back stays on the page and reaches the game.
EM_JS(void, tb_catch_back, (), {
    if (!window.history || !history.pushState) return;
    history.pushState({ topbins: true }, "");
    window.addEventListener("popstate", function () {
        history.pushState({ topbins: true }, "");
        console.log("TopBins: back");
        if (Module._tb_page_back) Module._tb_page_back();
    });
});

std::string TakeString(char* s) {
    std::string out = s ? s : "";
    free(s);
    return out;
}

struct WebGame {
    tb::WindowOptions options;
    std::unique_ptr<tb::GameWindow> window;
    std::vector<std::string> traceLines;
    std::string origin;
    bool trace = false;
    bool failed = false;
    bool pageHidden = false;   // document.visibilityState is "hidden"
    bool pageBlurred = false;  // the window lost the focus
    bool held = false;         // the game is held for one of them
    bool fixedSize = false;    // the size= option: the canvas does not fill the page
    bool stepped = false;      // the first frame was stepped
};

WebGame& Game() {
    static WebGame g;
    return g;
}

void FlushTrace() {
    auto& g = Game();
    for (auto& line : g.traceLines) tb_console_line(("TRACE " + line).c_str());
    g.traceLines.clear();
}

// Hidden or without focus, the game is held as the desktop window holds it without focus (game time
// stands still, sound is off) at once, not at the next frame the browser may never draw while hidden.
void UpdateHold() {
    auto& g = Game();
    const bool hold = g.pageHidden || g.pageBlurred;
    if (!g.window || hold == g.held) return;
    g.held = hold;
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = hold ? SDL_WINDOWEVENT_HIDDEN : SDL_WINDOWEVENT_SHOWN;
    g.window->HandleEvent(ev);
    if (!hold) g.window->RestartFrameClock();
    tb_page_held(hold ? 1 : 0);
    FlushTrace();
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    Game().pageHidden = e->hidden != 0;
    UpdateHold();
    return EM_FALSE;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    Game().pageBlurred = type == EMSCRIPTEN_EVENT_BLUR;
    UpdateHold();
    return EM_FALSE;
}

// The page's own handlers take the place of SDL's for the page being hidden or losing the focus.
void WatchPage() {
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnFocus);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnFocus);
    tb_catch_back();
    // A buzz on a goal and on the woodwork, unless the player turned the sound off.
    auto& g = Game();
    tb::GoalDetermine::EventFinishShoot.Add(&g, "vibrate", [](bool goal, tb::Area) {
        if (goal && tb::SoundController::SoundOn()) tb_vibrate(60);
    });
    tb::Pole::EventBallHit.Add(&g, "vibrate", [] {
        if (tb::SoundController::SoundOn()) tb_vibrate(30);
    });
}

// The screen stays on while a match is played and the page is shown.
void UpdateWakeLock() {
    auto& g = Game();
    const std::string& scene = g.window->host().engine.activeScene();
    tb_keep_awake(!g.held && (scene == "KickScene" || scene == "DuelScene") ? 1 : 0);
}

// The canvas keeps inside the page's safe area while the world fills the page: the insets in drawing
// buffer pixels. A fixed size (size=) is a window of its own, with none.
void UpdateSafeArea() {
    auto& g = Game();
    float css[4] = {0, 0, 0, 0};
    if (g.fixedSize || !tb_safe_area(css)) return;
    // The drawing buffer is the page's size at its pixel ratio (also after a resize, whose new size the
    // window may take only in this frame's step).
    const float k = static_cast<float>(emscripten_get_device_pixel_ratio());
    tb::SetUiInsets({css[0] * k, css[1] * k, css[2] * k, css[3] * k});
}

// Opens the game once the store was read: the settings, the window and its first scene.
void OpenGame() {
    auto& g = Game();
    if (g.failed || g.window) return;
    tb_mark("topbins: store read");
    // The publisher serves this page: its service is at the page's own origin unless the data
    // folder's settings file says otherwise.
    std::error_code ec;
    if (!g.origin.empty() && !std::filesystem::exists(g.options.game.dataDir + "/settings.json", ec)) {
        const std::string settings = "/tmp/topbins-web-settings.json";
        if (std::FILE* f = std::fopen(settings.c_str(), "wb")) {
            std::string text = tb::WebDefaultSettings(g.origin);
            bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            if (std::fclose(f) == 0 && ok) g.options.game.settingsFile = settings;
        }
    }
    // The drawing buffer follows the page's size at its pixel ratio: a large one has the world drawn off
    // screen at the render scale, and needs no depth buffer of its own.
    if (g.options.drawableWidth <= 0) {
        double cssW = 0, cssH = 0;
        if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) == EMSCRIPTEN_RESULT_SUCCESS && cssW > 0) {
            const double ratio = emscripten_get_device_pixel_ratio();
            g.options.drawableWidth = static_cast<int>(cssW * ratio);
            g.options.drawableHeight = static_cast<int>(cssH * ratio);
        }
    }
    g.window = std::make_unique<tb::GameWindow>();
    if (g.trace) g.window->trace().capture = &g.traceLines;
    std::string error;
    if (!g.window->Open(g.options, error)) {
        std::fprintf(stderr, "topbins: %s\n", error.c_str());
        tb_page_failed(error.c_str());
        g.failed = true;
        emscripten_cancel_main_loop();
        return;
    }
    WatchPage();
    FlushTrace();
    tb_mark("topbins: window open");
    tb_page_started();
}

void Frame() {
    auto& g = Game();
    if (g.failed) return;
    if (!g.window) {
        if (tb_data_ready()) OpenGame();  // else the store is still being read
        return;
    }
    UpdateSafeArea();
    if (!g.stepped) tb_mark("topbins: first frame");
    bool go = g.window->Step();
    if (!g.stepped) tb_mark("topbins: first frame stepped");
    g.stepped = true;
    UpdateWakeLock();
    FlushTrace();
    if (!go) {
        // Quitting a page: what is saved stays saved; the page says how to come back.
        tb::PlayerPrefs::Save();
        FlushTrace();
        emscripten_cancel_main_loop();
        tb_keep_awake(0);
        tb_page_quit();
    }
}

}  // namespace

// The store was read (IndexedDB answered): the game opens at once.
extern "C" EMSCRIPTEN_KEEPALIVE void tb_page_data_ready() { OpenGame(); }

// The page's back: the desktop's back key (pause in a match, the quit question in the menu).
extern "C" EMSCRIPTEN_KEEPALIVE void tb_page_back() {
    if (Game().window) tb::Input::KeyDownEvent(tb::KeyCode::Escape);
}

int main() {
    auto& g = Game();
    tb::WebQuery q = tb::ParseWebQuery(TakeString(tb_page_query()));
    for (auto& w : q.warnings) std::fprintf(stderr, "topbins: %s; ignored\n", w.c_str());
    tb::WindowOptions& o = g.options;
    o.game.scene = q.scene;
    o.game.seed = q.seed;
    // A friend's link: the game opens the duel scene and joins that duel as the friend.
    if (!q.duel.empty()) tb::DuelOnline::JoinOnStart(q.duel);
    if (q.width > 0) {
        o.game.width = q.width;
        o.game.height = q.height;
        g.fixedSize = true;
        tb_fix_canvas_size(q.width, q.height);
    }
    o.game.dataDir = "/data/" + q.dataName;
    o.assetsDir = "/assets";
    o.soundDir = "/sounds";
    g.trace = q.trace;
    // The window's trace writer collects the lines; after each frame they go to the console.
    if (q.trace) o.traceTarget = "/dev/null";
    g.origin = TakeString(tb_page_origin());
    tb_mark("topbins: main");
    tb_mount_data(o.game.dataDir.c_str());
    // 0: every frame the browser draws (requestAnimationFrame).
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
// clang-format on
