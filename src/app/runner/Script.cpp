#include "app/runner/Script.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/core/Trace.h"

namespace tb {

namespace {

bool ReadPoint(const Json& j, Vector2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = Vector2(j[0].get<float>(), j[1].get<float>());
    return true;
}

}  // namespace

bool ParseScript(const std::string& text, const std::string& fileName, std::vector<ScriptAction>& out, std::string& error) {
    std::istringstream in(text);
    std::string lineText;
    int line = 0;
    auto fail = [&](const std::string& why) {
        error = "script " + fileName + " line " + std::to_string(line) + ": " + why;
        return false;
    };
    static const char* kActions[] = {"pointer", "swipe", "kick", "click", "key", "screen", "quit", "replay", "slider"};
    while (std::getline(in, lineText)) {
        ++line;
        if (std::all_of(lineText.begin(), lineText.end(), [](unsigned char c) { return std::isspace(c); })) continue;
        Json j;
        try {
            j = Json::parse(lineText);
        } catch (const Json::parse_error& e) {
            return fail(std::string("not valid JSON (") + e.what() + ")");
        }
        if (!j.is_object()) return fail("expected a JSON object");
        if (!j.contains("t") || !j["t"].is_number()) return fail("missing number \"t\"");
        ScriptAction a{};
        a.t = j["t"].get<double>();
        if (a.t < 0) return fail("\"t\" must not be negative");
        a.line = line;
        std::string action;
        for (auto& [key, value] : j.items()) {
            if (key == "t" || key == "x" || key == "y") continue;
            if (std::find_if(std::begin(kActions), std::end(kActions), [&](const char* k) { return key == k; }) ==
                std::end(kActions))
                return fail("unknown action \"" + key + "\"");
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
            else return fail("unknown pointer action \"" + s + "\"");
            if (!j.contains("x") || !j.contains("y") || !j["x"].is_number() || !j["y"].is_number())
                return fail("pointer needs numbers \"x\" and \"y\"");
            a.a = Vector2(j["x"].get<float>(), j["y"].get<float>());
        } else if (action == "swipe") {
            a.kind = ScriptAction::Kind::Swipe;
            if (!v.is_object() || !v.contains("from") || !v.contains("to") || !ReadPoint(v["from"], a.a) || !ReadPoint(v["to"], a.b))
                return fail("swipe needs \"from\" and \"to\" as [x, y]");
            if (v.contains("frames")) {
                if (!v["frames"].is_number_integer() || v["frames"].get<int>() < 1) return fail("swipe \"frames\" must be a positive integer");
                a.frames = v["frames"].get<int>();
            }
        } else if (action == "kick") {
            a.kind = ScriptAction::Kind::Kick;
            if (!v.is_object() || !v.contains("aim") || !v["aim"].is_array() || v["aim"].size() != 3 ||
                !std::all_of(v["aim"].begin(), v["aim"].end(), [](const Json& n) { return n.is_number(); }))
                return fail("kick needs \"aim\" as [x, y, z]");
            a.aim = Vector3(v["aim"][0].get<float>(), v["aim"][1].get<float>(), v["aim"][2].get<float>());
            if (!v.contains("up") || !v["up"].is_number()) return fail("kick needs a number \"up\"");
            a.up = v["up"].get<float>();
        } else if (action == "click") {
            a.kind = ScriptAction::Kind::Click;
            if (!v.is_string() || v.get<std::string>().empty()) return fail("\"click\" must name a button");
            a.name = v.get<std::string>();
        } else if (action == "key") {
            a.kind = ScriptAction::Kind::Key;
            if (!v.is_string()) return fail("\"key\" must be a key name");
            a.name = v.get<std::string>();
            if (a.name != "Escape" && a.name != "Back") return fail("unknown key \"" + a.name + "\" (known: Escape, Back)");
        } else if (action == "screen") {
            a.kind = ScriptAction::Kind::Screen;
            if (!ReadPoint(v, a.a) || a.a.x < 1 || a.a.y < 1) return fail("\"screen\" must be [width, height] in pixels");
        } else if (action == "slider") {
            a.kind = ScriptAction::Kind::Slider;
            if (!v.is_object() || !v.contains("name") || !v["name"].is_string() || !v.contains("value") || !v["value"].is_number())
                return fail("slider needs a \"name\" and a number \"value\"");
            a.name = v["name"].get<std::string>();
            a.value = v["value"].get<float>();
        } else if (action == "replay") {
            a.kind = ScriptAction::Kind::Replay;  // the replay of the last shot
        } else {
            a.kind = ScriptAction::Kind::Quit;
        }
        out.push_back(a);
    }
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
    return ParseScript(ss.str(), path, out, error);
}

}  // namespace tb
