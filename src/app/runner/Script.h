#pragma once
// Headless scripts: JSON Lines of timed input actions.
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace tb {

struct ScriptAction {
    enum class Kind { PointerDown, PointerMove, PointerUp, Swipe, Kick, Click, Key, Screen, Quit, Slider, Replay } kind;
    double t = 0;
    int line = 0;
    Vector2 a{0.f}, b{0.f};  // pointer position; swipe from/to; screen size in a
    int frames = 1;          // swipe steps
    Vector3 aim{0.f};        // kick
    float up = 0;            // kick
    std::string name;        // click: button object name; key: key name; slider: slider object name
    float value = 0;         // slider
    bool release = false;    // key: Left or Right let go
};

// Parses a script; false with `error` naming the file and line on bad input.
bool ParseScript(const std::string& text, const std::string& fileName, std::vector<ScriptAction>& out,
                 std::string& error);
bool LoadScript(const std::string& path, std::vector<ScriptAction>& out, std::string& error);

}  // namespace tb
