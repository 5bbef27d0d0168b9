// The desktop's opener: xdg-open as a child process, the address its one argument.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "platform/core/Log.h"
#include "platform/net/UrlOpener.h"

extern char** environ;

namespace tb {

namespace {
// Processes started by SystemOpen and not yet collected by Reap.
std::vector<pid_t>& Children() {
    static std::vector<pid_t> c;
    return c;
}
}  // namespace

void UrlOpener::SystemOpen(const std::string& url) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable set to an empty string counts as unset; either display is enough.
    if (!(display && *display) && !(wayland && *wayland)) {
        Debug::Log("No desktop session to open " + url);
        return;
    }
    std::string prog = "xdg-open";
    std::vector<char*> argv{prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // No shell is involved, so special characters in the address are not interpreted.
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        Debug::LogWarning("Cannot start xdg-open for " + url);
        return;
    }
    Children().push_back(pid);
}

void UrlOpener::Reap() {
    auto& c = Children();
    for (auto it = c.begin(); it != c.end();) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs; its id once ended, or -1 on error, drops
        // the entry. Uncollected children would stay as zombies.
        if (waitpid(*it, &status, WNOHANG) != 0) it = c.erase(it);
        else ++it;
    }
}

}  // namespace tb
