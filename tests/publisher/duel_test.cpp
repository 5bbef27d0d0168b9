// The online duel through the real service: `serve` with a verifier that decides half-turns by a
// rule the tests know (fake_verifier verify-duel: the shot goes to the side of its "up" event, the
// keeper saves by holding that way from the strike), on SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <nlohmann/json.hpp>
#include <regex>

#include "publisher/duel_store.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

using json = nlohmann::json;

// The service's clock for a test unless serve() is given another time. The expiry test counts its
// dates from here, so moving this means moving those too.
constexpr const char* kMade = "2027-01-02T10:00:00Z";

// A swipe released on the left (x < 540) or the right half of a 1080-wide canvas.
json shot(bool left, int tag = 0) {
  // The tag shifts x by a few pixels so that shots to the same side still differ: five_shots puts
  // tags 0 and 2 at 300 and 302. Tags up to 4 stay well on their side of 540, so the verifier's
  // decision does not change.
  const int x = left ? 300 + tag : 800 + tag;
  // The JSON library turns a braced list into an object only when its elements are pairs that
  // begin with a string. The events begin with a frame number and so stay arrays, as the verifier
  // wants them. Frame 12, the "up", is the strike that the keeps are timed against.
  return {{"events", {{5, "down", 540, 300}, {9, "move", (540 + x) / 2, 600}, {12, "up", x, 900}}},
          {"size", {1080, 1920}}};
}
// The length of `left` decides how many shots are sent, which lets a test send a list of four.
json five_shots(const std::vector<bool>& left) {
  json shots = json::array();
  for (std::size_t i = 0; i < left.size(); ++i) shots.push_back(shot(left[i], static_cast<int>(i)));
  return shots;
}
// Holds `way` from frame 20 on (after the strike at 12), or from frame 0 (before it).
json keep(const std::string& way, int from = 20) { return {{"keys", {{from, way}}}}; }

// A status of 0 means that no HTTP answer came at all, so it fails any comparison with an expected
// status. The retry_after text is empty when the answer has no such header.
struct Answer {
  int status = 0;
  json body;
  std::string retry_after;
};

Answer call(int port, const std::string& method, const std::string& path, const json& body = {}) {
  // A client for each call, so the threads of the tests that send at once share no connection.
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(5);
  cli.set_read_timeout(30);
  auto res = method == "GET" ? cli.Get(path.c_str())
                             : cli.Post(path.c_str(), body.dump(), "application/json");
  if (!res) return {};
  // With exceptions off, a body that is not JSON gives a discarded value instead of throwing, and
  // the status can still be checked.
  return {res->status, json::parse(res->body, nullptr, false),
          res->get_header_value("Retry-After")};
}

// One player's credentials. Tests also build mismatched ones, such as role "b" with a's secret, to
// see them refused.
struct Side {
  std::string role, secret;
};

// A test calls serve() first, since SetUp only prepares the database, and then makes a duel, by
// make_and_join() or by hand. The helpers view, shots, keeps and stored work on the duel in code_,
// so it must be set before them.
class DuelTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test meets an unset db_.
    if (GetParam() == "postgresql" && postgres_address().empty()) GTEST_SKIP() << kNoPostgres;
    db_ = make_db(GetParam());
  }

  void serve(const std::string& now = kMade) {
    // Destroys the earlier Child before the next is built. Assignment alone would construct the
    // new one first, and two would exist at once on the same database. Tests call serve() again to
    // move the clock while the stored duels stay.
    server_.reset();
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"serve", "--db", db_.db_value, "--listen", "127.0.0.1:0",
                                 "--content", sample_assets().string(), "--access-log", "off",
                                 "--verifier", TOPBINS_FAKE_VERIFIER, "--duel-now", now});
    // Port 0 in --listen lets the system pick a free port, so the real one has to be asked for
    // after each start.
    port_ = server_->listening_port();
    ASSERT_NE(port_, 0) << server_->err();
  }

  // A made duel joined by the friend: its code, and both sides.
  void make_and_join() {
    auto made = call(port_, "POST", "/v1/duels", {{"name", "Ann"}});
    ASSERT_EQ(made.status, 201) << made.body.dump();
    code_ = made.body["code"];
    a_ = {"a", made.body["secret"]};
    auto joined = call(port_, "POST", "/v1/duels/" + code_ + "/join", {{"name", "Bob"}});
    ASSERT_EQ(joined.status, 200) << joined.body.dump();
    b_ = {"b", joined.body["secret"]};
    EXPECT_EQ(joined.body["seed"], made.body["seed"]);
  }

  Answer view(const Side& s) {
    return call(port_, "GET", "/v1/duels/" + code_ + "?role=" + s.role + "&secret=" + s.secret);
  }
  Answer shots(const Side& s, const json& list) {
    return call(port_, "POST", "/v1/duels/" + code_ + "/steps",
                {{"role", s.role}, {"secret", s.secret}, {"kind", "shots"}, {"shots", list}});
  }
  Answer keeps(const Side& s, int index, const json& k) {
    return call(
        port_, "POST", "/v1/duels/" + code_ + "/steps",
        {{"role", s.role}, {"secret", s.secret}, {"kind", "keep"}, {"index", index}, {"keep", k}});
  }

  // What is stored of the duel: its state and its steps' keys and outcomes.
  std::string stored() {
    // Reads the database directly instead of asking the service, so a test sees what was really
    // written, even where a view would hide it or show another state.
    auto store = open_duel_store(db_.db_value);
    auto d = store->find(code_);
    std::string out = d ? d->state : "(none)";
    for (const auto& s : store->steps(code_))
      out += " " + s.role + ":" + s.kind + ":" + std::to_string(s.index) + ":" + s.outcome;
    return out;
  }

  // Declared before server_ and so destroyed after it: the service's Child goes first, then the
  // database holder.
  DbHolder db_;
  std::unique_ptr<Child> server_;
  int port_ = 0;
  std::string code_;
  Side a_, b_;
};

TEST_P(DuelTest, AWholeDuelIsDecidedByTheServiceAndEachSideSeesOnlyWhatItMay) {
  serve();
  auto made = call(port_, "POST", "/v1/duels", {{"name", "Ann"}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const std::string code = made.body["code"];
  // The alphabet needs no escaping in a URL, and the helpers rely on that when they paste the code
  // into a path.
  EXPECT_TRUE(std::regex_match(code, std::regex("[A-Za-z0-9_-]{22,}"))) << code;
  // The short code's alphabet leaves out I, O, 0 and 1, which are easily confused when read aloud
  // or typed.
  EXPECT_TRUE(
      std::regex_match(made.body["short"].get<std::string>(), std::regex("[A-HJ-NP-Z2-9]{6}")));
  EXPECT_TRUE(
      std::regex_match(made.body["secret"].get<std::string>(), std::regex("[0-9a-f]{32,}")));
  EXPECT_EQ(made.body["link"], "/play/?duel=" + code);
  EXPECT_EQ(made.body["role"], "a");
  auto found = call(port_, "GET", "/v1/duels/short/" + made.body["short"].get<std::string>());
  ASSERT_EQ(found.status, 200);
  EXPECT_EQ(found.body["code"], code);

  code_ = code;
  a_ = {"a", made.body["secret"]};
  auto joined = call(port_, "POST", "/v1/duels/" + code_ + "/join", {{"name", "Bob"}});
  ASSERT_EQ(joined.status, 200) << joined.body.dump();
  b_ = {"b", joined.body["secret"]};
  EXPECT_EQ(joined.body["role"], "b");
  EXPECT_EQ(joined.body["seed"], made.body["seed"]);

  auto first = view(a_);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(first.body["state"], "a_shoots");
  EXPECT_EQ(first.body["turn_of"], "a");
  EXPECT_EQ(first.body["names"], json({{"a", "Ann"}, {"b", "Bob"}}));
  EXPECT_FALSE(first.body.contains("next_shot"));

  const std::vector<bool> a_left = {true, false, true, true, false};
  auto sent = shots(a_, five_shots(a_left));
  ASSERT_EQ(sent.status, 200) << sent.body.dump();
  // The whole body is compared, so an extra field, such as an early outcome shown to the shooter,
  // would fail here.
  EXPECT_EQ(sent.body, json({{"accepted", true}, {"state", "b_keeps"}}));

  // b keeps the right way for shots 0 and 1 (saves), the wrong way for the rest (goals), and in
  // shot 3 holds the right way only before the strike... then the wrong way after.
  const char* b_way[] = {"left", "right", "right", "none", "right"};
  // The strike is at frame 12 and the keys come at 20, so a keep saves when its way is the shot's
  // side. Shots 0, 1 and 4 go left, right, right and are met by the same ways. Shots 2 and 3 both
  // go left and meet "right" and "none", which makes a's two goals.
  const char* b_outcome[] = {"no goal", "no goal", "goal", "goal", "no goal"};
  for (int i = 0; i < 5; ++i) {
    auto v = view(b_);
    ASSERT_EQ(v.status, 200);
    EXPECT_EQ(v.body["state"], "b_keeps");
    EXPECT_EQ(v.body["turn_of"], "b");
    ASSERT_TRUE(v.body.contains("next_shot")) << v.body.dump();
    EXPECT_EQ(v.body["next_shot"], json({{"index", i}, {"turn", i}, {"shot", shot(a_left[i], i)}}));
    EXPECT_EQ(v.body["outcomes"].size(), static_cast<std::size_t>(i));  // each after keeping it
    // The shooter's view is taken while b is still keeping: neither the waiting shot nor any
    // outcome so far may show in it.
    auto mine = view(a_);
    EXPECT_FALSE(mine.body.contains("next_shot"));
    EXPECT_EQ(mine.body["outcomes"], json::array()) << "a sees none of his own shots' outcomes";
    auto k = keeps(b_, i, keep(b_way[i]));
    ASSERT_EQ(k.status, 200) << i << k.body.dump();
    EXPECT_EQ(k.body["outcome"], b_outcome[i]) << i;
    // The fifth keep, index 4, ends b's keeping and makes him the shooter. The states run
    // a_shoots, b_keeps, b_shoots, a_keeps, finished.
    EXPECT_EQ(k.body["state"], i < 4 ? "b_keeps" : "b_shoots");
  }
  const std::vector<bool> b_left = {false, false, true, false, true};
  ASSERT_EQ(shots(b_, five_shots(b_left)).status, 200);
  const char* a_way[] = {"right", "left", "left", "left", "right"};
  // b's shots go right, right, left, right, left against right, left, left, left, right: saved at
  // 0 and 2, goals at 1, 3 and 4, so b scores 3.
  const char* a_outcome[] = {"no goal", "goal", "no goal", "goal", "goal"};
  for (int i = 0; i < 5; ++i) {
    auto v = view(a_);
    EXPECT_EQ(v.body["state"], "a_keeps");
    EXPECT_EQ(v.body["next_shot"]["shot"], shot(b_left[i], i));
    EXPECT_FALSE(view(b_).body.contains("next_shot"));
    auto k = keeps(a_, i, keep(a_way[i]));
    ASSERT_EQ(k.status, 200) << i << k.body.dump();
    EXPECT_EQ(k.body["outcome"], a_outcome[i]) << i;
  }
  // Once finished, both sides get the same full picture, with all ten outcomes and both lists of
  // shots, which were held back during play.
  for (const Side& s : {a_, b_}) {
    auto end = view(s);
    ASSERT_EQ(end.status, 200);
    EXPECT_EQ(end.body["state"], "finished");
    EXPECT_EQ(end.body["turn_of"], nullptr);
    EXPECT_EQ(end.body["score"], json({{"a", 2}, {"b", 3}})) << s.role;
    EXPECT_EQ(end.body["outcomes"].size(), 10u);
    EXPECT_EQ(end.body["shots"]["a"], five_shots(a_left));
    EXPECT_EQ(end.body["shots"]["b"], five_shots(b_left));
  }
  EXPECT_EQ(stored(),
            "finished a:shots:0: b:keep:0:no goal b:keep:1:no goal b:keep:2:goal b:keep:3:goal "
            "b:keep:4:no goal b:shots:0: a:keep:0:no goal a:keep:1:goal a:keep:2:no goal "
            "a:keep:3:goal a:keep:4:goal");
  // A finished duel takes no more steps; its last one sent again is answered the same.
  EXPECT_EQ(keeps(a_, 4, keep("left")).status, 410);
  // Index 4 is stored with "right". The same keep again gets its stored outcome, while "left" just
  // above is a new step and gets 410, so a repeat has to be recognised before the finished state
  // refuses it.
  EXPECT_EQ(keeps(a_, 4, keep(a_way[4])).body["outcome"], "goal");
}

TEST_P(DuelTest, RefusedStepsAreAnsweredWithTheirReasonAndChangeNothing) {
  serve();
  make_and_join();
  // A shot never released, and one past the frames, refused by the verifier before anything.
  json unreleased = five_shots({true, true, true, true, true});
  // Without an "up" event the verifier finds no strike. Only shot 2 is spoiled, yet the list is
  // refused as a whole.
  unreleased[2]["events"] = {{5, "down", 540, 300}, {9, "move", 540, 600}};
  json too_late = five_shots({true, true, true, true, true});
  // Moves the "up" of the last shot to frame 2000; frames must be below 900.
  too_late[4]["events"][2][0] = 2000;
  for (const auto& bad : {unreleased, too_late}) {
    auto r = shots(a_, bad);
    EXPECT_EQ(r.status, 422) << r.body.dump();
    EXPECT_EQ(stored(), "a_shoots");
  }
  EXPECT_EQ(shots(a_, five_shots({true, false, true, false, true})).status, 200);
  const std::string after_shots = stored();
  EXPECT_EQ(after_shots, "b_keeps a:shots:0:");

  const json guessed = "AAAAAAAAAAAAAAAAAAAAAA";
  // Each case below must leave exactly this behind. They run in order on one duel, so a step
  // wrongly stored by one would also upset those after it.
  struct Case {
    const char* what;
    std::function<Answer()> send;
    int status;
    const char* reason;  // a part of it
  };
  // b has five shots to keep here. The refusals are ordered: a list of four shots from b gets 422
  // for its count although it is also out of turn, and a's second, different list is "sent
  // already" and not "out of turn".
  const Case cases[] = {
      {"a keeps in b's turn", [&] { return keeps(a_, 0, keep("left")); }, 409, "out of turn"},
      {"b shoots in his keep",
       [&] {
         return shots(b_, five_shots({true, true, true, true, true}));
       },
       409, "out of turn"},
      {"b keeps the second shot first", [&] { return keeps(b_, 1, keep("left")); }, 409,
       "out of turn"},
      {"a sends other shots",
       [&] {
         return shots(a_, five_shots({false, false, false, false, false}));
       },
       409, "sent already"},
      {"a wrong secret",
       [&] {
         return keeps({"b", a_.secret}, 0, keep("left"));
       },
       403, "secret"},
      {"no role",
       [&] {
         return keeps({"c", b_.secret}, 0, keep("left"));
       },
       403, "secret"},
      {"a tampered keep",
       [&] {
         return keeps(b_, 0, {{"keys", {{20, "up"}}}});
       },
       422, "keep key"},
      {"another simulation",
       [&] {
         return call(port_, "POST", "/v1/duels/" + code_ + "/steps",
                     {{"role", "b"},
                      {"secret", b_.secret},
                      {"kind", "keep"},
                      {"index", 0},
                      {"keep", keep("left")},
                      {"sim", "topbins-sim-0"}});
       },
       422, "sim"},
      {"four shots",
       [&] {
         return shots(b_, five_shots({true, true, true, true}));
       },
       422, "five"},
      {"a guessed code",
       [&] {
         return call(port_, "POST", "/v1/duels/" + guessed.get<std::string>() + "/steps",
                     {{"role", "b"},
                      {"secret", b_.secret},
                      {"kind", "keep"},
                      {"index", 0},
                      {"keep", keep("left")}});
       },
       404, "no such duel"},
      {"a guessed code's view",
       [&] {
         return call(port_, "GET",
                     "/v1/duels/" + guessed.get<std::string>() + "?role=b&secret=" + b_.secret);
       },
       404, "no such duel"},
      {"a second join",
       [&] {
         return call(port_, "POST", "/v1/duels/" + code_ + "/join", {{"name", "Eve"}});
       },
       409, "joined"},
  };
  for (const auto& c : cases) {
    auto r = c.send();
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.dump();
    // Only a part of the reason is matched, so its wording can change around that part.
    EXPECT_NE(r.body.value("reason", "").find(c.reason), std::string::npos)
        << c.what << ": " << r.body.dump();
    EXPECT_EQ(stored(), after_shots) << c.what;
  }
  EXPECT_EQ(view({"b", a_.secret}).status, 403);

  // The same step twice: stored once, answered the same.
  auto once = keeps(b_, 0, keep("left"));
  auto twice = keeps(b_, 0, keep("left"));
  ASSERT_EQ(once.status, 200) << once.body.dump();
  EXPECT_EQ(twice.status, 200);
  EXPECT_EQ(twice.body, once.body);
  EXPECT_EQ(once.body["outcome"], "no goal");
  EXPECT_EQ(stored(), "b_keeps a:shots:0: b:keep:0:no goal");
  // Keys held before the strike are held from it: saved as well as holding after it.
  EXPECT_EQ(keeps(b_, 1, keep("right", 0)).body["outcome"], "no goal");
  // Both keys come before the strike at 12, so the later one counts: "left" from 0 gives way to
  // "right" from 10, and shot 2 goes left, a goal.
  EXPECT_EQ(keeps(b_, 2, {{"keys", {{0, "left"}, {10, "right"}}}}).body["outcome"], "goal");
}

// Steps sent at once: the same one is stored once and answered alike; of two different keeps of
// the same shot one is taken and the other refused.
TEST_P(DuelTest, StepsSentAtOnceAreStoredOnce) {
  serve();
  make_and_join();
  const json a_shots = five_shots({true, false, true, false, true});
  // The futures are kept until all requests are started. A future from std::async waits in its
  // destructor, so dropping each one would send the requests one after another.
  std::vector<std::future<Answer>> same;
  for (int i = 0; i < 4; ++i)
    same.push_back(std::async(std::launch::async, [&] { return shots(a_, a_shots); }));
  for (auto& f : same) {
    auto r = f.get();
    EXPECT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body["state"], "b_keeps");
  }
  EXPECT_EQ(stored(), "b_keeps a:shots:0:");

  std::vector<std::future<Answer>> rivals;
  // `way` is captured by value because the loop variable changes while the threads run. Shot 0
  // goes left, so "left" gives "no goal" and "right" gives "goal", and the outcome tells which
  // keep was taken.
  for (const char* way : {"left", "right", "left", "right"})
    rivals.push_back(std::async(std::launch::async, [&, way] { return keeps(b_, 0, keep(way)); }));
  std::map<int, int> statuses;
  std::string taken;
  for (auto& f : rivals) {
    auto r = f.get();
    ++statuses[r.status];
    if (r.status == 200) {
      if (taken.empty()) taken = r.body["outcome"];
      EXPECT_EQ(r.body["outcome"], taken) << "every 200 is the stored keep's answer";
    }
  }
  // The taken keep was sent twice, so its twin may get 200 as a repeat. The split is left open,
  // but nothing other than 200 or 409 is accepted.
  EXPECT_GE(statuses[200], 1);
  EXPECT_EQ(statuses[200] + statuses[409], 4) << statuses[200] << " " << statuses[409];
  EXPECT_EQ(stored(), "b_keeps a:shots:0: b:keep:0:" + taken);
}

TEST_P(DuelTest, ADuelExpiresSevenDaysAfterItWasMade) {
  serve();
  make_and_join();
  ASSERT_EQ(shots(a_, five_shots({true, false, true, false, true})).status, 200);
  const std::string before = stored();
  // Six days later it goes on; seven days later it is over for steps, joins and views.
  serve("2027-01-08T10:00:00Z");
  EXPECT_EQ(view(b_).body["state"], "b_keeps");
  // Exactly seven days after kMade, to the second, so the limit itself already counts as expired.
  serve("2027-01-09T10:00:00Z");
  auto v = view(b_);
  // An expired duel can still be viewed with 200; it is steps and joins that get 410.
  ASSERT_EQ(v.status, 200);
  EXPECT_EQ(v.body["state"], "expired");
  EXPECT_EQ(v.body["turn_of"], nullptr);
  EXPECT_FALSE(v.body.contains("next_shot"));
  auto k = keeps(b_, 0, keep("left"));
  EXPECT_EQ(k.status, 410) << k.body.dump();
  EXPECT_EQ(k.body["reason"], "the duel is expired");
  // The stored state is still b_keeps. Expiry shows in the answers and is not written to the duel.
  EXPECT_EQ(stored(), before);
  // The step already stored is still answered the same when sent again.
  EXPECT_EQ(shots(a_, five_shots({true, false, true, false, true})).status, 200);
  auto late = call(port_, "POST", "/v1/duels", {{"name", "Cid"}});
  ASSERT_EQ(late.status, 201);
  // This duel has its friend already, yet the answer is 410 and not the 409 of a second join:
  // expiry is the reason that counts.
  auto join_old = call(port_, "POST", "/v1/duels/" + code_ + "/join", {{"name", "Dan"}});
  EXPECT_EQ(join_old.status, 410);
}

TEST_P(DuelTest, ShortCodeLookupsAreRateLimitedPerAddress) {
  serve();
  auto made = call(port_, "POST", "/v1/duels", {{"name", "Ann"}});
  ASSERT_EQ(made.status, 201);
  const std::string s = made.body["short"];
  int found = 0, missing = 0;
  for (int i = 0; i < 10; ++i) {
    // Even turns ask for a code that is most likely unknown and odd turns for the real one, so
    // misses and hits both count towards the limit: ten pass, and the eleventh gets 429 although
    // its code is right.
    auto r = call(port_, "GET", "/v1/duels/short/" + (i % 2 ? s : std::string("ZZZZZZ")));
    if (r.status == 200) ++found;
    if (r.status == 404) ++missing;
  }
  // ZZZZZZ is itself a possible short code. Should the service draw it, all ten lookups find the
  // duel.
  EXPECT_EQ(found, s == "ZZZZZZ" ? 10 : 5);
  EXPECT_EQ(missing, s == "ZZZZZZ" ? 0 : 5);
  auto over = call(port_, "GET", "/v1/duels/short/" + s);
  EXPECT_EQ(over.status, 429);
  EXPECT_FALSE(over.retry_after.empty());
}

// Each test runs once for each storage, and the parameter becomes the end of the test's name, so a
// new value may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Storage, DuelTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace topbins::publisher::test
