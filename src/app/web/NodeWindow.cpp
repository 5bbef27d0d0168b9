// The headless runner built for Node (topbins-node.js): the same command line as the desktop's topbins,
// but there is no window to open; --headless plays as on the desktop, on the real file system.
#include <cstdio>
#include <cstdlib>

#include "app/window/Window.h"

namespace tb {

namespace {
std::string FromEnv(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
}  // namespace

int RunWindow(const WindowOptions&) {
    std::fprintf(stderr, "topbins: this build has no window (--headless plays without one)\n");
    return 1;
}

std::string ShaderCacheDir() { return ""; }
// Set by the runner's start-up script: the folders beside topbins-node.js.
std::string DefaultAssetsDir() { return FromEnv("TOPBINS_ASSETS", "assets"); }
std::string DefaultSoundDir() { return FromEnv("TOPBINS_SOUNDS", "sounds"); }

}  // namespace tb
