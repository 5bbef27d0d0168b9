/*
 * Turns the text of a script into a list of checked actions sorted by time. LoadScript reads the
 * file and hands its text to ParseScript, which takes one JSON object per line, finds its single
 * action key and lets that action's branch check and copy the values. The first bad line ends the
 * parse with a message naming the file and line. The bounds are enforced here, so the code that
 * plays the actions can cast and index without checking them again.
 */
#include "app/runner/Script.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/core/JsonInput.h"
#include "platform/core/Trace.h"

namespace tb {

namespace {

// Bounds of what a script may ask for: an hour of play, a swipe of ten seconds at 60 frames a second,
// pointer positions far outside any screen but still exact as floats, screens of up to 16384 pixels.
constexpr double kMaxTime = 3600;
constexpr int kMaxSwipeFrames = 600;
constexpr double kMaxPixels = 100000;
constexpr int kMaxScreen = 16384;
constexpr double kMaxWorld = 1000;  // metres from the goal
constexpr double kMaxSlider = 1e6;

// The point is written only after both coordinates pass, so a refused one leaves `out` as it was.
bool ReadPoint(const Json& j, Vector2& out, double limit) {
    if (!j.is_array() || j.size() != 2 || !IsNumberIn(j[0], -limit, limit) || !IsNumberIn(j[1], -limit, limit))
        return false;
    out = Vector2(j[0].get<float>(), j[1].get<float>());
    return true;
}

}  // namespace

// Appends to `out` without clearing it. On failure the actions of the lines before the bad one
// remain in it, unsorted, so a caller should use the list only when the result is true.
bool ParseScript(const std::string& text, const std::string& fileName, std::vector<ScriptAction>& out,
                 std::string& error) {
    std::istringstream in(text);
    std::string lineText;
    int line = 0;
    // Captures the line counter by reference, so each message carries the line being read at that
    // moment. It returns false so that a check can report and leave in one statement.
    auto fail = [&](const std::string& why) {
        error = OneLine("script " + fileName + " line " + std::to_string(line) + ": " + why);
        return false;
    };
    // A new action needs its name here and its own branch below. A listed name without a branch
    // would reach the final else and become a quit.
    static const char* kActions[] = {"pointer", "swipe", "kick", "click", "key", "screen", "quit", "replay", "slider"};
    while (std::getline(in, lineText)) {
        // Blank lines are counted before they are skipped, so the numbers match what an editor
        // shows.
        ++line;
        // The parameter is an unsigned char because isspace is undefined for negative values,
        // which bytes of non-ASCII text can have as plain char. A carriage return counts as space,
        // so a blank line ending in CR LF is skipped too.
        if (std::all_of(lineText.begin(), lineText.end(), [](unsigned char c) { return std::isspace(c); })) continue;
        Json j;
        JsonInput reader;
        if (!reader.Parse(lineText, j)) return fail(reader.error);
        if (!j.is_object()) return fail("expected a JSON object");
        if (!j.contains("t") || !j["t"].is_number()) return fail("missing number \"t\"");
        ScriptAction a{};
        if (!IsNumberIn(j["t"], 0, kMaxTime)) return fail("\"t\" must be between 0 and 3600 seconds");
        a.t = j["t"].get<double>();
        a.line = line;
        std::string action;
        // Exactly one key must name an action. The companions t, x, y and release are passed over
        // here whatever the action is, and only the pointer and key branches read the last three.
        // A line such as {"t": 2, "click": "Play", "key": "Escape"} is refused because it holds
        // two actions.
        for (auto& item : j.items()) {
            const std::string& key = item.key();
            if (key == "t" || key == "x" || key == "y" || key == "release") continue;
            if (std::find_if(std::begin(kActions), std::end(kActions), [&](const char* k) { return key == k; }) ==
                std::end(kActions))
                return fail("unknown action " + QuoteInput(key));
            if (!action.empty()) return fail("more than one action (\"" + action + "\" and \"" + key + "\")");
            action = key;
        }
        if (action.empty()) return fail("no action");
        const Json& v = j[action];
        if (action == "pointer") {
            if (!v.is_string()) return fail("\"pointer\" must be \"down\", \"move\" or \"up\"");
            std::string s = v.get<std::string>();
            if (s == "down") a.kind = ScriptAction::Kind::PointerDown;
            else if (s == "move") a.kind = ScriptAction::Kind::PointerMove;
            else if (s == "up") a.kind = ScriptAction::Kind::PointerUp;
            else return fail("unknown pointer action " + QuoteInput(s));
            if (!j.contains("x") || !j.contains("y") || !IsNumberIn(j["x"], -kMaxPixels, kMaxPixels) ||
                !IsNumberIn(j["y"], -kMaxPixels, kMaxPixels))
                return fail("pointer needs numbers \"x\" and \"y\" within 100000 pixels");
            a.a = Vector2(j["x"].get<float>(), j["y"].get<float>());
        } else if (action == "swipe") {
            a.kind = ScriptAction::Kind::Swipe;
            if (!v.is_object() || !v.contains("from") || !v.contains("to") || !ReadPoint(v["from"], a.a, kMaxPixels) ||
                !ReadPoint(v["to"], a.b, kMaxPixels))
                return fail("swipe needs \"from\" and \"to\" as [x, y] within 100000 pixels");
            // Without "frames" the default of 1 stands, which gives a down, a single move to the
            // end point and an up, over three frames in a row.
            if (v.contains("frames")) {
                if (!IsIntegerIn(v["frames"], 1, kMaxSwipeFrames))
                    return fail("swipe \"frames\" must be an integer from 1 to 600");
                a.frames = v["frames"].get<int>();
            }
        } else if (action == "kick") {
            a.kind = ScriptAction::Kind::Kick;
            // The conditions run from the outside in: type, presence, array, length, then each
            // number. Every lookup relies on the checks before it.
            if (!v.is_object() || !v.contains("aim") || !v["aim"].is_array() || v["aim"].size() != 3 ||
                !std::all_of(v["aim"].begin(), v["aim"].end(),
                             [](const Json& n) { return IsNumberIn(n, -kMaxWorld, kMaxWorld); }))
                return fail("kick needs \"aim\" as [x, y, z] within 1000 metres");
            a.aim = Vector3(v["aim"][0].get<float>(), v["aim"][1].get<float>(), v["aim"][2].get<float>());
            if (!v.contains("up") || !IsNumberIn(v["up"], -kMaxPixels, kMaxPixels))
                return fail("kick needs a number \"up\" within 100000 pixels");
            a.up = v["up"].get<float>();
        } else if (action == "click") {
            a.kind = ScriptAction::Kind::Click;
            if (!v.is_string() || v.get<std::string>().empty()) return fail("\"click\" must name a button");
            a.name = v.get<std::string>();
        } else if (action == "key") {
            a.kind = ScriptAction::Kind::Key;
            if (!v.is_string()) return fail("\"key\" must be a key name");
            a.name = v.get<std::string>();
            // Names are matched exactly, including case. The player depends on this list, since it
            // treats whatever is not Left or Right as Escape.
            if (a.name != "Escape" && a.name != "Back" && a.name != "Left" && a.name != "Right")
                return fail("unknown key " + QuoteInput(a.name) + " (known: Escape, Back, Left, Right)");
            // Left and Right are held from their line to a line of the same key with "release": true.
            if (j.contains("release")) {
                // Even "release": false is refused for Escape and Back. For Left and Right it
                // means the same as leaving it out: the key goes down.
                if (!j["release"].is_boolean() || (a.name != "Left" && a.name != "Right"))
                    return fail("\"release\" must be true or false, for the key Left or Right");
                a.release = j["release"].get<bool>();
            }
        } else if (action == "screen") {
            a.kind = ScriptAction::Kind::Screen;
            // Fractions pass this check and are cut off when the size is applied.
            if (!v.is_array() || v.size() != 2 || !IsNumberIn(v[0], 1, kMaxScreen) || !IsNumberIn(v[1], 1, kMaxScreen))
                return fail("\"screen\" must be [width, height] in pixels, from 1 to 16384");
            a.a = Vector2(v[0].get<float>(), v[1].get<float>());
        } else if (action == "slider") {
            a.kind = ScriptAction::Kind::Slider;
            if (!v.is_object() || !v.contains("name") || !v["name"].is_string() || !v.contains("value") ||
                !IsNumberIn(v["value"], -kMaxSlider, kMaxSlider))
                return fail("slider needs a \"name\" and a number \"value\"");
            a.name = v["name"].get<std::string>();
            a.value = v["value"].get<float>();
        } else if (action == "replay") {
            a.kind = ScriptAction::Kind::Replay;  // the replay of the last shot
        } else {
            // Only "quit" is left at this point, since unknown names were refused above. Its value
            // is not read; the key alone asks for the quit, as it does for a replay.
            a.kind = ScriptAction::Kind::Quit;
        }
        out.push_back(a);
    }
    // Lines may stand in any order in the file, but the player walks the list with a single index
    // and needs rising times. The sort is stable so that actions with the same t keep their file
    // order: a down and an up both at t = 1 must not change places.
    std::stable_sort(out.begin(), out.end(), [](const ScriptAction& x, const ScriptAction& y) { return x.t < y.t; });
    return true;
}

bool LoadScript(const std::string& path, std::vector<ScriptAction>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "script " + path + " cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The path doubles as the script's name in the error messages.
    return ParseScript(ss.str(), path, out, error);
}

}  // namespace tb
