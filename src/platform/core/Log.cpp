/*
 * Writes a log line to stderr if its level is switched on there, then hands it to the registered
 * hooks. The echo switches, the hook list and the id counter sit in one static state shared by the
 * functions here. Write does both steps for the three level functions, and the echo switches do
 * not change what hooks receive.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <utility>

namespace tb {

namespace {
struct LogState {
    std::vector<std::pair<int, Debug::Hook>> hooks;
    int nextId = 1;
    bool echoInfo = false;
    bool echoWarnings = true;
};
LogState& State() {
    static LogState s;
    return s;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void Debug::Log(const std::string& text) { Write(LogLevel::Info, text); }
void Debug::LogWarning(const std::string& text) { Write(LogLevel::Warning, text); }
void Debug::LogError(const std::string& text) { Write(LogLevel::Error, text); }

void Debug::Write(LogLevel level, const std::string& text) {
    auto& s = State();
    if ((level == LogLevel::Info && s.echoInfo) || (level != LogLevel::Info && s.echoWarnings))
        std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), text.c_str());
    // Being a copy, it still calls a hook that an earlier hook removed during this same line.
    auto hooks = s.hooks;  // a hook may add or remove hooks
    for (auto& [id, hook] : hooks) hook(level, text);
}

int Debug::AddHook(Hook hook) {
    auto& s = State();
    // Ids count up from 1 and are not reused when a hook is removed.
    int id = s.nextId++;
    s.hooks.emplace_back(id, std::move(hook));
    return id;
}

void Debug::RemoveHook(int id) {
    auto& hooks = State().hooks;
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
        if (it->first == id) {
            hooks.erase(it);
            return;
        }
}

void Debug::SetEcho(bool infoLines, bool warnings) {
    State().echoInfo = infoLines;
    State().echoWarnings = warnings;
}

}  // namespace tb
