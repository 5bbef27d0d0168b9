// The program as a user runs it: bad input gives one clear error line and a non-zero exit, and the same
// seed and script give the same trace.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Trace.h"
#include "platform/store/Store.h"

// POSIX leaves this declaration to the program; posix_spawn below needs it to hand the child our
// environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
    // Stays -1 when the command did not exit normally, so that case cannot pass for a success.
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// search for its text.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A game started in the background, its trace read from a pipe as it comes.
struct Running {
    pid_t pid = 0;
    std::FILE* trace = nullptr;
    explicit Running(std::vector<std::string> args) {
        int pipeFd[2];
        if (::pipe(pipeFd) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
        args.insert(args.begin(), TOPBINS_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFd[1]);
        trace = ::fdopen(pipeFd[0], "r");
    }
    ~Running() {
        if (pid > 0) Stop(SIGKILL);
        if (trace) std::fclose(trace);
    }
    // Reads trace lines until `saves` more saves of TotalEarning are acknowledged; the last balance saved.
    int UntilSaves(int saves) {
        char buf[1 << 16];
        int acknowledged = 0;
        while (acknowledged < saves && std::fgets(buf, sizeof buf, trace)) {
            tb::Json j = tb::Json::parse(buf);
            if (j["event"] == "store" && j["key"] == "TotalEarning") pending_ = j["value"].get<int>();
            if (j["event"] == "save" && pending_ >= 0) {
                balance_ = pending_;
                ++acknowledged;
            }
        }
        return acknowledged == saves ? balance_ : -1;
    }
    // Sends `sig` and waits; the wait status.
    int Stop(int sig) {
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = 0;
        return status;
    }

private:
    int pending_ = -1, balance_ = -1;
};

// Kicks that score (from the corners, low and high), one every three seconds from t = 4.
std::string GoalsScript(int kicks) {
    std::string script;
    const char* aims[] = {"[-2.5,1.5,0]", "[2.5,1.5,0]", "[-2.8,0.4,0]", "[2.8,0.4,0]"};
    for (int i = 0; i < kicks; ++i)
        script += "{\"t\":" + std::to_string(4 + i * 3) + ",\"kick\":{\"aim\":" + aims[i % 4] + ",\"up\":200}}\n";
    return script;
}

bool AnyMovedAside(const fs::path& dir) {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().find(".broken-") != std::string::npos) return true;
    return false;
}

struct Cli : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("topbins-cli-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir / "ro", fs::perms::owner_all, ec);
        fs::remove_all(dir);
    }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    Outcome Exec(const std::string& args, const char* mode = "--headless") {
        std::string cmd = std::string(TOPBINS_BINARY) + " " + mode + " " + args + " >" + (dir / "out").string() +
                          " 2>" + (dir / "err").string();
        int rc = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = Slurp(dir / "out");
        r.err = Slurp(dir / "err");
        return r;
    }
    std::string DataDir() const { return (dir / "data").string(); }
};

}  // namespace

TEST_F(Cli, BadInputIsOneClearErrorLineAndANonZeroExit) {
    Write("bad.jsonl", "{\"t\":1,\"kick\":{\"aim\":[0,1,0],\"up\":200}}\n{\"t\":2,\"kick\":\n");
    Write("unknown.jsonl", "{\"t\":1,\"dance\":true}\n");
    Write("settings.json", "{\"useAdmob\": true,\n \"StoreName\": }\n");
    Write("typed.json", "{\"first_network\": {\n  \"fail_to_show\": 0}}\n");
    Write("deep.json", "{\"a\": " + std::string(200000, '[') + std::string(200000, ']') + "}");
    Write("huge.jsonl", "{\"t\":1e999,\"quit\":true}\n");
    fs::create_directories(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string args, mustSay;
    };
    const std::string dd = " --data-dir " + DataDir();
    std::vector<Case> cases = {
        {"--script " + (dir / "bad.jsonl").string() + dd, "bad.jsonl line 2: not valid JSON"},
        {"--script " + (dir / "unknown.jsonl").string() + dd, "unknown.jsonl line 1: unknown action \"dance\""},
        {"--scene NoSuchScene" + dd, "unknown scene \"NoSuchScene\""},
        {"--settings " + (dir / "settings.json").string() + dd, "settings.json line 2: not valid JSON"},
        {"--script " + (dir / "missing.jsonl").string() + dd, "missing.jsonl cannot be read"},
        {"--settings " + (dir / "typed.json").string() + dd,
         "typed.json line 2: \"first_network.fail_to_show\" must be true or false"},
        {"--settings " + (dir / "deep.json").string() + dd, "deep.json line 1: nested deeper than 64 levels at \"a\""},
        {"--script " + (dir / "huge.jsonl").string() + dd, "huge.jsonl line 1: \"t\" is out of range (\"1e999\")"},
        {"--size 10by20" + dd, "--size must be WxH"},
        {"--pref Level1Locked=abc" + dd, "--pref must be KEY=INT"},
    };
    // A data folder that cannot be written (root may write anywhere, so only check it for other users).
    if (::geteuid() != 0) cases.push_back({"--data-dir " + (dir / "ro" / "sub").string(), "cannot be created"});
    for (auto& c : cases) {
        Outcome r = Exec(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.mustSay), std::string::npos) << c.args << "\nstderr: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << "\nstderr: " << r.err;
    }
}

TEST_F(Cli, ABrokenStoreIsMovedAsideAndTheGameStarts) {
    fs::create_directories(DataDir());
    // This path must be the prefs.db inside DataDir(). The run has to exit with 0, keep the
    // unreadable file under a new name and say so in its output.
    Write("data/prefs.db", std::string(4096, 'x'));
    Outcome r = Exec("--scene KickScene --until 0.5 --trace - --data-dir " + DataDir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(fs::path(DataDir()) / "prefs.db.broken-1"));
    EXPECT_NE(r.out.find("moved it to"), std::string::npos);
}

TEST_F(Cli, AScriptedKickIsShotJudgedOnceAndTracedTheSameTwice) {
    fs::path script = Write("kick.jsonl", "{\"t\":4,\"kick\":{\"aim\":[0,1,0],\"up\":200}}\n");
    auto once = [&](const std::string& data) {
        Outcome r = Exec("--scene KickScene --size 1080x1920 --seed 3 --until 7 --script " + script.string() +
                         " --trace - --data-dir " + data);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    std::string a = once(DataDir() + "1"), b = once(DataDir() + "2");
    // Every line is the same but the wall-clock figure of the last.
    auto withoutWall = [](std::string s) {
        auto at = s.rfind("\"wall_time\":");
        return at == std::string::npos ? s : s.substr(0, at);
    };
    EXPECT_EQ(withoutWall(a), withoutWall(b));
    std::istringstream in(a);
    std::string line;
    int turns = 0, shoots = 0, finishes = 0;
    double speed = 0;
    while (std::getline(in, line)) {
        tb::Json j = tb::Json::parse(line);
        if (j["event"] == "turn" && turns++ == 0) speed = j["speed"].get<double>();
        if (j["event"] == "shoot") {
            shoots++;
            // In the ball's frame (straight at the goal from x = 0): (0, 1.7, the turn's speed).
            EXPECT_NEAR(j["vel"][0].get<double>(), 0, 0.01);
            EXPECT_NEAR(j["vel"][1].get<double>(), 1.7, 0.01);
            EXPECT_NEAR(j["vel"][2].get<double>(), speed, 0.01);
        }
        if (j["event"] == "finish") finishes++;
    }
    EXPECT_GE(turns, 1);
    EXPECT_EQ(shoots, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_NE(a.find("\"event\":\"end\""), std::string::npos);
}

TEST_F(Cli, NotificationsSubcommandTakesItsFolderInEitherOptionForm) {
    // A start from the splash screen schedules the reminders in the store of its data folder.
    ASSERT_EQ(Exec("--scene Splash --until 0.5 --data-dir " + DataDir()).status, 0);
    for (const std::string& form : {"--data-dir " + DataDir(), "--data-dir=" + DataDir()}) {
        SCOPED_TRACE(form);
        Outcome r = Exec(form, "notifications");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("example_channel_id"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("scheduled"), std::string::npos) << r.out;
    }
    // Another folder is read, not the default one.
    Outcome empty = Exec("--data-dir=" + (dir / "elsewhere").string(), "notifications");
    // A folder without a store is an answer, not an error, so the exit code stays 0.
    EXPECT_EQ(empty.status, 0);
    EXPECT_NE(empty.out.find("no store in " + (dir / "elsewhere").string()), std::string::npos) << empty.out;
    // A mistyped option is an error, not a silent listing of the default folder.
    Outcome bad = Exec("--data-folder " + DataDir(), "notifications");
    EXPECT_NE(bad.status, 0);
    EXPECT_TRUE(bad.out.find("example_channel_id") == std::string::npos);
    // The help names the subcommand.
    Outcome help = Exec("--help", "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("notifications"), std::string::npos) << help.out;
}

// The trace's promise under kill -9: a `save` line is written only once its commit is on disk, so the
// store of a killed run holds at least the balance of the last save the trace acknowledged.
TEST_F(Cli, AKilledRunKeepsEverySaveTheTraceAcknowledged) {
    fs::path file = Write("goals.jsonl", GoalsScript(200));
    for (int killAfter : {2, 4, 7}) {
        SCOPED_TRACE("killed after " + std::to_string(killAfter) + " acknowledged saves");
        std::string data = DataDir() + std::to_string(killAfter);
        Running game({"--headless", "--scene", "KickScene", "--script", file.string(), "--until", "700", "--trace", "-",
                      "--data-dir", data});
        ASSERT_GT(game.pid, 0);
        // The balance of the last acknowledged save is what must survive.
        const int balance = game.UntilSaves(killAfter);
        const int status = game.Stop(SIGKILL);
        ASSERT_GE(balance, 0) << "the run ended before enough goals were saved";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run was killed, not finished";
        tb::KeyValueStore store;
        std::string err;
        ASSERT_TRUE(store.Open(data + "/prefs.db", err)) << err;
        EXPECT_GE(store.GetInt("TotalEarning"), balance);
        EXPECT_EQ(store.GetInt("settingDone0001"), 11111);
        EXPECT_EQ(store.GetInt("Level2Locked"), 1) << "first-run defaults are saved with their marker";
    }
}

// One copy of the game per data folder: a second one started on it says so in one line and exits 1, the
// listing of the reminders reads it without touching it, and the first copy goes on saving. Once the first is
// killed, the folder is free at once.
TEST_F(Cli, ASecondCopyOnTheSameFolderExitsAndTheFirstKeepsSaving) {
    fs::path file = Write("goals.jsonl", GoalsScript(200));
    // A player past the first kick's hint, whose mark would be one more save between the goals.
    Running first({"--headless", "--scene", "KickScene", "--script", file.string(), "--until", "700", "--trace", "-",
                   "--data-dir", DataDir(), "--pref", "FirstKickHintShown=1"});
    ASSERT_GT(first.pid, 0);
    ASSERT_GE(first.UntilSaves(1), 0);
    Outcome second = Exec("--scene MainMenu --until 0.5 --data-dir " + DataDir());
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_NE(second.err.find("in use by another copy of the game"), std::string::npos) << second.err;
    EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
    Outcome listing = Exec("--data-dir " + DataDir(), "notifications");
    EXPECT_EQ(listing.status, 0) << listing.err;
    const int balance = first.UntilSaves(2);
    ASSERT_GT(balance, 15) << "the first copy kept scoring and saving";
    ASSERT_TRUE(WIFSIGNALED(first.Stop(SIGKILL)));
    EXPECT_FALSE(AnyMovedAside(DataDir()));
    {
        tb::KeyValueStore store;
        std::string err;
        ASSERT_TRUE(store.Open(DataDir() + "/prefs.db", err)) << err;
        EXPECT_GE(store.GetInt("TotalEarning"), balance);
    }
    Outcome after = Exec("--scene MainMenu --until 0.5 --data-dir " + DataDir());
    EXPECT_EQ(after.status, 0) << after.err;
}

// A store another program holds (here an exclusive transaction of this test's own, for 1.5 s) is waited for by
// the game and by the listing of the reminders: opened once the lock goes, never moved aside, its values intact.
TEST_F(Cli, AStoreHeldByAnotherProgramIsWaitedFor) {
    const std::string file = DataDir() + "/prefs.db";
    {
        tb::KeyValueStore store;
        std::string err;
        ASSERT_TRUE(store.Open(file, err)) << err;
        for (auto [key, value] : std::vector<std::pair<const char*, int>>{{"settingDone0001", 11111},
                                                                          {"Level1Locked", 0},
                                                                          {"Level2Locked", 0},
                                                                          {"Level3Locked", 1},
                                                                          {"TotalEarning", 150},
                                                                          {"CurrentLevel", 2},
                                                                          {"PolicyAccepted", 1}})
            store.SetInt(key, value);
        ASSERT_TRUE(store.Save());
        store.Flush();
    }
    struct Case {
        const char* what;
        std::string args, mode;
    };
    for (const Case& c : {Case{"the game", "--scene SelectLevel --until 0.5 --data-dir " + DataDir(), "--headless"},
                          Case{"the reminders' listing", "--data-dir " + DataDir(), "notifications"}}) {
        SCOPED_TRACE(c.what);
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread release([holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        });
        Outcome r = Exec(c.args, c.mode.c_str());
        release.join();
        sqlite3_close(holder);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(AnyMovedAside(DataDir()));
        tb::KeyValueStore store;
        std::string err;
        ASSERT_TRUE(store.Open(file, err)) << err;
        EXPECT_EQ(store.GetInt("TotalEarning"), 150);
        EXPECT_EQ(store.GetInt("Level2Locked"), 0);
        EXPECT_EQ(store.GetInt("CurrentLevel"), 2);
    }
}

// A disk that takes no more bytes (a file size limit of 0 here) is not a broken store: the game says what it
// is in one line, keeps the file and plays on; a store that was there keeps its values.
TEST_F(Cli, AStoreThatCannotBeWrittenIsKeptAndTheGamePlaysOn) {
    const std::string file = DataDir() + "/prefs.db";
    auto full = [&](const std::string& args) {
        std::string cmd = "bash -c \"set -o pipefail; ( trap '' XFSZ; ulimit -f 0; exec " +
                          std::string(TOPBINS_BINARY) + " --headless " + args + " ) 2>&1 | cat >" +
                          (dir / "out").string() + "\"";
        int rc = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = Slurp(dir / "out");
        return r;
    };
    const std::string args = "--scene SelectLevel --until 0.5 --data-dir " + DataDir();
    // A new store on a full disk.
    Outcome fresh = full(args);
    EXPECT_EQ(fresh.status, 0) << fresh.out;
    EXPECT_NE(fresh.out.find("cannot be written yet"), std::string::npos) << fresh.out;
    EXPECT_EQ(fresh.out.find("damaged"), std::string::npos) << fresh.out;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(AnyMovedAside(DataDir()));
    // A store with progress on a disk that fills up: every save fails, nothing is lost.
    fs::remove_all(DataDir());
    {
        tb::KeyValueStore store;
        std::string err;
        ASSERT_TRUE(store.Open(file, err)) << err;
        store.SetInt("settingDone0001", 11111);
        store.SetInt("TotalEarning", 150);
        ASSERT_TRUE(store.Save());
        store.Flush();
    }
    Outcome filled = full(args);
    EXPECT_EQ(filled.status, 0) << filled.out;
    EXPECT_NE(filled.out.find("Store save failed"), std::string::npos) << filled.out;
    EXPECT_FALSE(AnyMovedAside(DataDir()));
    tb::KeyValueStore store;
    std::string err;
    ASSERT_TRUE(store.Open(file, err)) << err;
    EXPECT_EQ(store.GetInt("TotalEarning"), 150);
}
