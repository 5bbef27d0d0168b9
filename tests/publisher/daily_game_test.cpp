// The daily board with the real game as its verifier: runs played by the game headless
// (`topbins --headless --scene Daily --run-record`) and sent to the real service, which has
// `topbins verify` play them again, on SQLite and PostgreSQL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "publisher/daily_store.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

using json = nlohmann::json;

// Plays three scripted runs with the real game once for the suite, then posts their records to a
// served child that has the same binary replay them. Aims pass through kick_script into a script
// file, run_game turns that into a record, and post_run sends the record to the service. The
// records and their temporary directory are shared by the tests on both databases, so a test must
// copy a record before changing it. Database, server and port are made anew for each test. Kept
// runs are counted by opening the store directly, not by asking the service.
constexpr const char* kToday = "2027-01-02";
constexpr const char* kYesterday = "2027-01-01";

// A status of 0 means that no HTTP answer came at all, which matches no expected status and so
// fails the caller's check.
struct Answer {
  int status = 0;
  json body;
};

Answer post_run(int port, const std::string& date, const json& body) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(5);
  // The service answers after the replay, so reading gets far longer than connecting.
  cli.set_read_timeout(60);
  auto res = cli.Post(("/v1/daily/" + date + "/runs").c_str(), body.dump(), "application/json");
  if (!res) return {};
  // With exceptions off, a body that isn't JSON becomes a discarded value and the status still
  // reaches the test.
  return {res->status, json::parse(res->body, nullptr, false)};
}

// Runs the game to its end; its exit status.
int run_game(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<std::string> all{TOPBINS_GAME_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers reach into the strings of `all`, which must not change or go away before execv.
  // The null entry ends the list, as execv requires.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // From here to _exit this is the child. Both streams share one open file and so one offset,
    // which keeps their output from overwriting each other. execv returns only on failure;
    // _exit(127) then ends the child without running the test program's exit handlers.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A game killed by a signal gives a nonzero result too, such as 128 + 11 = 139 for SIGSEGV, so
  // comparing with 0 catches crashes as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// START, then ten kicks 7 s apart aimed at points of the goal's plane (x from its centre, y up, in
// metres); one over the bar is a miss.
using Aims = std::vector<std::pair<double, double>>;
std::string kick_script(const Aims& aims) {
  std::string s = "{\"t\":0.5,\"click\":\"DailyStartButton\"}\n";
  // Ten kicks fall at 2, 9, 16 and so on up to 65 s, which leaves 15 s for the last one before the
  // `--until 80` that play passes.
  double t = 2;
  for (auto [x, y] : aims) {
    s += "{\"t\":" + std::to_string(t) + ",\"kick\":{\"aim\":[" + std::to_string(x) + "," +
         std::to_string(y) + ",0],\"up\":300}}\n";
    t += 7;
  }
  return s;
}

// Runs played once for every test: the game's records of three scripts on today's challenge.
struct Played {
  json good, poor, other;  // a few goals; none; the first kick only
};

class DailyGameTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The directory must exist before the first play call, which writes its files there. Both
  // objects live until TearDownTestSuite.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    Aims good;
    for (double x : {-2.5, 2.5, -1.5, 1.5, 0.0, -2.8, 2.8, -2.0, 2.0, -1.0})
      good.push_back({x, 1.2});
    // Parentheses matter here: this is ten copies of one point, so this script has as many kicks
    // as `good`.
    const Aims over_the_bar(10, {0, 2.6});
    Aims first_only = over_the_bar;
    // This is also the first aim of `good`, so one goal here should score above zero and below the
    // full run.
    first_only[0] = {-2.5, 1.2};
    played_ = new Played{play("good", good), play("poor", over_the_bar), play("other", first_only)};
  }
  static void TearDownTestSuite() {
    delete played_;
    delete dir_;
  }

  // The name keeps the script, record, log and data directory of each run apart, so no run starts
  // from what another left.
  static json play(const std::string& name, const Aims& xs) {
    const fs::path script = *dir_ / (name + ".jsonl"), record = *dir_ / (name + ".json");
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the game opens it.
    std::ofstream(script) << kick_script(xs);
    const int status = run_game(
        {"--headless", "--scene", "Daily", "--date", kToday, "--script", script.string(), "--until",
         "80", "--run-record", record.string(), "--data-dir", (*dir_ / name).string()},
        *dir_ / (name + ".log"));
    // ASSERT can't be used in a function that returns a value. After a failure the log is printed
    // and play goes on to parse whatever record there is.
    EXPECT_EQ(status, 0) << read_file(*dir_ / (name + ".log"));
    return json::parse(read_file(record), nullptr, false);
  }

  void SetUp() override {
    // The skip comes before make_db, so no PostgreSQL database is asked for when there is no
    // address. A skip in SetUp also keeps the test body from running.
    if (GetParam() == "postgresql" && postgres_address().empty()) GTEST_SKIP() << kNoPostgres;
    ASSERT_TRUE(played_->good.is_object());
    db_ = make_db(GetParam());
    // Port 0 lets the system pick a free port, which is read back below. `--today` fixes the
    // service's day to the one the runs were played for, whatever the clock says.
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"serve", "--db", db_.db_value, "--listen", "127.0.0.1:0",
                                 "--content", sample_assets().string(), "--access-log", "off",
                                 "--verifier", TOPBINS_GAME_BINARY, "--today", kToday});
    port_ = server_->listening_port();
    ASSERT_NE(port_, 0) << server_->err();
  }

  std::size_t stored(const std::string& date) {
    return open_daily_store(db_.db_value)->runs(date).size();
  }

  static TempDir* dir_;
  static Played* played_;
  // Members are destroyed in reverse order, so the server object goes before the database it was
  // started on. Keep this order.
  DbHolder db_;
  std::unique_ptr<Child> server_;
  int port_ = 0;
};
TempDir* DailyGameTest::dir_ = nullptr;
Played* DailyGameTest::played_ = nullptr;

TEST_P(DailyGameTest, PlayedRunsAreAcceptedWithTheirRankAndTheSameRunTwiceIsStoredOnce) {
  const json& good = played_->good;
  const json& poor = played_->poor;
  const json& other = played_->other;
  const long long best = good["score"], low = other["score"];
  // The ranks below rest on best > low > 0. If the game scored the scripts otherwise, the test
  // stops here instead of failing on a rank.
  ASSERT_GT(best, low);
  ASSERT_GT(low, 0);
  ASSERT_EQ(poor["score"], 0);

  // A first try that scores nothing, then a second that beats it.
  auto first = post_run(port_, kToday, {{"record", poor}, {"name", "Kim"}});
  ASSERT_EQ(first.status, 200) << first.body.dump() << server_->err();
  EXPECT_EQ(first.body["score"], 0);
  EXPECT_EQ(first.body["rank"], 1);
  // The id and secret given with the first run; sending them back makes later runs count for the
  // same Kim.
  const json kim = first.body["player"];
  auto second = post_run(port_, kToday, {{"record", good}, {"name", "Kim"}, {"player", kim}});
  ASSERT_EQ(second.status, 200) << second.body.dump();
  EXPECT_EQ(second.body["score"], best);
  EXPECT_EQ(second.body["best"], best);
  EXPECT_EQ(second.body["rank"], 1);

  auto lee = post_run(port_, kToday, {{"record", other}, {"name", "Lee"}});
  ASSERT_EQ(lee.status, 200) << lee.body.dump();
  EXPECT_EQ(lee.body["rank"], 2);
  EXPECT_EQ(lee.body["score"], low);

  // The same run again: the same answer, stored once.
  auto again = post_run(port_, kToday, {{"record", good}, {"name", "Kim"}, {"player", kim}});
  ASSERT_EQ(again.status, 200) << again.body.dump();
  EXPECT_EQ(again.body["score"], best);
  EXPECT_EQ(again.body["rank"], 1);
  // The three are Kim's zero run, Kim's good run and Lee's run; the fourth post added nothing.
  EXPECT_EQ(stored(kToday), 3u);

  auto board = get(port_, "/v1/daily/" + std::string(kToday) +
                              "/board?around=" + lee.body["player"]["id"].get<std::string>());
  ASSERT_EQ(board.status, 200);
  auto b = json::parse(board.body);
  // Whole rows are compared, so an extra field on the public board, such as a player's id, would
  // fail too.
  EXPECT_EQ(b["top"], json::array({{{"rank", 1}, {"name", "Kim"}, {"score", best}},
                                   {{"rank", 2}, {"name", "Lee"}, {"score", low}}}));
  EXPECT_EQ(b["around"][1]["you"], true);
  EXPECT_EQ(b["around"][0]["you"], false);
}

TEST_P(DailyGameTest, ChangedOrMalformedRecordsAreRefusedWithTheirReasonAndStoredNowhere) {
  const json& good = played_->good;
  const long long best = good["score"];
  // Works on a copy, since `good` is shared with the other cases and tests.
  auto changed = [&](auto change) {
    json r = good;
    change(r);
    return r;
  };
  // The first move of the first kick 40 pixels to the left: that goal is missed.
  std::size_t first_move = 0;
  while (good["events"][first_move][1] != "move") ++first_move;

  struct Case {
    const char* what;
    json record;
    std::string date;
    std::string reason;  // a regular expression the reason matches
  };
  // If best were 500, the first case would claim 600 and expect "score 600 claimed, 500 played".
  // The case with another date goes to yesterday's path, so record and path agree and the refusal
  // has to come from the replay or the seed.
  const Case cases[] = {
      {"score raised by one goal",
       changed([](json& r) { r["score"] = r["score"].get<int>() + 100; }), kToday,
       "score " + std::to_string(best + 100) + " claimed, " + std::to_string(best) + " played"},
      {"a pointer event moved", changed([&](json& r) {
         // An event holds its frame, its kind and then x. The claimed score stays as it was, so
         // the replay has to come out different.
         r["events"][first_move][2] = r["events"][first_move][2].get<double>() - 40;
       }),
       kToday, "score " + std::to_string(best) + " claimed, [0-9]+ played"},
      {"another date", changed([](json& r) { r["date"] = kYesterday; }), kYesterday,
       "seed [0-9]+ is not the one of .*|the run ends at frame [0-9]+, the record at [0-9]+|score [0-9]+ "
       "claimed, [0-9]+ played"},
      {"another seed", changed([](json& r) { r["seed"] = r["seed"].get<uint64_t>() + 1; }), kToday,
       "seed [0-9]+ is not the one of .*"},
      {"events not a list", changed([](json& r) { r["events"] = "none"; }), kToday, ".*events.*"},
      {"an event past the run's end",
       changed([](json& r) { r["events"].back()[0] = r["steps"]["frames"].get<long>() + 10; }),
       kToday, ".*frame.*"},
      {"too many frames", changed([](json& r) { r["steps"]["frames"] = 10000000; }), kToday,
       ".*frames.*"},
      {"another simulation", changed([](json& r) { r["sim"] = "other"; }), kToday,
       ".*simulation.*"},
  };
  for (const auto& c : cases) {
    auto a = post_run(port_, c.date, {{"record", c.record}, {"name", "Cheat"}});
    EXPECT_EQ(a.status, 422) << c.what << ": " << a.body.dump();
    EXPECT_EQ(a.body["accepted"], false) << c.what;
    const std::string reason = a.body.value("reason", "");
    // regex_match needs the whole reason to fit, hence the `.*` at the ends of the looser
    // patterns.
    EXPECT_TRUE(std::regex_match(reason, std::regex(c.reason))) << c.what << ": " << reason;
  }

  // Names outside the rule and a wrong secret, with a run that is otherwise good.
  for (const std::string& name :
       {std::string("no"), std::string("<script>"), std::string(17, 'x')}) {
    auto a = post_run(port_, kToday, {{"record", good}, {"name", name}});
    EXPECT_EQ(a.status, 422) << name;
    EXPECT_NE(a.body.value("reason", "").find("name"), std::string::npos) << name;
  }
  // Id and secret have the right length and hex digits, so this is refused as a wrong login with
  // 403, not as a malformed request with 422.
  auto wrong =
      post_run(port_, kToday,
               {{"record", good},
                {"name", "Kim"},
                {"player", {{"id", std::string(32, 'b')}, {"secret", std::string(64, 'c')}}}});
  EXPECT_EQ(wrong.status, 403) << wrong.body.dump();

  EXPECT_EQ(stored(kToday), 0u);
  EXPECT_EQ(stored(kYesterday), 0u);
  // And the untouched run is still taken.
  EXPECT_EQ(post_run(port_, kToday, {{"record", good}, {"name", "Kim"}}).status, 200);
  // The same record was refused four times above for its name or player, so a refusal must not
  // mark a record as used.
  EXPECT_EQ(stored(kToday), 1u);
}

// The parameter doubles as the test's name suffix, so a new value may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Storage, DailyGameTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace topbins::publisher::test
