#pragma once
// Opening an address in the desktop's browser or store application. The address is handed to the desktop's
// opener (xdg-open) as one argument of a new process, never through a shell; the call returns at once.
// In the browser it opens in a new tab with no handle back to the game (noopener).
#include <functional>
#include <string>

namespace tb {

class UrlOpener {
public:
    // Writes the `open_url` trace event, then opens. Addresses other than http, https and market are refused
    // (one log line). Without a desktop session (no DISPLAY or WAYLAND_DISPLAY) nothing is started.
    static void OpenURL(const std::string& url);
    // Replaces the opener (tests; a nullptr restores the desktop's). The trace event is written either way.
    static void SetHandler(std::function<void(const std::string&)> handler);
    // Collects opener processes that have ended.
    static void Reap();

private:
    // The platform's own opener: the desktop's xdg-open, or a new browser tab.
    static void SystemOpen(const std::string& url);
};

}  // namespace tb
