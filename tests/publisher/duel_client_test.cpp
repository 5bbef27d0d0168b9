// The game's online duel client against the real service (its verifier the built game, SQLite in a
// temporary folder): a whole duel played by two game processes, headless and scripted (taps on the
// game's own keys, kicks, held arrow keys): A challenges and shoots five, B joins by the short code
// with --join-duel, keeps each shot (the outcome the game showed, the one the service answered and
// the one it stored are the same), shoots five; A opens the game again, reaches "YOUR TURN" from
// the menu and keeps five; both end at the service's score, and every shot is shown again from the
// recorded shots and keeps with the stored outcomes. And a step the service cannot take now stays
// on the device and goes on a later run; one it refuses shows its reason and is not lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "publisher/duel_store.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

using json = nlohmann::json;

// One script line per action, times in seconds of game time.
struct Script {
  std::vector<json> lines;
  Script& click(double t, const std::string& name) {
    lines.push_back({{"t", t}, {"click", name}});
    return *this;
  }
  Script& type(double t, const std::string& prefix, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
      click(t + 0.1 * static_cast<double>(i), prefix + text[i]);
    return *this;
  }
  Script& key(double t, const std::string& name, bool release = false) {
    json l = {{"t", t}, {"key", name}};
    if (release) l["release"] = true;
    lines.push_back(l);
    return *this;
  }
  // A kick at the goal's point (x, y) on the goal line, as a swipe of 250 pixels up to it.
  Script& kick(double t, double x, double y) {
    lines.push_back({{"t", t}, {"kick", {{"aim", {x, y, 0}}, {"up", 250}}}});
    return *this;
  }
  std::string text() const {
    std::string s;
    for (const json& l : lines) s += l.dump() + "\n";
    return s;
  }
};

struct Trace {
  int status = -1;
  std::vector<json> lines;
  std::string err;
  // The log lines that start with `prefix`, without it.
  std::vector<std::string> logs(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const json& l : lines)
      if (l.value("event", "") == "log" && l.value("text", "").rfind(prefix, 0) == 0)
        out.push_back(l["text"].get<std::string>().substr(prefix.size()));
    return out;
  }
  bool logged(const std::string& text) const {
    for (const std::string& s : logs(text))
      if (s.empty()) return true;
    return false;
  }
  // Every text the label `name` was given, in order.
  std::vector<std::string> texts(const std::string& name) const {
    std::vector<std::string> out;
    for (const json& l : lines)
      if (l.value("event", "") == "text" && l.value("name", "") == name) out.push_back(l["text"]);
    return out;
  }
  std::string last_text(const std::string& name) const {
    auto all = texts(name);
    return all.empty() ? "" : all.back();
  }
  bool shown(const std::string& name) const {
    for (const json& l : lines)
      if (l.value("event", "") == "active" && l.value("name", "") == name &&
          l.value("active", false))
        return true;
    return false;
  }
};

// "goal" or "no goal" from a line "goal area Left" / "no goal area None".
std::string verdict(const std::string& line) {
  return line.rfind("no goal", 0) == 0 ? "no goal" : line.rfind("goal", 0) == 0 ? "goal" : line;
}

class DuelClientTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = "sqlite:" + (dir_ / "publisher.db").string(); }

  // The service on a port of its own; `now` fixes its clock, `verifier` is the game unless given.
  void serve(const std::string& now = "", const std::string& verifier = TOPBINS_GAME_BINARY) {
    server_.reset();
    std::vector<std::string> args = {"serve",
                                     "--db",
                                     db_,
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--content",
                                     sample_assets().string(),
                                     "--access-log",
                                     "off",
                                     "--verifier",
                                     verifier};
    if (!now.empty()) args.insert(args.end(), {"--duel-now", now});
    server_ = std::make_unique<Child>(args);
    port_ = server_->listening_port();
    ASSERT_NE(port_, 0) << server_->err();
    std::ofstream(dir_ / "settings.json")
        << json{{"publisher_url", base()}, {"geolocation_url", base() + "geo"}}.dump();
  }
  void stop() {
    if (!server_) return;
    server_->signal(SIGTERM);
    server_->wait_exit(std::chrono::seconds(10));
    server_.reset();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // One game process, headless, on the data folder of `player`.
  Trace play(const std::string& player, const std::string& scene, const Script& script,
             double until, const std::string& extra = "") {
    static int run = 0;
    const std::string tag = player + std::to_string(++run);
    std::ofstream(dir_ / (tag + ".jsonl")) << script.text();
    const std::string cmd =
        std::string(TOPBINS_GAME_BINARY) + " --headless --seed 3 --pref PolicyAccepted=1" +
        " --settings " + (dir_ / "settings.json").string() + " --data-dir " +
        (dir_ / player).string() + " --scene " + scene + " --script " +
        (dir_ / (tag + ".jsonl")).string() + " --until " + std::to_string(until) + " --trace " +
        (dir_ / (tag + ".trace")).string() + " " + extra + " 2>" + (dir_ / (tag + ".err")).string();
    Trace t;
    t.status = std::system(cmd.c_str());
    t.err = read_file(dir_ / (tag + ".err"));
    std::istringstream in(read_file(dir_ / (tag + ".trace")));
    for (std::string line; std::getline(in, line);) t.lines.push_back(json::parse(line));
    return t;
  }

  // The stored duel: its state and steps, "b_keeps ashots0 bkeep0".
  std::string stored(const std::string& code) {
    auto store = open_duel_store(db_);
    auto d = store->find(code);
    std::string out = d ? d->state : "none";
    for (const auto& s : store->steps(code)) out += " " + s.role + s.kind + std::to_string(s.index);
    return out;
  }
  // The stored outcome of each keep step of `role`, by index.
  std::vector<std::string> outcomes(const std::string& code, const std::string& role) {
    std::vector<std::string> out(5);
    for (const auto& s : open_duel_store(db_)->steps(code))
      if (s.role == role && s.kind == "keep" && s.index >= 0 && s.index < 5)
        out[static_cast<size_t>(s.index)] = s.outcome;
    return out;
  }
  std::string code_of(const std::string& short_code) {
    auto d = open_duel_store(db_)->find_short(short_code);
    return d ? d->code : "";
  }

  // The challenger's first run: the duel screen, CHALLENGE A FRIEND, the name, five kicks.
  static Script challenge() {
    Script s;
    s.click(0.5, "ChallengeButton").type(0.6, "DuelNameKey", "ANN").click(1.0, "DuelNameOkButton");
    const double xs[] = {-3.4, 3.4, -3.4, 3.4, 0};
    for (int i = 0; i < 5; ++i) s.kick(2 + 6 * i, xs[i], 1.8);
    return s;
  }

  TempDir dir_;
  std::string db_;
  std::unique_ptr<Child> server_;
  int port_ = 0;
};

TEST_F(DuelClientTest, TwoGamesPlayAWholeDuelDecidedByTheService) {
  serve();
  // A challenges: the duel is made, his five shots go as one step, the code and the link are shown.
  const Trace a1 = play("a", "DuelScene", challenge(), 36);
  ASSERT_EQ(a1.status, 0) << a1.err;
  const auto made = a1.logs("Duel online: made, short code ");
  ASSERT_EQ(made.size(), 1u) << a1.err;
  const std::string short_code = made[0];
  const std::string code = code_of(short_code);
  ASSERT_FALSE(code.empty()) << short_code;
  EXPECT_EQ(a1.logs("Duel: turn ").size(), 5u);
  EXPECT_TRUE(a1.logged("Duel online: sent shots"));
  EXPECT_TRUE(a1.shown("DuelWaitPanel"));
  EXPECT_EQ(a1.last_text("DuelWaitCode"), short_code);
  EXPECT_EQ(a1.last_text("DuelWaitLink"), base() + "play/?duel=" + code);
  EXPECT_EQ(a1.last_text("DuelWaitTitle"), "WAITING FOR YOUR FRIEND");
  // Outcomes against a keeper who stands are not shown: the friend's keeping decides them.
  EXPECT_TRUE(a1.texts("ShotOutcomeShow").empty());
  EXPECT_EQ(stored(code), "b_keeps ashots0");

  // B joins by the short code; he holds left, then right from 12 s on; then he shoots five.
  Script b;
  b.key(0.1, "Left").type(0.3, "DuelNameKey", "BOB").click(0.7, "DuelNameOkButton");
  b.key(12, "Left", true).key(12, "Right");
  const double bxs[] = {3.4, -3.4, 0, 3.4, -3.4};
  for (int i = 0; i < 5; ++i) b.kick(36 + 6 * i, bxs[i], 1.8);
  const Trace b1 = play("b", "MainMenu", b, 70, "--join-duel " + short_code);
  ASSERT_EQ(b1.status, 0) << b1.err;
  EXPECT_TRUE(b1.logged("Duel online: joined as b"));
  // Each keep: the outcome the game showed as the shot flew, the service's answer and the stored
  // one.
  const auto b_shown = b1.logs("Duel: turn ");
  const auto b_answers = b1.logs("Duel online: keep ");
  ASSERT_EQ(b_answers.size(), 5u) << b1.err;
  ASSERT_EQ(b_shown.size(), 10u);  // five kept, five shot
  const auto b_stored = outcomes(code, "b");
  std::set<std::string> kinds;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b_answers[i], std::to_string(i + 1) + " " + b_stored[i]);
    EXPECT_EQ(verdict(b_shown[i].substr(2)), b_stored[i]);
    kinds.insert(b_stored[i]);
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"goal", "no goal"}))
      << "a goal and a save among the keeps";
  // The service agreed with every outcome the game's own banner showed: its word never had to be shown.
  std::vector<std::string> b_outcomes = b1.texts("DuelOnlineOutcome");
  b_outcomes.erase(std::remove(b_outcomes.begin(), b_outcomes.end(), ""), b_outcomes.end());
  EXPECT_TRUE(b_outcomes.empty()) << b_outcomes.front();
  EXPECT_TRUE(b1.logged("Duel online: sent shots"));
  EXPECT_EQ(b1.last_text("DuelWaitTitle"), "WAITING FOR ANN");
  EXPECT_EQ(stored(code), "a_keeps ashots0 bkeep0 bkeep1 bkeep2 bkeep3 bkeep4 bshots0");

  // A again, from the menu: YOUR TURN, five keeps (right, then left from 14 s), the result, every
  // shot.
  Script a;
  a.click(1.0, "YourTurnButton").key(1.1, "Right").key(14, "Right", true).key(14, "Left");
  a.click(40, "SeeEveryShotButton");
  const Trace a2 = play("a", "MainMenu", a, 110);
  ASSERT_EQ(a2.status, 0) << a2.err;
  EXPECT_TRUE(a2.logged("Duel online: your turn"));
  EXPECT_EQ(a2.texts("YourTurnButtonText").back(), "YOUR TURN");
  const auto a_answers = a2.logs("Duel online: keep ");
  ASSERT_EQ(a_answers.size(), 5u) << a2.err;
  const auto a_stored = outcomes(code, "a");
  const auto a_shown = a2.logs("Duel: turn ");
  ASSERT_EQ(a_shown.size(), 15u);  // five kept, then the ten half-turns again
  int goals_a = 0, goals_b = 0;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a_answers[i], std::to_string(i + 1) + " " + a_stored[i]);
    EXPECT_EQ(verdict(a_shown[i].substr(2)), a_stored[i]);
    goals_a += b_stored[i] == "goal";
    goals_b += a_stored[i] == "goal";
    // Shown again turn by turn: A's shot kept by B, then B's kept by A.
    EXPECT_EQ(a_shown[5 + 2 * i].substr(0, 2), std::to_string(i + 1) + " ");
    EXPECT_EQ(verdict(a_shown[5 + 2 * i].substr(2)), b_stored[i]);
    EXPECT_EQ(verdict(a_shown[6 + 2 * i].substr(2)), a_stored[i]);
  }
  EXPECT_EQ(stored(code).substr(0, 9), "finished ");
  const std::string score = std::to_string(goals_a) + "-" + std::to_string(goals_b);
  EXPECT_EQ(a2.logs("Duel online: finished "), (std::vector<std::string>{score, score}));
  const std::string winner = goals_a == goals_b  ? "Duel"
                             : goals_a > goals_b ? "ANN WINS"
                                                 : "BOB WINS";
  const std::string line =
      "ANN  " + std::to_string(goals_a) + " - " + std::to_string(goals_b) + "  BOB";
  EXPECT_EQ(a2.last_text("TextResult"), winner);
  EXPECT_EQ(a2.last_text("TextScore"), line);

  // B opens the game again: the menu offers the result, and it is the service's.
  const Trace b2 = play("b", "MainMenu", Script().click(1.0, "YourTurnButton"), 4);
  ASSERT_EQ(b2.status, 0) << b2.err;
  EXPECT_EQ(b2.last_text("YourTurnButtonText"), "DUEL RESULT");
  EXPECT_EQ(b2.logs("Duel online: finished "), std::vector<std::string>{score});
  EXPECT_EQ(b2.last_text("TextResult"), winner);
  EXPECT_EQ(b2.last_text("TextScore"), line);
  // Seen: the next menu asks nothing and shows nothing.
  const Trace b3 = play("b", "MainMenu", Script(), 2);
  EXPECT_FALSE(b3.shown("YourTurnButton"));
  EXPECT_TRUE(b3.logs("Duel online: ").empty());
}

TEST_F(DuelClientTest, AStepTheServiceCannotTakeIsKeptAndARefusedOneShowsWhy) {
  // The service answers but cannot verify now (no verifier): the shots stay on the device.
  serve("2027-01-01T00:00:00Z", (dir_ / "no-verifier").string());
  const Trace a1 = play("a", "DuelScene", challenge(), 36);
  ASSERT_EQ(a1.status, 0) << a1.err;
  const auto made = a1.logs("Duel online: made, short code ");
  ASSERT_EQ(made.size(), 1u) << a1.err;
  const std::string code = code_of(made[0]);
  EXPECT_EQ(a1.last_text("DuelOnlineStatus"), "OFFLINE: YOUR SHOTS ARE KEPT AND GO LATER");
  EXPECT_EQ(a1.logs("Duel online: the service did not answer (").size(), 1u);
  EXPECT_EQ(stored(code), "a_shoots");

  // Away: the menu shows nothing and says nothing; the step stays.
  stop();
  const Trace a2 = play("a", "MainMenu", Script(), 3);
  ASSERT_EQ(a2.status, 0) << a2.err;
  EXPECT_FALSE(a2.shown("YourTurnButton"));
  EXPECT_EQ(a2.logs("Duel online: shots not sent from the menu (").size(), 1u);
  for (const json& l : a2.lines) {
    if (l.value("event", "") == "text") {
      EXPECT_EQ(l["text"].get<std::string>().find("REFUSED"), std::string::npos) << l.dump();
    }
  }

  // Eight days on the duel has expired: the step is refused, the menu says so and the duel's screen
  // shows the reason; nothing is stored.
  serve("2027-01-09T00:00:00Z");
  const Trace a3 = play("a", "MainMenu", Script().click(1.0, "YourTurnButton"), 3);
  ASSERT_EQ(a3.status, 0) << a3.err;
  EXPECT_EQ(a3.texts("YourTurnButtonText").back(), "DUEL: REFUSED");
  EXPECT_EQ(a3.logs("Duel online: shots refused (410): ").size(), 2u);
  EXPECT_EQ(a3.last_text("DuelOnlineStatus"), "REFUSED: THE DUEL IS EXPIRED");
  EXPECT_EQ(stored(code), "a_shoots");

  // Back to a day within the week: the same shots, kept through all of it, go and are stored.
  stop();
  serve("2027-01-02T00:00:00Z");
  const Trace a4 = play("a", "MainMenu", Script(), 3);
  ASSERT_EQ(a4.status, 0) << a4.err;
  EXPECT_TRUE(a4.logged("Duel online: sent shots"));
  EXPECT_FALSE(a4.shown("YourTurnButton")) << "the friend's turn now";
  EXPECT_EQ(stored(code), "b_keeps ashots0");
}

// Joining by the long code or the short one, and what the screen says when the service refuses or is
// away: each case one game process against the real service.
TEST_F(DuelClientTest, JoiningAndChallengingShowWhatTheServiceSays) {
  serve();
  httplib::Client cli("127.0.0.1", port_);
  auto made = cli.Post("/v1/duels", R"({"name":"Ann"})", "application/json");
  ASSERT_TRUE(made && made->status == 201);
  const json duel = json::parse(made->body);
  const std::string code = duel["code"];
  const Script named = Script().type(0.3, "DuelNameKey", "BOB").click(0.7, "DuelNameOkButton");
  struct Case {
    const char* player;
    std::string join;
    const char* log;     // the client's own line
    const char* status;  // the last status line on the screen
  };
  for (const Case& c : {
           Case{"b", code, "Duel online: joined as b", ""},
           Case{"c", code, "Duel online: not joined (somebody joined this duel already)",
                "NOT JOINED: SOMEBODY JOINED THIS DUEL ALREADY"},
           Case{"d", "ZZZZZZ", "Duel online: no duel of short code ZZZZZZ (no such duel)",
                "NO DUEL ZZZZZZ: NO SUCH DUEL"},
           Case{"e", "no-such-duel-code-at-all", "Duel online: not joined (no such duel)",
                "NOT JOINED: NO SUCH DUEL"},
       }) {
    SCOPED_TRACE(c.join);
    const Trace t = play(c.player, "MainMenu", named, 3, "--join-duel " + c.join);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(t.logged(c.log)) << t.err;
    EXPECT_EQ(t.last_text("DuelOnlineStatus"), c.status);
  }
  // The friend who joined waits for the challenger's shots: no invitation of his own.
  const Trace b = play("b", "MainMenu", Script(), 3, "--join-duel " + code);
  EXPECT_EQ(b.last_text("DuelWaitTitle"), "WAITING FOR Ann");
  for (const json& l : b.lines) {
    if (l.value("name", "") == "DuelWaitInvite" && l.value("event", "") == "active") {
      EXPECT_FALSE(l["active"].get<bool>());
    }
  }
  EXPECT_EQ(stored(code), "a_shoots");

  // Away: the challenge says so and the duel screen is as it was.
  stop();
  Script challenge_only;
  challenge_only.click(0.5, "ChallengeButton").type(0.6, "DuelNameKey", "ANN").click(1.0, "DuelNameOkButton");
  const Trace away = play("f", "DuelScene", challenge_only, 3);
  ASSERT_EQ(away.status, 0) << away.err;
  EXPECT_EQ(away.last_text("DuelOnlineStatus"), "THE DUEL SERVICE IS NOT ANSWERING");
  EXPECT_EQ(away.logs("Duel online: no duel made (").size(), 1u);
  bool back = false;
  for (const json& l : away.lines)
    if (l.value("name", "") == "ChallengeButton" && l.value("event", "") == "active")
      back = l["active"].get<bool>();
  EXPECT_TRUE(back) << "the challenge can be tried again";
}

}  // namespace
}  // namespace topbins::publisher::test
