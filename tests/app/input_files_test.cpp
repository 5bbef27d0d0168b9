// The game's input files (headless scripts, the settings file, the level data): every wrong type, range
// or nesting is one line naming the file, the line and the key, with what was read escaped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/runner/Script.h"
#include "platform/core/Settings.h"
#include "monetization/Config.h"
#include "platform/ads/MobileAds.h"
#include "platform/ads/RavoAds.h"
#include "scenes/LevelData.h"

using namespace tb;
namespace fs = std::filesystem;

namespace {
// The text is the whole input and the error the whole message: the tests compare it for equality,
// so a reworded refusal in a reader has to be changed here too. Both are std::string because some
// texts are built at run time and the settings errors contain a temporary path.
struct Case {
    std::string text, error;
};

// Deep("x", 2) gives x[[]]. The caller closes the object that the prefix opened, so the text is
// well-formed JSON and only the depth limit can refuse it. At 200000 levels, a reader that
// recursed once a level without a limit could run out of stack.
std::string Deep(const std::string& prefix, int depth) {
    return prefix + std::string(depth, '[') + std::string(depth, ']');
}

std::string LevelsWith(const std::string& firstLevelFields) {
    return "{\n \"levels\": [\n  {\n   " + firstLevelFields + "\n  }\n ]\n}\n";
}
// There is no comma at the end, so a case that adds hurdles has to begin with one.
const std::string kGoodLevel = R"("chances": 3, "target": 1, "time": 0, "spots": [[0, -18]])";
}  // namespace

TEST(InputFiles, ScriptErrorsAreOneLineNamingLineAndKey) {
    const std::vector<Case> cases = {
        {R"({"t":1e999,"quit":true})", R"(script s.jsonl line 1: "t" is out of range ("1e999"))"},
        {"{\"t\":0,\"quit\":true}\n{\"t\":-1e999,\"quit\":true}",
         R"(script s.jsonl line 2: "t" is out of range ("-1e999"))"},
        {R"({"t":1e12,"quit":true})", R"(script s.jsonl line 1: "t" must be between 0 and 3600 seconds)"},
        {R"({"t":-0.5,"quit":true})", R"(script s.jsonl line 1: "t" must be between 0 and 3600 seconds)"},
        {R"({"t":1,"swipe":{"from":[270,200],"to":[290,420],"frames":1000000000}})",
         R"(script s.jsonl line 1: swipe "frames" must be an integer from 1 to 600)"},
        {R"({"t":1,"swipe":{"from":[270,200],"to":[290,420],"frames":3.5}})",
         R"(script s.jsonl line 1: swipe "frames" must be an integer from 1 to 600)"},
        {R"({"t":1,"swipe":{"from":[1e30,200],"to":[290,420]}})",
         R"(script s.jsonl line 1: swipe needs "from" and "to" as [x, y] within 100000 pixels)"},
        {R"({"t":1,"screen":[1e20,960]})",
         R"(script s.jsonl line 1: "screen" must be [width, height] in pixels, from 1 to 16384)"},
        {R"({"t":1,"screen":[540,"960"]})",
         R"(script s.jsonl line 1: "screen" must be [width, height] in pixels, from 1 to 16384)"},
        {R"({"t":1,"pointer":"down","x":3e38,"y":0})",
         R"(script s.jsonl line 1: pointer needs numbers "x" and "y" within 100000 pixels)"},
        {R"({"t":1,"kick":{"aim":[0,1e300,0],"up":200}})",
         R"(script s.jsonl line 1: kick needs "aim" as [x, y, z] within 1000 metres)"},
        {R"({"t":1,"da\nnce":true})", R"(script s.jsonl line 1: unknown action "da\nnce")"},
        {R"({"t":1,"pointer":"sideways\u0000","x":1,"y":1})",
         R"(script s.jsonl line 1: unknown pointer action "sideways\x00")"},
        {R"({"t":1,"key":"Esc\r\nape"})", R"(script s.jsonl line 1: unknown key "Esc\x0d\nape" (known: Escape, Back, Left, Right))"},
        {Deep(R"({"t":1,"quit":)", 200000) + "}", R"(script s.jsonl line 1: nested deeper than 64 levels at "quit")"},
    };
    for (auto& c : cases) {
        std::vector<ScriptAction> out;
        std::string error;
        // Only the start of the text is printed on a failure, since the nested case is some 400000
        // characters long.
        EXPECT_FALSE(ParseScript(c.text, "s.jsonl", out, error)) << c.text.substr(0, 80);
        EXPECT_EQ(error, c.error) << c.text.substr(0, 80);
    }
    std::vector<ScriptAction> out;
    std::string error;
    // Both ends are included: "t" at 3600 and "frames" at 600 are the largest values taken. It is
    // an ASSERT because out[0] is read next and must exist.
    ASSERT_TRUE(ParseScript(R"({"t":3600,"swipe":{"from":[0,0],"to":[0,300],"frames":600}})", "s.jsonl", out, error))
        << error;
    EXPECT_EQ(out[0].frames, 600);
}

// What a broken file quotes of itself stays short, and a secret of it is never quoted: its value may be the
// very text the parser stopped at.
TEST(InputFiles, ErrorsQuoteLittleAndNoSecret) {
    // The process id in the name keeps test processes running at the same time from writing each
    // other's file.
    fs::path file = fs::temp_directory_path() / ("topbins-quoted-" + std::to_string(::getpid()) + ".json");
    const std::string p = file.string();
    // An empty hidden text means the case checks only that the message is short.
    struct Quoted {
        std::string text, hidden;
    };
    // Each text breaks inside or right at a value, by a raw line break or control byte in a string
    // or by bare letters where a value belongs, so the parser's complaint is about the very text
    // that must not be shown. For the 300 letter token only the first eight characters are looked
    // for, so a shortened quote of it would be caught as well.
    const std::vector<Quoted> cases = {
        {"{\"geolocation_key\": \"SECRET-4f9a\n}", "SECRET-4f9a"},
        {"{\"useAdmob\": \"Yes\",\n \"geolocation_key\": \"abc123def456\u0001\"}", "abc123def456"},
        {"{\"apiToken\": \"tok-" + std::string(300, 'z') + "\n}", "tok-zzzz"},
        {"{\"publisher_url\": " + std::string(30000, 'x') + "}", ""},
        {"{\"publisher_url\": \"" + std::string(30000, 'y') + "\n\"}", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before Load reads it.
        std::ofstream(file, std::ios::binary) << c.text;
        std::string error;
        EXPECT_FALSE(Settings::Load(p, true, error));
        EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
        EXPECT_LT(error.size(), 300u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // The check for an empty text is needed: find("") returns 0, not npos, and would fail the
        // case.
        if (!c.hidden.empty()) { EXPECT_EQ(error.find(c.hidden), std::string::npos) << error; }
    }
    // Settings are shared by the whole process, so the tests after this one start from an empty
    // object.
    Settings::Set(Json::object());
    fs::remove(file);
}

TEST(InputFiles, SettingsErrorsAreOneLineNamingLineAndKey) {
    fs::path file = fs::temp_directory_path() / ("topbins-settings-" + std::to_string(::getpid()) + ".json");
    const std::string p = file.string();
    const std::vector<Case> cases = {
        {"{\n  \"useAdmob\": \"Yes\",\n  \"first_network\": {\n    \"fail_to_show\": 0\n  }\n}",
         "settings file " + p + R"( line 4: "first_network.fail_to_show" must be true or false)"},
        {"{\n  \"second_network\": {\"seed\": -1}\n}",
         "settings file " + p + R"( line 2: "second_network.seed" must be an integer from 0 to 4294967295)"},
        {"{\n  \"first_network\": {\"seed\": 1e20}\n}",
         "settings file " + p + R"( line 2: "first_network.seed" must be an integer from 0 to 4294967295)"},
        {"{\n  \"first_network\": {\"fill_rate\": 2}\n}",
         "settings file " + p + R"( line 2: "first_network.fill_rate" must be a number from 0 to 1)"},
        {"{\n  \"first_network\": {\n \"load_latency\": \"1\"}\n}",
         "settings file " + p + R"( line 3: "first_network.load_latency" must be a number from 0 to 3600)"},
        {"{\"second_network\": 3}", "settings file " + p + R"( line 1: "second_network" must be an object)"},
        {"{\n\n\"init\": 1e999}", "settings file " + p + R"( line 3: "init" is out of range ("1e999"))"},
        {"{\"publisher_url\": 8080}", "settings file " + p + R"( line 1: "publisher_url" must be a text)"},
        {"{\"testMode\": \"yes\"}", "settings file " + p + R"( line 1: "testMode" must be true or false)"},
        {"{\"useAdmob\": {}}", "settings file " + p + R"( line 1: "useAdmob" must be a name or a row number)"},
        {"{\"NotificationHeading\": [\"Hi\", 3]}",
         "settings file " + p + R"( line 1: "NotificationHeading" must be an array of texts)"},
        {Deep("{\n\"deep\\nkey\": ", 200000) + "}",
         "settings file " + p + R"( line 2: nested deeper than 64 levels at "deep\nkey")"},
        {"[1, 2]", "settings file " + p + " line 1: expected a JSON object"},
    };
    for (auto& c : cases) {
        std::ofstream(file, std::ios::binary) << c.text;
        std::string error;
        EXPECT_FALSE(Settings::Load(p, true, error)) << c.text.substr(0, 80);
        EXPECT_EQ(error, c.error) << c.text.substr(0, 80);
    }
    // What the game itself writes loads, and an unknown key is left alone.
    std::ofstream(file, std::ios::binary)
        << R"({"first_network": {"fail_to_show": true, "seed": 4294967295}, "later_key": {"x": 1}})";
    std::string error;
    // 4294967295 is the largest 32-bit unsigned value, so this also shows that the upper end of
    // the seed range is included.
    EXPECT_TRUE(Settings::Load(p, true, error)) << error;
    Settings::Set(Json::object());
    fs::remove(file);
    // Values set without the file (as tests do) never throw either: a wrong one keeps the defaults.
    EXPECT_EQ(gads::Behaviour::FromJson(Json{{"fail_to_show", 0}, {"fill_rate", 0.5}}).fillRate, 1.0);
    // One wrong value is enough to drop the others beside it: above, fill_rate 0.5 is in range,
    // yet the result is 1.0 because fail_to_show is wrong.
    EXPECT_EQ(ravo::Behaviour::FromJson(Json{{"seed", -1}}).seed, 2u);
    EXPECT_EQ(gads::Behaviour::FromJson(Json{{"seed", 7}}).seed, 7u);
    // A row number beyond an int is no row (it once wrapped round to row 0, "Yes").
    const char* rows[] = {"Yes", "No"};
    // 4294967296 is 2 to the power 32, whose low 32 bits are all zero, hence the row 0 it would be
    // cut down to.
    Settings::Set(Json{{"useAdmob", 4294967296LL}, {"useRavo", 1}});
    // The last argument is the row to fall back on. It differs from the wrong answer in each
    // check: here a wrapped value would give 0 and the fallback gives 1, while below the fallback
    // is 0 and the stored row gives 1.
    EXPECT_EQ(monetization::Choice("useAdmob", rows, 2, 1), 1);
    EXPECT_EQ(monetization::Choice("useRavo", rows, 2, 0), 1);
    Settings::Set(Json::object());
}

TEST(InputFiles, LevelDataErrorsAreOneLineNamingLineAndKey) {
    // Messages count in two ways. A number too large for a double is named by its JSON path, which
    // counts from 0 ("levels[0].time"), while the checks of the level's contents count from 1
    // ("level 1", "spot 1", "hurdle 1 of goal 1"). 3000000000 is a valid integer but beyond a
    // signed 32-bit int, so it must be refused and not wrapped.
    const std::vector<Case> cases = {
        {LevelsWith(R"("chances": 3, "target": 1, "time": 1e999, "spots": [[0, -18]])"),
         R"(levels.json line 4: "levels[0].time" is out of range ("1e999"))"},
        {LevelsWith(R"("chances": 3, "target": 1,
   "time": 1e12, "spots": [[0, -18]])"),
         R"(levels.json line 5: level 1: "time" must be a number of seconds from 0 to 3600, 0 for no limit)"},
        {LevelsWith(R"("chances": "3", "target": 1, "time": 0, "spots": [[0, -18]])"),
         R"(levels.json line 4: level 1: "chances" must be an integer from 1 to 1000)"},
        {LevelsWith(R"("chances": 3000000000, "target": 1, "time": 0, "spots": [[0, -18]])"),
         R"(levels.json line 4: level 1: "chances" must be an integer from 1 to 1000)"},
        {LevelsWith(R"("chances": 3, "time": 0, "spots": [[0, -18]])"),
         R"(levels.json line 2: level 1: "target" must be an integer from 1 to 1000)"},
        {LevelsWith(R"("chances": 3, "target": 1, "time": 0, "spots": [[1e10, -18]])"),
         R"(levels.json line 4: level 1: spot 1: expected [x, z] within 1000 metres)"},
        {LevelsWith(kGoodLevel + R"(, "hurdles": [[{"type": "co\nne", "pos": [0, -9]}]])"),
         R"(levels.json line 4: level 1: hurdle 1 of goal 1: unknown type "co\nne" (cone or mannequin))"},
        {LevelsWith(kGoodLevel +
                    R"(, "hurdles": [[{"type": "cone", "pos": [0, -9], "move": {"to": [1, -9], "speed": 1e9}}]])"),
         R"(levels.json line 4: level 1: hurdle 1 of goal 1: "move" needs "to" as [x, z] and a "speed" above 0 and at most 100)"},
        {Deep(R"({"levels": )", 200000) + "}", R"(levels.json line 1: nested deeper than 64 levels at "levels")"},
    };
    for (auto& c : cases) {
        std::vector<LevelData> out;
        std::string error;
        EXPECT_FALSE(ParseLevels(c.text, "levels.json", out, error)) << c.text.substr(0, 120);
        EXPECT_EQ(error, c.error) << c.text.substr(0, 120);
    }
    std::vector<LevelData> out;
    std::string error;
    // The upper end of "time" is included, as 3600 must load. ASSERT stops the test before out[0]
    // is read from an empty list.
    ASSERT_TRUE(ParseLevels(LevelsWith(R"("chances": 3, "target": 1, "time": 3600, "spots": [[0, -18]])"),
                            "levels.json", out, error))
        << error;
    EXPECT_EQ(out[0].time, 3600.f);
}
