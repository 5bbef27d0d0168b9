// Every timed call by name in the game's code names a method that its component registers: the sources are
// read for Invoke("X", InvokeRepeating("X", CancelInvoke("X" and IsInvoking("X", and each X is looked up on
// the live component of the running game (a misspelt name would only warn at run time, when it is due).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner/GameHost.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/shot/Kick.h"
#include "platform/store/Store.h"
#include "shell/PopUpManager.h"

namespace tb {
namespace {

struct NamedCall {
    std::string file;
    int line = 0;
    std::string component;  // the class whose method is called
    std::string name;
};

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The calls by name in one source file. A call without a receiver is on the file's own component (one
// component a file pair, named after it); a receiver's class is read from its declaration in the file.
std::vector<NamedCall> CallsIn(const std::filesystem::path& path, const std::string& rel,
                               std::vector<std::string>& problems) {
    static const std::regex call(
        R"re((?:(\w+)\s*(?:->|\.)\s*)?\b(Invoke|InvokeRepeating|CancelInvoke|IsInvoking)\(\s*"([^"]*)")re");
    const std::string text = Read(path);
    std::vector<NamedCall> out;
    std::istringstream lines(text);
    std::string l;
    int n = 0;
    while (std::getline(lines, l)) {
        ++n;
        std::string code = l.substr(0, l.find("//"));
        for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it) {
            NamedCall c{rel, n, path.stem().string(), (*it)[3]};
            const std::string receiver = (*it)[1];
            if (!receiver.empty() && receiver != "this") {
                std::smatch m;
                const std::regex decl("(?:auto\\s*\\*\\s*" + receiver + "\\s*=[^;]*<(\\w+)>)|(?:(\\w+)\\s*\\*\\s*" +
                                      receiver + "\\s*[=;,)])");
                if (std::regex_search(text, m, decl)) {
                    c.component = m[1].matched ? m[1].str() : m[2].str();
                } else {
                    problems.push_back(rel + ":" + std::to_string(n) + ": cannot tell the class of \"" + receiver +
                                       "\"");
                    continue;
                }
            }
            out.push_back(c);
        }
    }
    return out;
}

template <class T>
Component* Live(Engine& e) {
    return e.FindObjectOfType<T>();
}

// The components that take calls by name, and the scene in which the game has one alive.
struct Taker {
    const char* scene;
    std::function<Component*(Engine&)> find;
};
const std::map<std::string, Taker>& Takers() {
    static const std::map<std::string, Taker> t = {
        {"LevelManager", {"KickScene", Live<LevelManager>}},
        {"GameManager", {"KickScene", Live<GameManager>}},
        {"Kick", {"KickScene", Live<Kick>}},
        {"PopUpManager", {"Splash", Live<PopUpManager>}},
    };
    return t;
}

TEST(TimedCallNames, EveryNameInTheCodeIsRegisteredByItsComponent) {
    const std::filesystem::path src = std::filesystem::path(TOPBINS_ASSETS_DIR).parent_path() / "src";
    std::vector<std::string> problems;
    std::vector<NamedCall> calls;
    for (auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string rel = std::filesystem::relative(entry.path(), src).string();
        if (rel.rfind("publisher/", 0) == 0) continue;
        for (auto& c : CallsIn(entry.path(), rel, problems)) calls.push_back(c);
    }
    ASSERT_FALSE(calls.empty()) << "no timed call by name found under " << src;

    std::set<std::string> scenes;
    for (auto& c : calls) {
        auto it = Takers().find(c.component);
        if (it == Takers().end())
            problems.push_back(c.file + ":" + std::to_string(c.line) + ": \"" + c.name + "\" is called on " +
                               c.component + ", which this test cannot find in a running scene: add it to Takers()");
        else scenes.insert(it->second.scene);
    }
    for (const std::string& scene : scenes) {
        TraceWriter writer;
        GameHost host;
        GameOptions o;
        o.scene = scene;
        o.inMemoryStore = true;
        std::string error;
        ASSERT_TRUE(host.Start(o, error)) << error;
        host.Frame(1.f / 60);
        for (auto& c : calls) {
            auto it = Takers().find(c.component);
            if (it == Takers().end() || it->second.scene != scene) continue;
            Component* live = it->second.find(host.engine);
            if (!live)
                problems.push_back(c.file + ":" + std::to_string(c.line) + ": no " + c.component + " in " + scene);
            else if (!live->HasMethod(c.name))
                problems.push_back(c.file + ":" + std::to_string(c.line) + ": " + c.component +
                                   " registers no method named \"" + c.name + "\"");
        }
        PlayerPrefs::Store().OpenInMemory();
    }
    std::string all;
    for (auto& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << all;
}

}  // namespace
}  // namespace tb
