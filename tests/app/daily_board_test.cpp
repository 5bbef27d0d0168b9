// The daily challenge's client of the board, in-process against a small HTTP stub: a run that ends while the
// service is away is kept in the store with the player's best; the name is chosen once; the next start sends
// the kept run without a player, keeps the player the service made (never traced in the clear) and shows
// the board with the rank; a later run goes with the player, and a refused one is dropped with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/HostHarness.h"
#include "match/daily/DailyRun.h"
#include "monetization/MonetizationHarness.h"
#include "platform/core/JsonInput.h"
#include "platform/render/Ui.h"
#include "platform/render/UiInput.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace fs = std::filesystem;

namespace tb::test {
namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct DailyHost : HostRun {
    bool started = false;
    DailyHost(const fs::path& dataDir, const std::string& publisher) {
        std::ofstream(dataDir / "settings.json") << Json{{"publisher_url", publisher}}.dump();
        GameOptions o;
        o.scene = "Daily";
        o.dataDir = dataDir.string();
        o.dailyDate = "2027-01-02";
        std::string error;
        started = host.Start(o, error);
        EXPECT_TRUE(started) << error;
    }
    ~DailyHost() { Settings::Set(Json::object()); }
    // Plays a record's pointer events step by step, as the verifier does, on this (unsealed) game.
    void Play(const DailyRecord& r) {
        size_t next = 0;
        for (long f = 1; f <= r.frames; ++f) {
            while (next < r.events.size() && r.events[next].frame == f) {
                const DailyPointer& e = r.events[next++];
                if (e.kind == DailyPointer::Kind::Down) UiInput::PointerDown(e.pos);
                else if (e.kind == DailyPointer::Kind::Move) UiInput::PointerMove(e.pos);
                else UiInput::PointerUp(e.pos);
            }
            Step();
        }
    }
    template <class F>
    bool Until(F&& pred, double wallSeconds = 5) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pred();
    }
    std::string TextOf(const std::string& name) {
        GameObject* go = host.engine.Find(name);
        Text* t = go ? go->GetComponent<Text>() : nullptr;
        return t ? t->text() : "";
    }
    bool Active(const std::string& name) { return host.engine.Find(name) != nullptr; }
    std::string AllTrace() const {
        std::string s;
        for (auto& l : trace) s += l + "\n";
        return s;
    }
};

TEST(DailyBoardClient, ARunIsKeptUntilTheServiceAnswersAndThePlayerAndNameAreKept) {
    const fs::path dir = fs::temp_directory_path() / ("topbins-dailyboard-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    // A real run, played by the program from a script.
    std::string script = "{\"t\":0.5,\"click\":\"DailyStartButton\"}\n";
    const double xs[] = {-2.5, 2.5, -1.5, 1.5, 0, -2.8, 2.8, -2, 2, -1};
    double t = 2.0;
    for (double x : xs) {
        script += "{\"t\":" + std::to_string(t) + ",\"kick\":{\"aim\":[" + std::to_string(x) + ",1.2,0],\"up\":300}}\n";
        t += 7;
    }
    std::ofstream(dir / "run.jsonl") << script;
    const std::string cmd = std::string(TOPBINS_BINARY) + " --headless --scene Daily --date 2027-01-02 --script " +
                            (dir / "run.jsonl").string() + " --until 80 --data-dir " + (dir / "play").string() +
                            " --run-record " + (dir / "run.json").string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    DailyRecord rec;
    std::string reason;
    ASSERT_TRUE(DailyRecord::Parse(Slurp(dir / "run.json"), rec, reason)) << reason;
    const std::string runsPath = "/v1/daily/2027-01-02/runs", boardPath = "/v1/daily/2027-01-02/board";
    std::string name;
    {
        // The service is away: the run is kept, with the best of the day; the name is asked for.
        DailyHost game(dir / "data", "http://127.0.0.1:" + std::to_string(FreePort()) + "/");
        ASSERT_TRUE(game.started);
        game.Play(rec);
        ASSERT_TRUE(DailyRun::share && DailyRun::share->finished());
        EXPECT_EQ(DailyRun::share->score(), rec.score);
        ASSERT_TRUE(game.Active("DailyNamePanel"));
        name = game.TextOf("DailyNameText");
        EXPECT_EQ(name.rfind("Player ", 0), 0u) << name;
        EXPECT_EQ(name.size(), 11u) << name;
        FindButton("NameOkButton")->Click();
        EXPECT_TRUE(game.Until([&] { return game.TextOf("DailyBoardStatus").rfind("OFFLINE", 0) == 0; }));
        Json pending = Json::parse(PlayerPrefs::GetString(StoreKeys::kDailyPending, "[]"));
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0]["score"], rec.score);
        EXPECT_EQ(Json::parse(PlayerPrefs::GetString(StoreKeys::kDailyBests, "{}"))["2027-01-02"], rec.score);
        EXPECT_EQ(PlayerPrefs::GetString(StoreKeys::kDailyPlayerName, ""), name);
    }
    const std::string id = "5eed5eed5eed5eed", secret = "0123456789abcdef0123456789abcdef";
    Stub stub;
    stub.Set(runsPath, {200,
                        Json{{"accepted", true},
                             {"score", rec.score},
                             {"rank", 3},
                             {"best", rec.score},
                             {"player", {{"id", id}, {"secret", secret}}}}
                            .dump(),
                        "application/json"});
    stub.Set(boardPath, {200,
                         Json{{"date", "2027-01-02"},
                              {"top",
                               {{{"rank", 1}, {"name", "Ann"}, {"score", 900}},
                                {{"rank", 2}, {"name", "Bo<b>"}, {"score", 600}},
                                {{"rank", 3}, {"name", name}, {"score", rec.score}}}},
                              {"around",
                               {{{"rank", 2}, {"name", "Bo"}, {"score", 600}, {"you", false}},
                                {{"rank", 3}, {"name", name}, {"score", rec.score}, {"you", true}}}}}
                             .dump(),
                         "application/json"});
    {
        // The service answers: the kept run goes first thing, without a player; the player made is kept.
        DailyHost game(dir / "data", stub.url());
        ASSERT_TRUE(game.started);
        ASSERT_TRUE(
            game.Until([] { return Json::parse(PlayerPrefs::GetString(StoreKeys::kDailyPending, "[]")).empty(); }));
        ASSERT_EQ(stub.seen().size(), 1u);
        EXPECT_EQ(stub.seen()[0], "POST " + runsPath);
        const Json sent = Json::parse(stub.bodies()[0]);
        EXPECT_EQ(sent["name"], name);
        EXPECT_FALSE(sent.contains("player"));
        EXPECT_EQ(sent["record"]["score"], rec.score);
        EXPECT_EQ(sent["record"]["events"].size(), rec.events.size());
        EXPECT_EQ(PlayerPrefs::GetString(StoreKeys::kDailyPlayerId, ""), id);
        EXPECT_EQ(PlayerPrefs::GetString(StoreKeys::kDailyPlayerSecret, ""), secret);

        // Another run: it goes with the player; the board shows the rank, the names as they may be shown.
        game.Play(rec);
        ASSERT_TRUE(game.Until([&] { return stub.seen().size() >= 2; }));
        EXPECT_TRUE(game.Until([&] {
            return game.TextOf("DailyBoardStatus") == "RANK 3  -  YOUR BEST " + std::to_string(rec.score);
        })) << game.TextOf("DailyBoardStatus");
        const Json again = Json::parse(stub.bodies()[1]);
        EXPECT_EQ(again["player"]["id"], id);
        EXPECT_EQ(again["player"]["secret"], secret);
        ASSERT_TRUE(game.Until([] { return FindButton("DailyBoardButton") != nullptr; }));
        FindButton("DailyBoardButton")->Click();
        EXPECT_TRUE(game.Until([&] { return game.TextOf("DailyBoardAround2").find("< YOU") != std::string::npos; }));
        EXPECT_EQ(stub.seen().back(), "GET " + boardPath + "?limit=10&around=" + id);
        EXPECT_EQ(game.TextOf("DailyBoardTop1"), "1.  Ann  900");
        EXPECT_EQ(game.TextOf("DailyBoardTop2"), "2.  Bob  600");
        EXPECT_EQ(game.TextOf("DailyBoardAround2"), "3.  " + name + "  " + std::to_string(rec.score) + "  < YOU");
        // The board stands alone over the match: the result panel it opened from is out of the way under it
        // (its words showed through the board's box), and back once the board closes.
        EXPECT_FALSE(Shown("DailyResultPanel"));
        FindButton("DailyBoardCloseButton")->Click();
        EXPECT_TRUE(Shown("DailyResultPanel"));
        EXPECT_FALSE(Shown("DailyBoardPanel"));
        // The secret never reaches the trace or the log; the id only masked.
        const std::string all = game.AllTrace();
        EXPECT_EQ(all.find(secret), std::string::npos);
        EXPECT_EQ(all.find(id), std::string::npos);
        EXPECT_NE(all.find("5eed***"), std::string::npos);
    }
    {
        // A refused run is not kept to be sent again; the reason is shown.
        stub.Set(runsPath, {422, Json{{"accepted", false}, {"reason", "score 300 claimed, 200 played"}}.dump(),
                            "application/json"});
        DailyHost game(dir / "data", stub.url());
        ASSERT_TRUE(game.started);
        game.Play(rec);
        EXPECT_TRUE(game.Until([&] {
            return game.TextOf("DailyBoardStatus") == "NOT ON THE BOARD: score 300 claimed, 200 played";
        })) << game.TextOf("DailyBoardStatus");
        EXPECT_TRUE(Json::parse(PlayerPrefs::GetString(StoreKeys::kDailyPending, "[]")).empty());
    }
    fs::remove_all(dir);
}

// The name offered on the first run comes from the run, so the same run played twice traces the same lines
// (the clock it once came from gave every play another name). Lines up to the last, which times the run.
TEST(DailyBoardClient, TheSameRunTracesTheSameOfferedName) {
    const fs::path dir = fs::temp_directory_path() / ("topbins-dailyname-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string script = "{\"t\":0.5,\"click\":\"DailyStartButton\"}\n";
    double t = 2.0;
    for (double x : {-2.5, 2.5, -1.5, 1.5, 0.0, -2.8, 2.8, -2.0, 2.0, -1.0}) {
        script += "{\"t\":" + std::to_string(t) + ",\"kick\":{\"aim\":[" + std::to_string(x) + ",1.2,0],\"up\":300}}\n";
        t += 7;
    }
    std::ofstream(dir / "run.jsonl") << script;
    std::ofstream(dir / "offline.json") << "{\"publisher_url\": \"http://127.0.0.1:" << FreePort()
                                        << "/\", \"geolocation_url\": \"http://127.0.0.1:" << FreePort() << "/\"}";
    std::vector<std::string> traces;
    for (const char* play : {"a", "b"}) {
        const fs::path trace = dir / (std::string(play) + ".jsonl");
        const std::string cmd = std::string(TOPBINS_BINARY) + " --headless --scene Daily --date 2027-01-02 --script " +
                                (dir / "run.jsonl").string() + " --until 80 --data-dir " + (dir / play).string() +
                                " --settings " + (dir / "offline.json").string() + " --trace " + trace.string() +
                                " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string text = Slurp(trace);
        text.erase(text.rfind('\n', text.size() - 2) + 1);  // the `end` line's wall time differs
        traces.push_back(text);
    }
    ASSERT_NE(traces[0].find("\"Player "), std::string::npos);
    // Lines with a connection's outcome come when the machine answers: left out of the comparison.
    auto settled = [](const std::string& t) {
        std::istringstream in(t);
        std::string line, out;
        while (std::getline(in, line))
            if (line.find("http_done") == std::string::npos && line.find("connect") == std::string::npos)
                out += line + "\n";
        return out;
    };
    EXPECT_EQ(settled(traces[0]), settled(traces[1]));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tb::test
