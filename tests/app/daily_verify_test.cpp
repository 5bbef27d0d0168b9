// The daily challenge's record and verifier, through the real program: a run played headless (started
// straight into the challenge, or reached from the main menu) writes a record that `topbins verify` plays
// again to the same score; a record changed in any way that matters, or over a limit, is refused with its
// reason and exit 1.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

struct DailyVerify : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("topbins-daily-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    Outcome Exec(const std::string& args) {
        std::string cmd =
            std::string(TOPBINS_BINARY) + " " + args + " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
        int rc = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = Slurp(dir / "out");
        r.err = Slurp(dir / "err");
        return r;
    }
    // Ten kicks at the goal's upper half, left and right in turn, after a tap on START at `startAt` s.
    std::string KickScript(double startAt, const std::string& before = "") {
        std::string s = before + "{\"t\":" + std::to_string(startAt) + ",\"click\":\"DailyStartButton\"}\n";
        const double xs[] = {-2.5, 2.5, -1.5, 1.5, 0, -2.8, 2.8, -2, 2, -1};
        double t = startAt + 1.5;
        for (double x : xs) {
            s += "{\"t\":" + std::to_string(t) + ",\"kick\":{\"aim\":[" + std::to_string(x) + ",1.2,0],\"up\":300}}\n";
            t += 7;
        }
        return s;
    }
};

TEST_F(DailyVerify, APlayedRunVerifiesAndEveryChangeOrExcessIsRefused) {
    // Played straight into the challenge, with a trace to find the first goal in.
    Write("run.jsonl", KickScript(0.5));
    const std::string dd = " --data-dir " + (dir / "data").string();
    Outcome play = Exec("--headless --scene Daily --date 2027-01-02 --script " + (dir / "run.jsonl").string() +
                        " --until 80 --trace " + (dir / "trace.jsonl").string() + " --run-record " +
                        (dir / "run.json").string() + dd);
    ASSERT_EQ(play.status, 0) << play.err;
    const std::string text = Slurp(dir / "run.json");
    const json rec = json::parse(text);
    const long long score = rec["score"].get<long long>();
    ASSERT_GT(score, 0) << "the scripted run should score at least one goal";
    EXPECT_EQ(rec["date"], "2027-01-02");
    EXPECT_EQ(rec["size"], json::array({540, 960}));
    // The first kick that went in: where its swipe ends is the event moved below.
    int firstGoal = 0;
    {
        std::istringstream lines(Slurp(dir / "trace.jsonl"));
        for (std::string l; std::getline(lines, l) && !firstGoal;) {
            const json j = json::parse(l);
            const std::string t = j.value("text", "");
            if (t.rfind("Daily: kick ", 0) == 0 && t.find(" goal") != std::string::npos &&
                t.find("no goal") == std::string::npos)
                firstGoal = std::stoi(t.substr(12));
        }
    }
    ASSERT_GT(firstGoal, 0);

    Outcome ok = Exec("verify " + (dir / "run.json").string());
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_EQ(ok.out, "score " + std::to_string(score) + "\n");

    // The same run reached from the main menu (its own frames and random numbers before the challenge).
    Write("menu.jsonl", KickScript(3.0, "{\"t\":0.5,\"click\":\"DailyButton\"}\n"));
    Outcome menu =
        Exec("--headless --scene MainMenu --pref PolicyAccepted=1 --date 2027-01-02 --script " +
             (dir / "menu.jsonl").string() + " --until 85 --run-record " + (dir / "menu.json").string() + dd + "2");
    ASSERT_EQ(menu.status, 0) << menu.err;
    const json menuRec = json::parse(Slurp(dir / "menu.json"));
    Outcome menuOk = Exec("verify " + (dir / "menu.json").string());
    EXPECT_EQ(menuOk.status, 0) << menuOk.out;
    EXPECT_EQ(menuOk.out, "score " + std::to_string(menuRec["score"].get<long long>()) + "\n");

    // Presses past the screen's edge (a finger dragged off the window) are kept on its edge: still a record.
    std::string off = KickScript(0.5);
    for (size_t at = off.find("\"up\":300"); at != std::string::npos; at = off.find("\"up\":300", at))
        off.replace(at, 8, "\"up\":900");
    Write("off.jsonl", off);
    Outcome offPlay = Exec("--headless --scene Daily --date 2027-01-02 --script " + (dir / "off.jsonl").string() +
                           " --until 80 --run-record " + (dir / "off.json").string() + dd + "3");
    ASSERT_EQ(offPlay.status, 0) << offPlay.err;
    const json offRec = json::parse(Slurp(dir / "off.json"));
    int atEdge = 0;
    for (const auto& e : offRec["events"]) {
        EXPECT_GE(e[3].get<double>(), 0) << e.dump();
        atEdge += e[3].get<double>() == 0;
    }
    EXPECT_GE(atEdge, 10);
    Outcome offOk = Exec("verify " + (dir / "off.json").string());
    EXPECT_EQ(offOk.status, 0) << offOk.out;

    auto changed = [&](auto change) {
        json r = rec;
        change(r);
        return r.dump();
    };
    std::string movedAim;
    {
        json r = rec;
        // The first release is the tap on START's; the release of kick k (where its swipe ends) the (k + 1)-th.
        int ups = 0;
        for (auto& e : r["events"])
            if (e[1] == "up" && ++ups == firstGoal + 1) e[2] = e[2].get<double>() < 270 ? 520.0 : 20.0;
        movedAim = r.dump();
    }
    std::string manyEvents = changed([](json& r) { r["events"] = json::array(); });
    {
        // 20,001 events in the fewest bytes, still under the size limit.
        std::string evs;
        for (int i = 0; i < 20001; ++i) evs += (i ? "," : "") + std::string("[1,\"up\",1,1]");
        const std::string key = "\"events\":[]";
        manyEvents.replace(manyEvents.find(key), key.size(), "\"events\":[" + evs + "]");
    }
    struct Case {
        std::string name, text, says;
    };
    const std::vector<Case> cases = {
        {"score raised by a goal", changed([](json& r) { r["score"] = r["score"].get<long long>() + 100; }),
         "refused: score " + std::to_string(score + 100) + " claimed, " + std::to_string(score) + " played"},
        {"the scoring kick's release moved", movedAim, " played"},
        {"another date", changed([](json& r) { r["date"] = "2027-01-04"; }), "refused: "},
        {"another seed", changed([](json& r) { r["seed"] = r["seed"].get<uint64_t>() + 1; }), "refused: seed "},
        {"malformed", text.substr(0, text.size() / 2), "refused: malformed record"},
        {"not a record", "[1, 2, 3]", "refused: malformed record: not a JSON object"},
        {"unknown kind", changed([](json& r) { r["kind"] = "topbins-duel"; }), "refused: unknown record kind"},
        {"other simulation", changed([](json& r) { r["sim"] = "topbins-sim-0"; }),
         "refused: simulation \"topbins-sim-0\", this build plays"},
        {"invalid date", changed([](json& r) { r["date"] = "2027-02-29"; }), "refused: invalid date"},
        {"over the frame limit", changed([](json& r) { r["steps"]["frames"] = 36001; }),
         "refused: 36001 frames, more than 36000"},
        {"over the event limit", manyEvents, "refused: 20001 events, more than 20000"},
        {"over the size limit", text + std::string(300 * 1024, ' '), "refused: record of "},
        {"screen too small", changed([](json& r) {
             r["size"] = {200, 960};
         }),
         "refused: size must be"},
        {"a point off the screen", changed([](json& r) { r["events"][3][3] = 961; }), "outside the 540x960 screen"},
        {"events out of order", changed([](json& r) { r["events"][2][0] = 1; }), "out of order"},
        {"an event after the run", changed([](json& r) {
             r["events"].push_back({r["steps"]["frames"].get<long>() + 1, "up", 1, 1});
         }),
         "outside the run's"},
        {"another step", changed([](json& r) { r["steps"]["dt"] = 0.02; }), "the challenge steps 1/60 s"},
        {"the run cut short", changed([](json& r) { r["steps"]["frames"] = r["steps"]["frames"].get<long>() - 1; }),
         "refused: the run does not end within"},
    };
    for (const Case& c : cases) {
        Write("bad.json", c.text);
        Outcome r = Exec("verify " + (dir / "bad.json").string());
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.out.rfind("refused: ", 0), 0u) << c.name << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.name << ": one line, got " << r.out;
    }
}

}  // namespace
