// topbins in the browser: the same game as the desktop window, its frames driven by the page
// (requestAnimationFrame through emscripten_set_main_loop). The page's address takes the place of the
// command line: ?trace=1&seed=N&scene=NAME&size=WxH&data=NAME.
// The JavaScript in this file (EM_ASM and EM_JS) is not C++: the formatter leaves the file as written.
// clang-format off
#include <emscripten.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/runner/WebQuery.h"
#include "app/window/Window.h"
#include "platform/core/Log.h"
#include "platform/store/Store.h"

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
    });
});

EM_JS(int, tb_data_ready, (), { return Module.topbinsDataReady ? 1 : 0; });

// Gives the canvas a fixed size in CSS pixels (the size= option); otherwise it fills the page.
EM_JS(void, tb_fix_canvas_size, (int w, int h), {
    var c = Module.canvas;
    if (!c) return;
    c.style.width = w + "px";
    c.style.height = h + "px";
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

void Frame() {
    auto& g = Game();
    if (g.failed) return;
    if (!g.window) {
        if (!tb_data_ready()) return;  // the store is still being read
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
        FlushTrace();
        tb_page_started();
        return;
    }
    bool go = g.window->Step();
    FlushTrace();
    if (!go) {
        // Quitting a page: what is saved stays saved; the page says how to come back.
        tb::PlayerPrefs::Save();
        FlushTrace();
        emscripten_cancel_main_loop();
        tb_page_quit();
    }
}

}  // namespace

int main() {
    auto& g = Game();
    tb::WebQuery q = tb::ParseWebQuery(TakeString(tb_page_query()));
    for (auto& w : q.warnings) std::fprintf(stderr, "topbins: %s; ignored\n", w.c_str());
    tb::WindowOptions& o = g.options;
    o.game.scene = q.scene;
    o.game.seed = q.seed;
    if (q.width > 0) {
        o.game.width = q.width;
        o.game.height = q.height;
        tb_fix_canvas_size(q.width, q.height);
    }
    o.game.dataDir = "/data/" + q.dataName;
    o.assetsDir = "/assets";
    o.soundDir = "/sounds";
    g.trace = q.trace;
    // The window's trace writer collects the lines; after each frame they go to the console.
    if (q.trace) o.traceTarget = "/dev/null";
    g.origin = TakeString(tb_page_origin());
    tb_mount_data(o.game.dataDir.c_str());
    // 0: every frame the browser draws (requestAnimationFrame).
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
// clang-format on
