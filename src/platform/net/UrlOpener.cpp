#include "platform/net/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Trace.h"

extern char** environ;

namespace tb {

namespace {
std::function<void(const std::string&)>& Handler() {
    static std::function<void(const std::string&)> h;
    return h;
}
std::vector<pid_t>& Children() {
    static std::vector<pid_t> c;
    return c;
}

bool AllowedScheme(const std::string& url) {
    for (const char* s : {"http://", "https://", "market://"})
        if (url.rfind(s, 0) == 0) return true;
    return false;
}

void DesktopOpen(const std::string& url) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) {
        Debug::Log("No desktop session to open " + url);
        return;
    }
    std::string prog = "xdg-open";
    std::vector<char*> argv{prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        Debug::LogWarning("Cannot start xdg-open for " + url);
        return;
    }
    Children().push_back(pid);
}
}  // namespace

void UrlOpener::SetHandler(std::function<void(const std::string&)> handler) { Handler() = std::move(handler); }

void UrlOpener::Reap() {
    auto& c = Children();
    for (auto it = c.begin(); it != c.end();) {
        int status = 0;
        if (waitpid(*it, &status, WNOHANG) != 0) it = c.erase(it);
        else ++it;
    }
}

void UrlOpener::OpenURL(const std::string& url) {
    Reap();
    if (Trace::Active()) Trace::Emit("open_url", {{"url", url}});
    if (!AllowedScheme(url) || url.find_first_of(" \t\r\n\"'<>\\") != std::string::npos) {
        Debug::LogWarning("Refused to open address: " + url);
        return;
    }
    if (Handler()) Handler()(url);
    else DesktopOpen(url);
}

}  // namespace tb
