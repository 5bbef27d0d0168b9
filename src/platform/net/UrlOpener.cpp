/*
 * A request first collects finished opener processes, then is traced, checked, and passed to the
 * handler if one is set, otherwise to the desktop; a refused address therefore still appears in
 * the trace.
 */
#include "platform/net/UrlOpener.h"

#include "platform/core/Log.h"
#include "platform/core/Trace.h"

namespace tb {

namespace {
std::function<void(const std::string&)>& Handler() {
    static std::function<void(const std::string&)> h;
    return h;
}

bool AllowedScheme(const std::string& url) {
    for (const char* s : {"http://", "https://", "market://"})
        if (url.rfind(s, 0) == 0) return true;
    return false;
}
}  // namespace

void UrlOpener::SetHandler(std::function<void(const std::string&)> handler) { Handler() = std::move(handler); }

void UrlOpener::OpenURL(const std::string& url) {
    Reap();
    if (Trace::Active()) Trace::Emit("open_url", {{"url", url}});
    if (!AllowedScheme(url) || url.find_first_of(" \t\r\n\"'<>\\") != std::string::npos) {
        Debug::LogWarning("Refused to open address: " + url);
        return;
    }
    if (Handler()) Handler()(url);
    else SystemOpen(url);
}

}  // namespace tb
