// The service's one verifier pool: daily runs and duel half-turns share --verify-concurrency and
// --verify-queue. The verifier is fake_verifier behind a shell script that marks each
// verification while it runs (and waits a while first), so that the test sees how many of which
// kind ran at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support.hpp"

namespace topbins::publisher::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kToday = "2027-01-02";

struct Answer {
  int status = 0;
  json body;
};

Answer post_json(int port, const std::string& path, const json& body) {
  auto r = post_body(port, path, body.dump(), "application/json");
  return {r.status, json::parse(r.body, nullptr, false)};
}

// A daily run that fake_verifier scores 100 (one "down"); `seed` tells runs apart.
json daily_submission(int seed) {
  json record = {{"kind", "topbins-daily-run"},
                 {"version", 1},
                 {"sim", "test"},
                 {"date", kToday},
                 {"seed", seed},
                 {"size", {1080, 1920}},
                 {"events", {{10, "down", 540, 300}, {14, "up", 540, 900}}},
                 {"score", 100}};
  return {{"record", record}, {"name", "Runner"}};
}

// Five shots that fake_verifier takes: released left of the middle.
json five_shots() {
  json shots = json::array();
  for (int i = 0; i < 5; ++i)
    shots.push_back(
        {{"events", {{5, "down", 540, 300}, {12, "up", 300 + i, 900}}}, {"size", {1080, 1920}}});
  return shots;
}

class VerifierPoolTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql" && postgres_address().empty()) GTEST_SKIP() << kNoPostgres;
    db_ = make_db(GetParam());
    fs::create_directory(dir_ / "running");
  }

  // Serves with the marking verifier, each verification taking at least `seconds`.
  void serve(double seconds, int concurrency, int queue) {
    const fs::path script = dir_ / "verifier";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "mark='" << (dir_ / "running").string() << "'/$1.$$\n"
                          << ": > \"$mark\"\n"
                          << "line=$(ls '" << (dir_ / "running").string() << "' | tr '\\n' ' ')\n"
                          << "echo \"$line\" >> '" << (dir_ / "seen").string() << "'\n"
                          << "sleep " << seconds << "\n"
                          << "rm -f \"$mark\"\n"
                          << "exec '" << TOPBINS_FAKE_VERIFIER << "' \"$@\"\n";
    ::chmod(script.c_str(), 0755);
    server_ = std::make_unique<Child>(std::vector<std::string>{
        "serve", "--db", db_.db_value, "--listen", "127.0.0.1:0", "--content",
        sample_assets().string(), "--access-log", "off", "--verifier", script.string(), "--today",
        kToday, "--duel-now", "2027-01-02T10:00:00Z", "--verify-concurrency",
        std::to_string(concurrency), "--verify-queue", std::to_string(queue)});
    port_ = server_->listening_port();
    ASSERT_NE(port_, 0) << server_->err();
  }

  // A duel made and joined, waiting for a's shots: the path to post them to, and a's secret.
  std::pair<std::string, std::string> joined_duel() {
    auto made = post_json(port_, "/v1/duels", {{"name", "Ann"}});
    EXPECT_EQ(made.status, 201) << made.body.dump();
    const std::string code = made.body.value("code", "");
    auto joined = post_json(port_, "/v1/duels/" + code + "/join", {{"name", "Bob"}});
    EXPECT_EQ(joined.status, 200) << joined.body.dump();
    return {"/v1/duels/" + code + "/steps", made.body.value("secret", "")};
  }
  std::future<Answer> send_shots(const std::pair<std::string, std::string>& duel) {
    json step = {
        {"role", "a"}, {"secret", duel.second}, {"kind", "shots"}, {"shots", five_shots()}};
    return std::async(std::launch::async, [=, this] { return post_json(port_, duel.first, step); });
  }
  std::future<Answer> send_run(int seed) {
    return std::async(std::launch::async, [=, this] {
      return post_json(port_, std::string("/v1/daily/") + kToday + "/runs", daily_submission(seed));
    });
  }

  // What each verification saw running when it started, itself included: one line each.
  std::vector<std::vector<std::string>> seen() {
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(read_file(dir_ / "seen"));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      out.emplace_back();
      for (std::string w; words >> w;) out.back().push_back(w.substr(0, w.find('.')));
    }
    return out;
  }

  TempDir dir_;
  DbHolder db_;
  std::unique_ptr<Child> server_;
  int port_ = 0;
};

TEST_P(VerifierPoolTest, TheConcurrencyLimitHoldsForDailyRunsAndDuelStepsTogether) {
  serve(0.3, 2, 16);
  const auto duel = joined_duel();
  // Five half-turns and four runs sent at once: nine verifications for two places.
  auto shots = send_shots(duel);
  std::vector<std::future<Answer>> runs;
  for (int i = 0; i < 4; ++i) runs.push_back(send_run(i));
  auto s = shots.get();
  EXPECT_EQ(s.status, 200) << s.body.dump();
  for (auto& r : runs) {
    auto a = r.get();
    EXPECT_EQ(a.status, 200) << a.body.dump();
  }

  const auto lines = seen();
  ASSERT_EQ(lines.size(), 9u) << read_file(dir_ / "seen");
  std::size_t most = 0, daily = 0, duel_halves = 0;
  for (const auto& running : lines) {
    most = std::max(most, running.size());
    daily += std::count(running.begin(), running.end(), "verify");
    duel_halves += std::count(running.begin(), running.end(), "verify-duel");
  }
  EXPECT_EQ(most, 2u) << read_file(dir_ / "seen");  // never more, and the limit was used
  EXPECT_GT(daily, 0u);
  EXPECT_GT(duel_halves, 0u);
}

TEST_P(VerifierPoolTest, TheQueueIsOneForBothKinds) {
  serve(1.0, 1, 5);
  const auto duel = joined_duel();
  // One half-turn runs, four wait; one run more fills the queue and the next finds it full.
  auto shots = send_shots(duel);
  ASSERT_TRUE(eventually([&] { return !read_file(dir_ / "seen").empty(); }));
  auto queued = send_run(1);
  std::this_thread::sleep_for(100ms);
  auto full = send_run(2).get();
  EXPECT_EQ(full.status, 503) << full.body.dump();
  EXPECT_EQ(full.body["reason"], "verification queue full");
  auto s = shots.get();
  EXPECT_EQ(s.status, 200) << s.body.dump();
  auto q = queued.get();
  EXPECT_EQ(q.status, 200) << q.body.dump();
  for (const auto& running : seen()) EXPECT_EQ(running.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Storage, VerifierPoolTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace topbins::publisher::test
