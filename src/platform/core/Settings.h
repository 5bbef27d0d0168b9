#pragma once
// Settings: compiled defaults overridden by a JSON settings file (--settings, or settings.json in the data
// folder). Keys are the field names of the components they configure, plus a few of the program's own.
// The program's start-up loads them and sets the process identity from them before any component wakes.
#include <string>

#include "platform/core/Trace.h"

namespace tb {

class Settings {
public:
    // Loads `path`; a missing file is fine when `required` is false. False with `error` naming the file and
    // line (and the key) when the file is unreadable, not a JSON object, or holds a wrong value.
    static bool Load(const std::string& path, bool required, std::string& error);
    // The same for a text already read; `path` names it in the error. Every known key is checked for its
    // type and range; nothing changes unless the whole text is good.
    static bool Parse(const std::string& text, const std::string& path, std::string& error);
    static const Json& All();
    static void Set(Json values);
    static std::string String(const std::string& key, const std::string& fallback);
    static double Number(const std::string& key, double fallback);
    static bool Bool(const std::string& key, bool fallback);
    // Sets the process identity from the settings loaded: `Application::identifier` (bundle_identifier),
    // `Application::platform` (platform) and `Reachability::mode` (reachability); a key that is not set
    // leaves its value as it is.
    static void ApplyIdentity();
};

}  // namespace tb
