// The online duel through the real service with the game's own verifier (`topbins verify-duel`):
// a whole duel's steps posted in order, each keep decided by the service exactly as the verifier
// decides the same half-turn by itself; a tampered shot or keep refused with the verifier's reason
// and nothing stored; on SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "publisher/duel_store.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

using json = nlohmann::json;

// A swipe on the 540x960 screen (origin bottom-left) from below the ball up to (x, y0 + 300),
// released in frame 102. (150, 200) goes into the left corner in the first turn, (390, 230) to the
// right in the third; (270, 200) straight at the keeper.
json swipe(int x, int y0) {
  return {
      {"events",
       {{100, "down", 270, y0}, {101, "move", (x + 270) / 2, y0 + 150}, {102, "up", x, y0 + 300}}},
      {"size", {540, 960}}};
}
json keys(const std::string& way) {
  return way == "none" ? json{{"keys", json::array()}} : json{{"keys", {{105, way}}}};
}

struct Answer {
  int status = 0;
  json body;
};
Answer call(int port, const std::string& path, const json& body, bool post = true) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(5);
  cli.set_read_timeout(120);
  auto res = post ? cli.Post(path.c_str(), body.dump(), "application/json") : cli.Get(path.c_str());
  if (!res) return {};
  return {res->status, json::parse(res->body, nullptr, false)};
}

// The game's verifier on one half-turn, by itself: its line.
std::string verify_alone(const TempDir& dir, std::int64_t seed, int turn, const json& shot,
                         const json& keep) {
  const auto file = dir / "half.json";
  std::ofstream(file) << json{
      {"kind", "topbins-duel-half"},
      {"version", 1},
      {"sim", "topbins-sim-1"},
      {"seed", seed},
      {"turn", turn},
      {"shot", shot},
      {"keep", keep}}.dump();
  std::string out;
  if (FILE* p = ::popen(
          (std::string(TOPBINS_GAME_BINARY) + " verify-duel " + file.string()).c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out.substr(0, out.find('\n'));
}

class DuelGameTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql" && postgres_address().empty()) GTEST_SKIP() << kNoPostgres;
    db_ = make_db(GetParam());
    server_ = std::make_unique<Child>(std::vector<std::string>{
        "serve", "--db", db_.db_value, "--listen", "127.0.0.1:0", "--content",
        sample_assets().string(), "--access-log", "off", "--verifier", TOPBINS_GAME_BINARY});
    port_ = server_->listening_port();
    ASSERT_NE(port_, 0) << server_->err();
  }
  Answer step(const std::string& role, const std::string& secret, json body) {
    body["role"] = role;
    body["secret"] = secret;
    return call(port_, "/v1/duels/" + code_ + "/steps", body);
  }
  std::string stored() {
    auto store = open_duel_store(db_.db_value);
    std::string out = store->find(code_)->state;
    for (const auto& s : store->steps(code_))
      out += " " + s.role + s.kind + std::to_string(s.index);
    return out;
  }

  DbHolder db_;
  std::unique_ptr<Child> server_;
  int port_ = 0;
  std::string code_;
};

TEST_P(DuelGameTest, AWholeDuelIsDecidedAsTheGamesVerifierDecidesEachHalf) {
  auto made = call(port_, "/v1/duels", {{"name", "Ann"}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  code_ = made.body["code"];
  const std::int64_t seed = made.body["seed"];
  const std::string a = made.body["secret"];
  auto joined = call(port_, "/v1/duels/" + code_ + "/join", {{"name", "Bob"}});
  ASSERT_EQ(joined.status, 200);
  const std::string b = joined.body["secret"];
  TempDir dir;

  // A shot never struck, and one past the half-turn's frames: refused with the verifier's reason.
  json shots = {swipe(150, 200), swipe(270, 200), swipe(390, 230), swipe(150, 200),
                swipe(270, 200)};
  for (auto [what, change, reason] :
       {std::tuple<const char*, int, const char*>{"unstruck", 0, "never struck"},
        {"late", 1, "900"}}) {
    json bad = shots;
    if (change == 0) bad[3]["events"] = json::array();
    else bad[3]["events"][2][0] = 901;
    auto r = step("a", a, {{"kind", "shots"}, {"shots", bad}});
    EXPECT_EQ(r.status, 422) << what << r.body.dump();
    EXPECT_NE(r.body.value("reason", "").find(reason), std::string::npos) << r.body.dump();
    EXPECT_EQ(r.body.value("reason", "").rfind("shot 3: ", 0), 0u) << r.body.dump();
    EXPECT_EQ(stored(), "a_shoots");
  }
  ASSERT_EQ(step("a", a, {{"kind", "shots"}, {"shots", shots}}).status, 200);

  // A keep with a key the game does not know: refused, nothing stored.
  auto tampered =
      step("b", b, {{"kind", "keep"}, {"index", 0}, {"keep", {{"keys", {{105, "up"}}}}}});
  EXPECT_EQ(tampered.status, 422) << tampered.body.dump();
  EXPECT_NE(tampered.body.value("reason", "").find("unknown key"), std::string::npos);
  EXPECT_EQ(stored(), "b_keeps ashots0");

  int goals_a = 0, goals_b = 0;
  const char* b_ways[] = {"right", "none", "none", "left", "right"};
  for (int i = 0; i < 5; ++i) {
    auto r = step("b", b, {{"kind", "keep"}, {"index", i}, {"keep", keys(b_ways[i])}});
    ASSERT_EQ(r.status, 200) << i << r.body.dump();
    const std::string alone = verify_alone(dir, seed, i, shots[i], keys(b_ways[i]));
    EXPECT_EQ(r.body["outcome"], alone.rfind("no goal", 0) == 0 ? "no goal" : "goal") << i << alone;
    goals_a += r.body["outcome"] == "goal";
    if (i == 0) {
      EXPECT_EQ(r.body["outcome"], "no goal") << "the keeper held the way of the corner";
    }
    if (i == 2) { EXPECT_EQ(r.body["outcome"], "goal") << "nobody kept the third turn's shot"; }
  }
  json b_shots = {swipe(150, 200), swipe(150, 200), swipe(390, 230), swipe(270, 200),
                  swipe(390, 230)};
  ASSERT_EQ(step("b", b, {{"kind", "shots"}, {"shots", b_shots}}).status, 200);
  const char* a_ways[] = {"none", "right", "left", "none", "left"};
  for (int i = 0; i < 5; ++i) {
    auto view = call(port_, "/v1/duels/" + code_ + "?role=a&secret=" + a, {}, false);
    EXPECT_EQ(view.body["next_shot"]["shot"], b_shots[i]);
    auto r = step("a", a, {{"kind", "keep"}, {"index", i}, {"keep", keys(a_ways[i])}});
    ASSERT_EQ(r.status, 200) << i << r.body.dump();
    const std::string alone = verify_alone(dir, seed, i, b_shots[i], keys(a_ways[i]));
    EXPECT_EQ(r.body["outcome"], alone.rfind("no goal", 0) == 0 ? "no goal" : "goal") << i << alone;
    goals_b += r.body["outcome"] == "goal";
    if (i == 0) { EXPECT_EQ(r.body["outcome"], "goal") << "the left corner, not kept"; }
    if (i == 2) {
      EXPECT_EQ(r.body["outcome"], "no goal") << "the keeper held the way of the shot";
    }
  }
  auto end = call(port_, "/v1/duels/" + code_ + "?role=b&secret=" + b, {}, false);
  EXPECT_EQ(end.body["state"], "finished");
  EXPECT_EQ(end.body["score"], json({{"a", goals_a}, {"b", goals_b}}));
  EXPECT_EQ(stored(),
            "finished ashots0 bkeep0 bkeep1 bkeep2 bkeep3 bkeep4 bshots0 akeep0 akeep1 akeep2 "
            "akeep3 akeep4");
}

INSTANTIATE_TEST_SUITE_P(Storage, DuelGameTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace topbins::publisher::test
