// The daily board through the real service: `serve` with a verifier that plays runs by a rule the
// tests know (fake_verifier: 100 points a "down" event) or misbehaves, on SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <future>
#include <nlohmann/json.hpp>
#include <regex>

#include "publisher/daily_store.hpp"
#include "publisher/sha256.hpp"
#include "publisher/verifier.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Drives the served daily board with made-up records and a fake verifier, so that scores, failures
// and delays can be chosen by the test. make_record builds a run, submission wraps it with a name
// and optional player, and the fixture's post sends it and returns the parsed answer. Each test
// gets its own database in SetUp and then starts a server with the options it needs; posts need
// the port which that start sets. Results are checked twice, in the HTTP answers and in the store
// opened directly on the same database. A `fake` key in a record makes the verifier misbehave.
constexpr const char* kToday = "2027-01-02";
constexpr const char* kYesterday = "2027-01-01";

// A run record of `downs` kicks claiming `score`; `seed` tells records apart.
json make_record(const std::string& date, int downs, long long score, int seed) {
  // Each kick takes three events and starts 200 frames after the one before: the third has frames
  // 410, 412 and 414. With 2400 frames in the record, up to twelve kicks fit.
  json events = json::array();
  for (int i = 0; i < downs; ++i) {
    events.push_back({10 + 200 * i, "down", 540, 300});
    events.push_back({12 + 200 * i, "move", 540, 700});
    events.push_back({14 + 200 * i, "up", 540, 900});
  }
  // The score is written as given and not derived from `downs`, so a test can claim too much: 3
  // downs with 400 claimed is played as 300. Equal arguments give an equal record, which counts as
  // the same run.
  return {{"kind", "topbins-daily-run"},
          {"version", 1},
          {"sim", "test"},
          {"date", date},
          {"seed", seed},
          {"size", {1080, 1920}},
          {"steps", {{"dt", 1.0 / 60}, {"frames", 2400}}},
          {"events", events},
          {"score", score}};
}

struct Answer {
  int status = 0;
  json body;
  std::string retry_after;
};

Answer post_json(int port, const std::string& path, const std::string& body,
                 const std::string& real_ip = "") {
  // Each call has its own client, so tests may call this from several threads at once.
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(5);
  cli.set_read_timeout(30);
  httplib::Headers headers;
  // Without a real_ip the header is left out. It matters to the service when it is started with
  // `--trusted-proxy`.
  if (!real_ip.empty()) headers.emplace("X-Real-IP", real_ip);
  auto res = cli.Post(path.c_str(), headers, body, "application/json");
  if (!res) return {};
  return {res->status, json::parse(res->body, nullptr, false),
          res->get_header_value("Retry-After")};
}

// The Retry-After field stays empty here whatever the service sent, so use post_json to check that
// header.
Answer get_json(int port, const std::string& path) {
  auto r = get(port, path);
  return {r.status, json::parse(r.body, nullptr, false), ""};
}

std::string runs_path(const std::string& date) { return "/v1/daily/" + date + "/runs"; }

json submission(const json& record, const std::string& name, const json& player = nullptr) {
  json s = {{"record", record}, {"name", name}};
  // Leaving the key out asks the service for a new player, whose id and secret come back in the
  // answer.
  if (!player.is_null()) s["player"] = player;
  return s;
}

std::string fake_verifier() { return TOPBINS_FAKE_VERIFIER; }

// The record and secret hashes: the standard's vectors and the lengths around a block's end.
TEST(Sha256, MatchesKnownDigests) {
  // Padding adds at least 9 bytes to a text, one marker byte and eight for the length. 55 + 9 = 64
  // just fills one block, while 56 needs a second. 63, 64 and 65 cross the block size itself, and
  // 1000 runs over many blocks.
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(sha256_hex(text), digest) << text.size();
}

class DailyTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Makes the database but starts no server, since the tests differ in their options.
  void SetUp() override {
    if (GetParam() == "postgresql" && postgres_address().empty()) GTEST_SKIP() << kNoPostgres;
    db_ = make_db(GetParam());
  }

  // A serving child with the fake verifier and today fixed; `extra` options after.
  void serve(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"serve",
                                     "--db",
                                     db_.db_value,
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--content",
                                     sample_assets().string(),
                                     "--access-log",
                                     "off",
                                     "--verifier",
                                     fake_verifier(),
                                     "--today",
                                     kToday};
    args.insert(args.end(), extra.begin(), extra.end());
    // Replacing server_ also destroys a server started earlier in the same test.
    server_ = std::make_unique<Child>(args);
    port_ = server_->listening_port();
    ASSERT_NE(port_, 0) << server_->err();
  }

  // The date sets only the path. The record carries its own, so the two can be made to disagree.
  Answer post(const json& body, const std::string& date = kToday, const std::string& ip = "") {
    return post_json(port_, runs_path(date), body.dump(), ip);
  }

  // Opens a store of its own while the server may still be running, so it shows what was really
  // written and not the board the service holds in memory.
  std::unique_ptr<DailyStore> store() { return open_daily_store(db_.db_value); }

  // Declared before server_, so it is destroyed after it.
  DbHolder db_;
  std::unique_ptr<Child> server_;
  int port_ = 0;
};

TEST_P(DailyTest, AcceptedRunsAreRankedAndTheBoardShowsThePlayersNeighbours) {
  serve();
  auto first = post(submission(make_record(kToday, 3, 300, 1), "Ann"));
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(first.body["accepted"], true);
  EXPECT_EQ(first.body["score"], 300);
  EXPECT_EQ(first.body["rank"], 1);
  EXPECT_EQ(first.body["best"], 300);
  const json ann = first.body["player"];
  const std::string ann_id = ann["id"], ann_secret = ann["secret"];
  EXPECT_TRUE(std::regex_match(ann_id, std::regex("[0-9a-f]{32}"))) << ann_id;
  EXPECT_TRUE(std::regex_match(ann_secret, std::regex("[0-9a-f]{64}"))) << ann_secret;
  // Read now, the board is kept in memory a moment; the runs stored next show on it at once.
  EXPECT_EQ(get_json(port_, "/v1/daily/" + std::string(kToday) + "/board").body["top"].size(), 1u);

  auto bob = post(submission(make_record(kToday, 5, 500, 2), "Bob 2"));
  ASSERT_EQ(bob.status, 200) << bob.body.dump();
  // Bob's 500 beats Ann's 300. He sent no player, so he must get an id of his own.
  EXPECT_EQ(bob.body["rank"], 1);
  EXPECT_NE(bob.body["player"]["id"], ann_id);

  // Ann again, worse and under a new name: her best still counts, her name is the new one.
  auto again = post(submission(make_record(kToday, 2, 200, 3), "Ann-2", ann));
  ASSERT_EQ(again.status, 200) << again.body.dump();
  EXPECT_EQ(again.body["score"], 200);
  EXPECT_EQ(again.body["rank"], 2);
  // Had the latest run replaced the best, this would be 200.
  EXPECT_EQ(again.body["best"], 300);
  EXPECT_FALSE(again.body.contains("player"));  // the secret is given once

  // Cid ties Ann's best later: he ranks after her. Yesterday's run is on yesterday's board.
  auto cid = post(submission(make_record(kToday, 3, 300, 4), "cid_"));
  ASSERT_EQ(cid.status, 200) << cid.body.dump();
  // Equal scores don't share a rank: the earlier of the two 300s keeps rank 2 and the later gets
  // 3.
  EXPECT_EQ(cid.body["rank"], 3);
  const std::string cid_id = cid.body["player"]["id"];
  ASSERT_EQ(post(submission(make_record(kYesterday, 1, 100, 5), "Dan"), kYesterday).status, 200);

  auto board = get_json(port_, "/v1/daily/" + std::string(kToday) + "/board?around=" + cid_id);
  ASSERT_EQ(board.status, 200);
  const json want_top = json::parse(R"([{"rank":1,"name":"Bob 2","score":500},
      {"rank":2,"name":"Ann-2","score":300},{"rank":3,"name":"cid_","score":300}])");
  EXPECT_EQ(board.body["date"], kToday);
  EXPECT_EQ(board.body["top"], want_top);
  // With three players on the board everyone is a neighbour of cid_, so the expected list is the
  // top with a `you` mark on each row.
  json want_around = want_top;
  for (auto& row : want_around) row["you"] = row["name"] == "cid_";
  EXPECT_EQ(board.body["around"], want_around);

  struct Case {
    std::string query;
    std::size_t top, around;
  };
  // The limit shortens the top but not the neighbours, as the third case shows with 1 and 3. An id
  // that is well formed but unknown gives an empty list, not an error.
  const Case cases[] = {{"limit=2", 2, 0},
                        {"", 3, 0},
                        {"limit=1&around=" + ann_id, 1, 3},
                        {"around=0123456789abcdef", 3, 0}};
  for (const auto& c : cases) {
    auto b = get_json(port_, "/v1/daily/" + std::string(kToday) + "/board?" + c.query);
    ASSERT_EQ(b.status, 200) << c.query;
    EXPECT_EQ(b.body["top"].size(), c.top) << c.query;
    EXPECT_EQ(b.body["around"].size(), c.around) << c.query;
  }
  auto other_day = get_json(port_, "/v1/daily/" + std::string(kYesterday) + "/board");
  EXPECT_EQ(other_day.body["top"], json::parse(R"([{"rank":1,"name":"Dan","score":100}])"));
  // 0 and 101 lie just outside the range of the limit. An `around` with characters no id has is
  // refused, unlike the unknown id above.
  for (const char* bad : {"limit=0", "limit=101", "limit=x", "around=../x"}) {
    auto b = get_json(port_, "/v1/daily/" + std::string(kToday) + "/board?" + bad);
    EXPECT_EQ(b.status, 422) << bad;
  }
  // Well formed, but no day of the calendar, so checking the pattern of digits alone would let it
  // through.
  EXPECT_EQ(get_json(port_, "/v1/daily/2027-02-30/board").status, 422);

  // Stored: four runs today, the players' secrets only as hashes.
  auto s = store();
  // Ann has two of them, Bob and cid_ one each; Dan's is under yesterday.
  EXPECT_EQ(s->runs(kToday).size(), 4u);
  auto stored = s->find_player(ann_id);
  ASSERT_TRUE(stored);
  // The hash is taken over the 64 hex characters as sent, not over the bytes they stand for.
  EXPECT_EQ(stored->secret_hash, sha256_hex(ann_secret));
  EXPECT_EQ(stored->name, "Ann-2");
  EXPECT_EQ(server_->err().find(ann_secret), std::string::npos);
}

TEST_P(DailyTest, TheSameRecordTwiceIsStoredOnce) {
  serve();
  const json record = make_record(kToday, 4, 400, 7);
  auto first = post(submission(record, "Eve"));
  ASSERT_EQ(first.status, 200) << first.body.dump();
  const json eve = first.body["player"];
  // The same record again, by its player: the same answer; in another key order too (the record
  // is stored as the service writes it).
  json reordered = json::parse(record.dump());
  // The second body has its keys in another order and its record indented, so its bytes differ
  // while its content doesn't. A hash over the raw request would take it for a new run.
  for (const json& again :
       {submission(record, "Eve", eve), json::parse("{\"name\":\"Eve\",\"player\":" + eve.dump() +
                                                    ",\"record\":" + reordered.dump(2) + "}")}) {
    auto a = post(again);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["score"], 400);
    EXPECT_EQ(a.body["rank"], 1);
    EXPECT_FALSE(a.body.contains("player"));
  }
  // Anyone else sending it: refused.
  auto thief = post(submission(record, "Mallory"));
  // The refusal is 422 and not 403: the sender gave no wrong secret, but the record already
  // belongs to Eve.
  EXPECT_EQ(thief.status, 422);
  EXPECT_NE(thief.body["reason"].get<std::string>().find("another player"), std::string::npos);
  // Sent many times at once: still one run.
  std::vector<std::future<Answer>> at_once;
  const json burst = make_record(kToday, 1, 100, 8);
  // Fay is made first with another record, so that the six posts below share one player. Without
  // her id each would ask for a new player, and all but one would be refused.
  auto owner = post(submission(make_record(kToday, 1, 100, 9), "Fay"));
  ASSERT_EQ(owner.status, 200);
  for (int i = 0; i < 6; ++i)
    at_once.push_back(std::async(
        std::launch::async, [&] { return post(submission(burst, "Fay", owner.body["player"])); }));
  // The posts that lose the race must get the normal answer too, not an error from a duplicate
  // key.
  for (auto& f : at_once) EXPECT_EQ(f.get().status, 200);
  auto runs = store()->runs(kToday);
  // Eve's record, Fay's first one and the burst, which counts once.
  EXPECT_EQ(runs.size(), 3u);
  // Ties the stored hash to the stored text, so a record can be checked later from its row alone.
  for (const auto& r : runs) EXPECT_EQ(r.record_hash, sha256_hex(r.record));
}

TEST_P(DailyTest, RefusedRunsAreAnsweredWithTheirReasonAndStoredNowhere) {
  serve();
  // One accepted run gives real credentials to spoil, and it is the single run expected in the
  // store at the end.
  auto known = post(submission(make_record(kToday, 1, 100, 20), "Known"));
  ASSERT_EQ(known.status, 200);
  const json player = known.body["player"];
  json wrong_secret = player;
  // Still 64 hex digits, so the service has to compare it with the stored hash and can't refuse it
  // for its form.
  wrong_secret["secret"] = std::string(64, '0');
  json unknown_id = player;
  unknown_id["id"] = std::string(32, 'a');
  json crash = make_record(kToday, 1, 100, 21);
  crash["fake"] = "crash";
  json garble = make_record(kToday, 1, 100, 22);
  garble["fake"] = "garble";
  json no_score = make_record(kToday, 1, 100, 23);
  no_score.erase("score");

  // The body is text and not json, so that a case can send something that doesn't parse.
  struct Case {
    const char* what;
    std::string body;
    std::string date;
    int status;
    std::string reason;  // part of it
  };
  auto body = [](const json& record, const std::string& name, const json& p = nullptr) {
    return submission(record, name, p).dump();
  };
  // With today at 2027-01-02 the open days are the 1st and the 2nd, so the cases try a day on
  // either side. A verifier that breaks gives 500, because the run was not found wrong; a run or
  // request at fault gives 422 or 403.
  const Case cases[] = {
      {"score raised by one goal", body(make_record(kToday, 3, 400, 24), "Cheat"), kToday, 422,
       "score 400 claimed, 300 played"},
      {"record of another date", body(make_record(kYesterday, 1, 100, 25), "Late"), kToday, 422,
       "date"},
      {"two days ago", body(make_record("2026-12-31", 1, 100, 26), "Old"), "2026-12-31", 422,
       "yesterday"},
      {"tomorrow", body(make_record("2027-01-03", 1, 100, 27), "Early"), "2027-01-03", 422,
       "yesterday"},
      {"no such day", body(make_record("2027-02-30", 1, 100, 28), "Odd"), "2027-02-30", 422,
       "date"},
      {"record not an object", json{{"record", "x"}, {"name", "Abc"}}.dump(), kToday, 422,
       "record"},
      {"record without a score", body(no_score, "Abc"), kToday, 422, "score"},
      {"body not JSON", "{\"record\":", kToday, 422, "JSON"},
      {"name too short", body(make_record(kToday, 1, 100, 29), "ab"), kToday, 422, "name"},
      {"name too long", body(make_record(kToday, 1, 100, 30), std::string(17, 'a')), kToday, 422,
       "name"},
      {"name with markup", body(make_record(kToday, 1, 100, 31), "<b>x</b>"), kToday, 422, "name"},
      {"name not ASCII", body(make_record(kToday, 1, 100, 32), "na\xc3\xafve"), kToday, 422,
       "name"},
      {"name with a line break", body(make_record(kToday, 1, 100, 33), "ab\ncd"), kToday, 422,
       "name"},
      {"no name", json{{"record", make_record(kToday, 1, 100, 34)}}.dump(), kToday, 422, "name"},
      {"wrong secret", body(make_record(kToday, 1, 100, 35), "Known", wrong_secret), kToday, 403,
       "secret"},
      {"unknown player", body(make_record(kToday, 1, 100, 36), "Known", unknown_id), kToday, 403,
       "secret"},
      {"verifier crashes", body(crash, "Boom"), kToday, 500, "verification failed"},
      {"verifier says nonsense", body(garble, "Noise"), kToday, 500, "verification failed"},
  };
  for (const auto& c : cases) {
    auto a = post_json(port_, runs_path(c.date), c.body);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump();
    EXPECT_EQ(a.body["accepted"], false) << c.what;
    EXPECT_NE(a.body.value("reason", "").find(c.reason), std::string::npos)
        << c.what << ": " << a.body.dump();
  }
  auto s = store();
  for (const char* date : {kToday, kYesterday, "2026-12-31", "2027-01-03"}) {
    auto runs = s->runs(date);
    // Comparing with a std::string compares the text; two `const char*` would compare addresses.
    // The 1 is Known's run.
    EXPECT_EQ(runs.size(), date == std::string(kToday) ? 1u : 0u) << date;
  }
  auto board = get_json(port_, "/v1/daily/" + std::string(kToday) + "/board");
  EXPECT_EQ(board.body["top"], json::parse(R"([{"rank":1,"name":"Known","score":100}])"));
  // Names at the edges of the rule are taken.
  int seed = 40;
  // Comes after the store and board checks because these runs are kept. The seeds from 40 on are
  // used by no record above, so none counts as a repeat.
  for (const std::string& name :
       {std::string("abc"), std::string("A-b_ 9"), std::string(16, 'Z')}) {
    auto a = post(submission(make_record(kToday, 1, 100, seed++), name));
    EXPECT_EQ(a.status, 200) << name << ": " << a.body.dump();
  }
}

TEST_P(DailyTest, AHangingVerifierIsStoppedAtItsLimitWhileTheServiceAnswers) {
  TempDir dir;
  // One verification at a time and one waiting place: the hanging run takes the first, "Next" the
  // second, and "Full" finds neither.
  serve({"--verify-timeout", "3", "--verify-concurrency", "1", "--verify-queue", "1",
         "--verify-cpu", "1", "--verify-memory-mb", "64"});
  json hang = make_record(kToday, 1, 100, 50);
  hang["fake"] = "hang";
  hang["pid_file"] = (dir / "pid").string();
  const auto started = std::chrono::steady_clock::now();
  auto hung = std::async(std::launch::async, [&] { return post(submission(hang, "Hang")); });
  // The fake verifier writes its process id to this file, so a filled file shows that the only
  // slot is really taken before anything else is sent.
  ASSERT_TRUE(eventually([&] { return !read_file(dir / "pid").empty(); }));
  const int pid = std::stoi(read_file(dir / "pid"));

  // Meanwhile: the other endpoints answer at once; one more run waits, the next finds the queue
  // full.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(get(port_, "/healthz").status, 200);
  EXPECT_EQ(get_json(port_, "/v1/daily/" + std::string(kToday) + "/board").status, 200);
  // Far below the 3 s limit, so a service that waited for the verifier before answering others
  // would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms);
  auto queued = std::async(std::launch::async, [&] {
    return post(submission(make_record(kToday, 2, 200, 51), "Next"));
  });
  // Nothing visible tells when "Next" has reached the queue, so it gets a moment. If "Full" came
  // first it would take the waiting place itself.
  std::this_thread::sleep_for(200ms);
  auto full = post(submission(make_record(kToday, 1, 100, 52), "Full"));
  EXPECT_EQ(full.status, 503) << full.body.dump();
  EXPECT_FALSE(full.retry_after.empty());

  auto h = hung.get();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(h.status, 422) << h.body.dump();
  EXPECT_EQ(h.body["reason"], "verification over its limit");
  // The lower bound shows that the verifier had its full time, with 100 ms of slack; the upper one
  // leaves room for a slow machine.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 8s);
  // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
  // waited for still exists as a zombie, so -1 shows that it was reaped as well.
  EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped
  // Its place came free when the hanging verifier was killed, so a time-out must not cost the
  // service its slot.
  auto q = queued.get();
  EXPECT_EQ(q.status, 200) << q.body.dump();

  // CPU time and memory are limited too.
  struct Case {
    const char* fake;
    int status;
  };
  // Using up the CPU time counts as a run over its limit, 422, while running out of memory shows
  // as a failed verification, 500.
  std::vector<Case> limits{Case{"spin", 422}};
#ifndef TOPBINS_ADDRESS_SANITIZER  // that build's verifiers run without an address-space limit
  limits.push_back(Case{"memory", 500});
#endif
  for (const Case c : limits) {
    json r = make_record(kToday, 1, 100, 60);
    r["fake"] = c.fake;
    auto t = std::chrono::steady_clock::now();
    auto a = post(submission(r, "Limit"));
    EXPECT_EQ(a.status, c.status) << c.fake << ": " << a.body.dump();
    // Below the 3 s time limit, so the spinning verifier must have been ended by its 1 s of CPU
    // time.
    EXPECT_LT(std::chrono::steady_clock::now() - t, 3s) << c.fake;
  }
  // Just "Next"; the hanging, refused and limited runs left nothing.
  EXPECT_EQ(store()->runs(kToday).size(), 1u);
  const std::string log = server_->err();
  EXPECT_NE(log.find("killed at its 3000 ms time limit"), std::string::npos) << log;
  EXPECT_NE(log.find("over its 1 s CPU time"), std::string::npos) << log;
}

TEST_P(DailyTest, TheStopAnswersARunMidVerificationAndKillsItsVerifier) {
  TempDir dir;
  // With a limit of 60 s the quick answers below can't come from a time-out; they have to come
  // from the stop.
  serve({"--verify-timeout", "60", "--verify-concurrency", "1"});
  json hang = make_record(kToday, 1, 100, 55);
  hang["fake"] = "hang";
  hang["pid_file"] = (dir / "pid").string();
  auto hung = std::async(std::launch::async, [&] { return post(submission(hang, "Hang")); });
  ASSERT_TRUE(eventually([&] { return !read_file(dir / "pid").empty(); }));
  const int pid = std::stoi(read_file(dir / "pid"));
  auto waiting = std::async(std::launch::async, [&] {
    return post(submission(make_record(kToday, 1, 100, 56), "Wait"));
  });
  // Gives the second run time to start waiting, so that the stop meets one run in verification and
  // one in the queue.
  std::this_thread::sleep_for(100ms);
  const auto t0 = std::chrono::steady_clock::now();
  server_->signal(SIGTERM);
  // Neither run was judged, so both get 503 with a time to try again, not a refusal that would
  // make the player give up the run.
  for (auto* f : {&hung, &waiting}) {
    auto a = f->get();
    EXPECT_EQ(a.status, 503) << a.body.dump();
    EXPECT_FALSE(a.retry_after.empty());
  }
  // The stop must end in a normal exit, so a child killed by the signal would fail here.
  EXPECT_EQ(server_->wait_exit(10s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(store()->runs(kToday).size(), 0u);
}

TEST_P(DailyTest, AVerifierThatCannotRunLeavesRunsToBeSentAgain) {
  TempDir dir;
  // Started by hand because serve() always names the fake verifier. This path lies in a fresh
  // directory and doesn't exist, yet the service must still come up.
  server_ = std::make_unique<Child>(
      std::vector<std::string>{"serve", "--db", db_.db_value, "--listen", "127.0.0.1:0",
                               "--content", sample_assets().string(), "--access-log", "off",
                               "--verifier", (dir / "absent").string(), "--today", kToday});
  port_ = server_->listening_port();
  ASSERT_NE(port_, 0) << server_->err();
  auto a = post(submission(make_record(kToday, 1, 100, 58), "Later"));
  // A verifier that can't be started gives 503 and a time to retry, unlike one that starts and
  // crashes, which gives 500.
  EXPECT_EQ(a.status, 503) << a.body.dump();
  EXPECT_FALSE(a.retry_after.empty());
  EXPECT_EQ(store()->runs(kToday).size(), 0u);
  EXPECT_EQ(get(port_, "/healthz").status, 200);
}

TEST_P(DailyTest, RunsAreRateLimitedPerPlayerAndPerAddress) {
  // All posts come from 127.0.0.1. Trusting it as a proxy makes the service go by X-Real-IP, so
  // the test can speak for several addresses.
  serve({"--daily-address-rate", "3", "--daily-player-rate", "2", "--trusted-proxy", "127.0.0.1"});
  int seed = 70;
  auto send = [&](const std::string& ip, const json& player = nullptr) {
    // Each post uses a new seed, since a repeated record would be the same run and not a new one.
    return post(submission(make_record(kToday, 1, 100, seed++), "Rate", player), kToday, ip);
  };
  auto first = send("10.0.0.1");
  ASSERT_EQ(first.status, 200);
  const json player = first.body["player"];
  EXPECT_EQ(send("10.0.0.1", player).status, 200);
  // The run that created the player doesn't count against it: the two sent with its id use up its
  // limit of 2, and the next is refused.
  EXPECT_EQ(send("10.0.0.2", player).status, 200);
  auto over_player = send("10.0.0.4", player);  // a fresh address, but the player's third run
  EXPECT_EQ(over_player.status, 429) << over_player.body.dump();
  EXPECT_FALSE(over_player.retry_after.empty());
  EXPECT_EQ(send("10.0.0.1").status, 200);  // the address's third
  auto over_address = send("10.0.0.1");
  EXPECT_EQ(over_address.status, 429) << over_address.body.dump();
  EXPECT_FALSE(over_address.retry_after.empty());
  auto other = send("10.0.0.3");  // behind the same front, another caller
  EXPECT_EQ(other.status, 200) << other.body.dump();
}

TEST_P(DailyTest, RecordsUpToTheirLimitAreTakenAndBodiesElsewhereKeepTheirs) {
  serve();
  json big = make_record(kToday, 2, 200, 80);
  // Many moves: about 200 KiB.
  for (int i = 0; i < 7000; ++i) big["events"].push_back({500 + i % 1000, "move", 540, 800});
  // The frames of the moves wrap round every 1000, so they were appended out of order. Moves on
  // the same frame are identical, so their order after an unstable sort doesn't matter.
  std::sort(big["events"].begin(), big["events"].end(),
            [](const json& a, const json& b) { return a[0] < b[0]; });
  // Makes sure the record is really large; otherwise the acceptance below would prove little.
  ASSERT_GT(big.dump().size(), 150000u);
  auto a = post(submission(big, "Large"));
  EXPECT_EQ(a.status, 200) << a.body.dump();
  // A record over 256 KiB is refused by the service itself; a body over its limit by the server.
  json huge = big;
  while (huge.dump().size() < 260u * 1024) huge["events"].push_back({2000, "move", 540, 800});
  auto b = post(submission(huge, "Huge"));
  EXPECT_EQ(b.status, 422) << b.body.dump();
  // Frame 2000 lies after every other event and within the 2400 frames, so size is the one thing
  // wrong with this record.
  EXPECT_EQ(b.body.value("reason", ""), "record over 256 KiB");
  while (huge.dump().size() < 330u * 1024) huge["events"].push_back({2000, "move", 540, 800});
  // The same record grown past the larger limit on the whole body now gets 413, and no reason from
  // the board.
  EXPECT_EQ(post(submission(huge, "Huge")).status, 413);
  EXPECT_EQ(store()->runs(kToday).size(), 1u);
  // The form endpoints keep their own limit.
  EXPECT_EQ(post_form(port_, "/cp/cp_manager.php", std::string(5000, 'a')).status, 413);
}

INSTANTIATE_TEST_SUITE_P(Storage, DailyTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace topbins::publisher::test
