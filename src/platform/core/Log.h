#pragma once
// The debug log: info, warning and error lines, with hooks through which the trace sees every line.
#include <functional>
#include <string>
#include <vector>

namespace tb {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

class Debug {
public:
    using Hook = std::function<void(LogLevel, const std::string&)>;
    static void Log(const std::string& text);
    static void LogWarning(const std::string& text);
    static void LogError(const std::string& text);
    static void Write(LogLevel level, const std::string& text);

    // Hooks receive every line in the order written; the returned id removes the hook.
    static int AddHook(Hook hook);
    static void RemoveHook(int id);
    // Whether info lines are echoed to stderr (warnings and errors always are).
    static void SetEcho(bool infoLines, bool warnings = true);
};

}  // namespace tb
