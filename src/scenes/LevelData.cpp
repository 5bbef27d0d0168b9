/*
 * Finds the assets folder, holds the level list shared by the whole program, and turns level JSON
 * into LevelData records. LoadLevels reads a file into memory and passes its text to ParseLevels,
 * which checks each field before using it and stops at the first fault. A failure returns false
 * with a one-line message that names the file and, where it is known, the line. The match scene
 * fills the list from GameLevels on first use, when it finds it empty.
 */
#include "scenes/LevelData.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/DataDir.h"
#include "platform/core/JsonInput.h"
#include "platform/core/Trace.h"

#ifndef TOPBINS_ASSETS_DIR
// A relative fallback, so it resolves against the working directory of the running program.
#define TOPBINS_ASSETS_DIR "assets"
#endif

namespace tb {

std::string AssetsDir() {
    // A variable that is set but empty counts as unset, and the search goes on to the installed
    // copy.
    if (const char* env = std::getenv("TOPBINS_ASSETS"); env && *env) return env;
    // An installed game reads its own copy; the build-time path is for runs from the build folder.
    if (!InstalledDataDir().empty()) return InstalledDataDir();
    return TOPBINS_ASSETS_DIR;
}

// Returns a reference to one static vector, so whatever a caller stores is seen by every later
// caller. It starts empty.
std::vector<LevelData>& GameLevels() {
    static std::vector<LevelData> levels;
    return levels;
}

namespace {
// Bounds of level content: positions within 1000 m of the goal, at most an hour on the clock, and no
// more chances or goals than a player could ever play.
constexpr double kMaxMetres = 1000;
// The messages in ParseLevels spell these limits out as literals, so a changed bound needs its
// message changed too.
constexpr double kMaxSeconds = 3600;
constexpr int kMaxCount = 1000;
constexpr double kMaxSpeed = 100;  // metres a second

// Stores the second number, z, in out.y. The output is written only after both numbers pass, so a
// failed read leaves it as it was.
bool ReadXZ(const Json& j, Vector2& out) {
    if (!j.is_array() || j.size() != 2 || !IsNumberIn(j[0], -kMaxMetres, kMaxMetres) ||
        !IsNumberIn(j[1], -kMaxMetres, kMaxMetres))
        return false;
    out = Vector2(j[0].get<float>(), j[1].get<float>());
    return true;
}
}  // namespace

bool ParseLevels(const std::string& text, const std::string& fileName, std::vector<LevelData>& out,
                 std::string& error) {
    Json root;
    JsonInput reader;
    auto at = [&](int line) { return fileName + (line > 0 ? " line " + std::to_string(line) : ""); };
    if (!reader.Parse(text, root)) {
        error = OneLine(at(reader.errorLine) + ": " + reader.error);
        return false;
    }
    if (!root.is_object() || !root.contains("levels") || !root["levels"].is_array() || root["levels"].empty()) {
        error = OneLine(at(reader.LineOf("levels")) + ": expected an object with a non-empty array \"levels\"");
        return false;
    }
    // Levels are gathered here so that a fault halfway through leaves the caller's list untouched.
    std::vector<LevelData> levels;
    int index = 0;
    for (const Json& l : root["levels"]) {
        ++index;
        // Paths count from 0 but messages from 1: the first entry is looked up as levels[0] and
        // reported as level 1.
        const std::string path = "levels[" + std::to_string(index - 1) + "]";
        // The line of the field at fault where the text has it, else of the list of levels.
        const char* field = nullptr;
        // Always returns false, so a check can report and leave in one statement. It reads the
        // field set last, which is why each field is named before it is tested.
        auto fail = [&](const std::string& why) {
            int line = field ? reader.LineOf(path + "." + field) : 0;
            if (line == 0) line = reader.LineOf("levels");
            error = OneLine(at(line) + ": level " + std::to_string(index) + ": " + why);
            return false;
        };
        if (!l.is_object()) return fail("expected an object");
        LevelData d;
        // The number comes from the position in the array, matching the match scene, which looks
        // up level n at index n - 1.
        d.level = index;
        auto intField = [&](const char* name, int& v) {
            field = name;
            if (!l.contains(name) || !IsIntegerIn(l[name], 1, kMaxCount)) return false;
            v = l[name].get<int>();
            return true;
        };
        if (!intField("chances", d.chances)) return fail("\"chances\" must be an integer from 1 to 1000");
        if (!intField("target", d.target)) return fail("\"target\" must be an integer from 1 to 1000");
        field = "time";
        if (!l.contains("time") || !IsNumberIn(l["time"], 0, kMaxSeconds))
            return fail("\"time\" must be a number of seconds from 0 to 3600, 0 for no limit");
        d.time = l["time"].get<float>();
        if (l.contains("wall")) {
            field = "wall";
            if (!l["wall"].is_boolean()) return fail("\"wall\" must be true or false");
            d.wall = l["wall"].get<bool>();
        }
        field = "spots";
        if (!l.contains("spots") || !l["spots"].is_array()) return fail("\"spots\" must be an array of [x, z]");
        int s = 0;
        for (const Json& spot : l["spots"]) {
            Vector2 p;
            if (!ReadXZ(spot, p)) return fail("spot " + std::to_string(s + 1) + ": expected [x, z] within 1000 metres");
            // p.y holds z here; a spot exactly on z = 0 is refused as well.
            if (p.y >= 0) return fail("spot " + std::to_string(s + 1) + ": z must be in front of the goal (negative)");
            d.spots.push_back(p);
            ++s;
        }
        // Spare spots are allowed, but a target of 3 with 2 spots fails. As the target is at least
        // 1, an accepted level has at least one spot, which the match scene relies on when it
        // takes the first.
        if (static_cast<int>(d.spots.size()) < d.target)
            return fail("needs a spot for each of its " + std::to_string(d.target) + " goals, has " +
                        std::to_string(d.spots.size()));
        if (l.contains("hurdles")) {
            field = "hurdles";
            if (!l["hurdles"].is_array()) return fail("\"hurdles\" must be an array with one list per goal");
            int g = 0;
            for (const Json& set : l["hurdles"]) {
                ++g;
                if (!set.is_array()) return fail("hurdles of goal " + std::to_string(g) + ": expected an array");
                std::vector<HurdleData> hs;
                int h = 0;
                for (const Json& hj : set) {
                    ++h;
                    std::string hw = "hurdle " + std::to_string(h) + " of goal " + std::to_string(g);
                    if (!hj.is_object() || !hj.contains("type") || !hj["type"].is_string())
                        return fail(hw + ": needs a \"type\"");
                    HurdleData hd;
                    std::string type = hj["type"].get<std::string>();
                    if (type == "cone") hd.type = HurdleData::Type::Cone;
                    else if (type == "mannequin") hd.type = HurdleData::Type::Mannequin;
                    else return fail(hw + ": unknown type " + QuoteInput(type) + " (cone or mannequin)");
                    if (!hj.contains("pos") || !ReadXZ(hj["pos"], hd.pos))
                        return fail(hw + ": \"pos\" must be [x, z] within 1000 metres");
                    if (hj.contains("move")) {
                        const Json& m = hj["move"];
                        // The lower bound of 1e-6 keeps zero and negative speeds out.
                        if (!m.is_object() || !m.contains("to") || !ReadXZ(m["to"], hd.to) || !m.contains("speed") ||
                            !IsNumberIn(m["speed"], 1e-6, kMaxSpeed))
                            return fail(hw +
                                        ": \"move\" needs \"to\" as [x, z] and a \"speed\" above 0 and at most 100");
                        hd.moves = true;
                        hd.speed = m["speed"].get<float>();
                    }
                    hs.push_back(hd);
                }
                // A list belongs to a goal by its position, so an empty one is kept too, or later
                // lists would shift to the wrong goal.
                d.hurdles.push_back(std::move(hs));
            }
        }
        // Every goal has a hurdle set, empty when the data gives none.
        d.hurdles.resize(std::max(d.hurdles.size(), d.spots.size()));
        levels.push_back(std::move(d));
    }
    // Reached only when every level has passed; it replaces whatever the caller's list held.
    out = std::move(levels);
    return true;
}

bool LoadLevels(const std::string& path, std::vector<LevelData>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = OneLine(path + ": cannot be read");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseLevels(ss.str(), path, out, error);
}

}  // namespace tb
