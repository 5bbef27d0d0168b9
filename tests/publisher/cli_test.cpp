// The real topbins-publisher binary: catalog management from the command line, and `serve` with
// its answers, exact counts and graceful stop on SIGTERM, on SQLite and on PostgreSQL.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>
#include <nlohmann/json.hpp>

#include "support.hpp"

namespace topbins::publisher::test {
namespace {

// Runs the publisher binary as a child process and checks what an operator and a game client see:
// exit statuses, error text, HTTP answers and what is stored afterwards. The parameterised tests
// run once on SQLite and once on PostgreSQL, while the plain tests below them use SQLite files in
// a temporary folder. The tests with a server follow one path: put a catalog into the database,
// start serve on port 0, learn the real port from the child, then send requests. Several then stop
// the child by signal and read the counts back, and that order matters because some counts reach
// the database only at the stop.
class CliTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so no database is made and the test body does not
    // run.
    if (GetParam() == "postgresql" && postgres_address().empty()) GTEST_SKIP() << kNoPostgres;
    db_ = make_db(GetParam());
  }

  // Takes the list by value because it appends to it; the caller's own arguments stay as they
  // were, which the table of refused commands relies on.
  RunResult run(std::vector<std::string> args) {
    args.push_back("--db");
    args.push_back(db_.db_value);
    return run_binary(args);
  }

  // Uses EXPECT rather than ASSERT because ASSERT needs a function returning void. If the command
  // fails, parse throws on output that is not JSON, and the test fails there.
  nlohmann::json catalog() {
    auto r = run({"app", "list", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
  }

  // Lives as long as the fixture, so every command and server of one test works on the same
  // database.
  DbHolder db_;
};

TEST_P(CliTest, CatalogIsManagedFromTheCommandLine) {
  auto imported = run({"import", (sample_assets() / "catalog.json").string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  auto sample = nlohmann::json::parse(read_file(sample_assets() / "catalog.json"));
  auto listed = catalog();
  ASSERT_EQ(listed["apps"].size(), sample["apps"].size());
  // The order of the listing is not part of the contract: each sample entry is searched for in the
  // whole list. Together with the equal sizes checked above, this also rules out extra entries.
  for (const auto& want : sample["apps"]) {
    bool found = false;
    for (const auto& got : listed["apps"]) found = found || got == want;
    EXPECT_TRUE(found) << want.dump();
  }

  // Starts with ads off and iOS alone, so that the following set has something to change in both
  // fields.
  auto added = run({"app", "add", "com.example.new", "--title", "New Game", "--subtitle", "Fresh",
                    "--platform", "iOS", "--ads", "no", "--promote", "yes", "--weight", "2.5"});
  ASSERT_EQ(added.status, 0) << added.err;
  auto changed =
      run({"app", "set", "com.example.new", "--ads", "yes", "--platform", "Android,iOS"});
  ASSERT_EQ(changed.status, 0) << changed.err;
  // Compares the whole entry, so it also shows what set leaves alone: ads goes from false to true
  // and the platforms from iOS to both, while title, subtitle, promote and weight keep the values
  // given to add. The weight 2.5 is exact in binary, so comparing with == is sound.
  nlohmann::json expected = {{"identifier", "com.example.new"},
                             {"title", "New Game"},
                             {"subtitle", "Fresh"},
                             {"platforms", nlohmann::json::array({"Android", "iOS"})},
                             {"ads", true},
                             {"promote", true},
                             {"weight", 2.5}};
  bool found = false;
  auto after = catalog();
  for (const auto& got : after["apps"]) found = found || got == expected;
  EXPECT_TRUE(found) << expected.dump() << " not in " << after.dump();

  // The message is only a part of the expected error text, searched for in stderr.
  struct Refused {
    std::vector<std::string> args;
    std::string message;
  };
  // The rows depend on the state reached above: "exists already" and the subtitle with a dollar
  // sign both need com.example.new in the catalog, so this table must run before the application
  // is removed.
  const Refused refused[] = {
      {{"app", "add", "com.example.new", "--title", "T", "--platform", "iOS", "--ads", "yes",
        "--promote", "yes"},
       "exists already"},
      {{"app", "add", "com.example.cash", "--title", "Win $100", "--platform", "iOS", "--ads",
        "yes", "--promote", "yes"},
       "contains '$'"},
      {{"app", "set", "com.example.new", "--subtitle", "a$b"}, "contains '$'"},
      {{"app", "add", "../../etc", "--title", "T", "--platform", "iOS", "--ads", "yes", "--promote",
        "yes"},
       "not a plain identifier"},
      {{"app", "add", "com.example.x", "--title", "T", "--platform", "Windows", "--ads", "yes",
        "--promote", "yes"},
       "unknown platform"},
      {{"app", "add", "com.example.x", "--title", "T", "--platform", "iOS", "--ads", "maybe",
        "--promote", "yes"},
       "yes or no"},
      {{"app", "set", "com.example.absent", "--ads", "no"}, "no application"},
      {{"app", "remove", "com.example.absent"}, "no application"},
  };
  for (const auto& r : refused) {
    auto res = run(r.args);
    // The failure text reads args[1] and args[2], so each row needs at least three arguments.
    EXPECT_EQ(res.status, 2) << r.args[1] << " " << r.args[2];
    EXPECT_NE(res.err.find(r.message), std::string::npos) << res.err;
  }

  auto removed = run({"app", "remove", "com.example.new"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  // Also proves that the refused adds stored nothing: with N sample applications the accepted add
  // makes N+1 and the remove brings it back to N, so any leftover would show here.
  EXPECT_EQ(catalog()["apps"].size(), sample["apps"].size());
}

// A connection of our own, to keep a request half-sent across the stop signal.
class RawConnection {
 public:
  // A failed connect does not throw; it is only recorded, so a test must check connected() before
  // it sends.
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  bool connected() const { return connected_; }
  // MSG_NOSIGNAL matters because writing to a connection the service has closed would otherwise
  // raise SIGPIPE and end the whole test program.
  void send(const std::string& s) { ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  // What comes until `marker` has come (or `timeout_ms` without a byte passes, or the end).
  std::string read_until(const std::string& marker, int timeout_ms) {
    std::string got;
    char c;
    // Reads a single byte at a time so that nothing after the marker is taken from the socket; the
    // final answer stays there for read_all. The timeout starts again with each byte.
    while (got.find(marker) == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0 || ::recv(fd_, &c, 1, 0) != 1) break;
      got += c;
    }
    return got;
  }
  // Reads until the peer closes, an error occurs or `timeout_ms` passes in silence. On a
  // connection that is kept open it therefore waits out the full timeout before returning.
  std::string read_all(int timeout_ms) {
    std::string got;
    char buf[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) break;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The counts checked at the end are the sum of the requests made along the way, so adding a
// request for com.topbins.freekick here means changing the expected numbers too.
TEST_P(CliTest, ServeAnswersCountsExactlyAndFinishesRequestsInFlightOnSigterm) {
  ASSERT_EQ(run({"import", (sample_assets() / "catalog.json").string()}).status, 0);
  // Port 0 lets the kernel pick a free port, so tests running side by side do not collide.
  Child server({"serve", "--db", db_.db_value, "--listen", "127.0.0.1:0", "--content",
                sample_assets().string(), "--threads", "8", "--access-log", "off"});
  const int port = server.listening_port();
  ASSERT_GT(port, 0) << server.err();

  EXPECT_EQ(
      post_form(port, "/cp/cp_manager.php", "request=AdsStatus&identifier=com.topbins.freekick")
          .body,
      "Yes");
  // Asks for another application, so it does not add to the row of com.topbins.freekick checked at
  // the end.
  EXPECT_EQ(
      post_form(port, "/cp/cp_manager.php", "request=AdsStatus&identifier=com.topbins.dribbledash")
          .body,
      "No");
  auto chosen = post_form(
      port, "/cp/cp_manager.php",
      "request=NewRequest&identifier=com.topbins.freekick&city=Lyon&country=France&region=Europe"
      "&platform=Android&Lon=4.8&Lat=45.7");
  // Either application is a right answer, so the test accepts both and uses the one it got for the
  // icon request.
  EXPECT_TRUE(chosen.body == "com.topbins.penaltyhero" || chosen.body == "com.topbins.keeperwall")
      << chosen.body;
  EXPECT_EQ(get(port, "/cp/icons/" + chosen.body + ".png").body,
            read_file(sample_assets() / "icons" / (chosen.body + ".png")));
  for (int i = 0; i < 7; ++i)
    post_form(port, "/cp/cp_manager.php", "request=ClickUpdate&identifier=com.topbins.freekick");
  // The sample content ships the privacy page that the game's PRIVACY button opens.
  auto privacy = get(port, "/privacy_policy.html");
  EXPECT_EQ(privacy.status, 200);
  EXPECT_EQ(privacy.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(privacy.body, read_file(sample_assets() / "privacy_policy.html"));
  EXPECT_NE(privacy.body.find("Privacy policy"), std::string::npos);

  // A request half-sent when the stop signal comes is still answered. The service has read its
  // headers when it asks for the body (100 Continue).
  const std::string body = "request=AdsStatus&identifier=com.topbins.freekick";
  RawConnection in_flight(port);
  ASSERT_TRUE(in_flight.connected());
  // Content-Length announces the full body but only its first 10 bytes, "request=Ad", are sent, so
  // the service cannot answer yet.
  in_flight.send(
      "POST /cp/cp_manager.php HTTP/1.1\r\nHost: t\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\n"
      "Expect: 100-continue\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10));
  const std::string go_on = "HTTP/1.1 100 Continue\r\n\r\n";
  // Equality, not just a match, shows that nothing came before the interim answer. Waiting for it
  // before the signal makes sure the request is already in the service's hands.
  ASSERT_EQ(in_flight.read_until(go_on, 3000), go_on);
  server.signal(SIGTERM);
  // The rest of the body must go out only once the stop has begun; sent earlier, the request could
  // be finished before the signal is handled, and the test would prove nothing.
  ASSERT_TRUE(eventually([&] {
    return server.err().find("finishing the requests in flight") != std::string::npos;
  })) << server.err();
  in_flight.send(body.substr(10));
  auto answer = in_flight.read_all(3000);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_EQ(answer.substr(answer.size() - 3), "Yes") << answer;
  auto status = server.wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_EQ(*status, 0) << server.err();
  // No new connection is taken after the stop.
  EXPECT_EQ(post_form(port, "/cp/cp_manager.php", body).status, 0);

  // Run after the child has exited, because the counts held in memory are written at the stop.
  auto stats = run({"stats", "--json", "--app", "com.topbins.freekick"});
  ASSERT_EQ(stats.status, 0) << stats.err;
  auto rows = nlohmann::json::parse(stats.out);
  ASSERT_EQ(rows.size(), 1u) << stats.out;
  // The two are the first AdsStatus request and the one finished during the stop; the post made
  // after the exit got no answer and is not counted.
  EXPECT_EQ(rows[0]["ads_status"], 2);  // counted in memory, written at the stop
  EXPECT_EQ(rows[0]["promo_requests"], 1);
  EXPECT_EQ(rows[0]["cp_clicks"], 7);
  auto requests = run({"requests", "--limit", "5"});
  EXPECT_NE(requests.out.find("Lyon"), std::string::npos) << requests.out;
}

// A click is answered "OK" only once it is committed: the service killed with kill -9 while many
// clicks share each commit loses none it acknowledged and stores none twice. Each click names
// an application of its own, so that each one is found afterwards.
TEST_P(CliTest, EveryClickAnsweredOkSurvivesAKill9) {
  // 16 senders with 400 clicks each make 6400 clicks and as many applications. Sender t owns the
  // numbers from t * 400 up to (t + 1) * 400 - 1, so sender 3 has 1200 to 1599.
  constexpr int kSenders = 16, kEach = 400;
  {
    std::vector<App> apps;
    for (int i = 0; i < kSenders * kEach; ++i) {
      App a;
      a.identifier = "kill.c" + std::to_string(i);
      a.title = "Click " + std::to_string(i);
      a.android = true;
      apps.push_back(a);
    }
    // The storage is a temporary destroyed at the end of this statement, so the test no longer
    // holds it when the service opens the same database.
    open_storage(db_.db_value)->import_apps(apps);
  }
  Child server({"serve", "--db", db_.db_value, "--listen", "127.0.0.1:0", "--content",
                sample_assets().string(), "--access-log", "off"});
  const int port = server.listening_port();
  ASSERT_GT(port, 0) << server.err();

  // The senders write without a lock because each touches only its own range and the vector is
  // never resized. The main thread reads it only after the joins.
  std::vector<int> answer(kSenders * kEach, -1);  // status; 0: none came; -1: not sent
  std::atomic<int> acknowledged{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kSenders; ++t) {
    senders.emplace_back([&, t] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_keep_alive(true);
      // Bounds the wait for an answer, so a sender cannot block the join for good.
      cli.set_read_timeout(5, 0);
      for (int i = t * kEach; i < (t + 1) * kEach; ++i) {
        auto r = cli.Post("/cp/cp_manager.php",
                          "request=ClickUpdate&identifier=kill.c" + std::to_string(i),
                          "application/x-www-form-urlencoded");
        answer[i] = r ? r->status : 0;
        if (!r) return;  // the service is gone
        // Asks for status and body, while the tally below goes by status alone. Their comparison
        // at the end would expose a 200 whose body is not "OK".
        if (r->status == 200 && r->body == "OK") ++acknowledged;
      }
    });
  }
  // Killed mid-stream, with clicks of every sender in flight.
  ASSERT_TRUE(eventually([&] { return acknowledged >= kSenders * 20; }));
  // SIGKILL cannot be caught, so no orderly stop can write anything. It comes after at least 320
  // of the 6400 clicks are acknowledged, which leaves plenty still to send.
  server.signal(SIGKILL);
  for (auto& t : senders) t.join();
  // The process must be gone before the database is opened again, so that what is read is its
  // final state.
  ASSERT_TRUE(server.wait_exit(std::chrono::seconds(10)));

  // Indexing the map with an absent identifier gives 0, so a click that was never stored reads as
  // 0 in the checks below. The limit of 1 << 20 events is far above 6400, so none is cut off.
  std::map<std::string, int> stored;
  for (const auto& e : open_storage(db_.db_value)->recent_events(kEventPromotionClick, 1 << 20))
    ++stored[e.identifier];
  int ok = 0, unanswered = 0;
  for (int i = 0; i < kSenders * kEach; ++i) {
    const std::string id = "kill.c" + std::to_string(i);
    if (answer[i] == 200) {
      ++ok;
      EXPECT_EQ(stored[id], 1) << id << " was answered OK";
    } else {
      // A click without an answer may have been committed just before the kill or not at all, so 0
      // and 1 are both right; 2 would be a duplicate.
      EXPECT_LE(stored[id], 1) << id;
      unanswered += answer[i] == 0;
    }
  }
  EXPECT_EQ(ok, acknowledged.load());
  EXPECT_GT(unanswered, 0);  // the kill came while clicks waited for their answers
  // Shows that the kill came before the senders were through, not after an undisturbed run.
  EXPECT_LT(ok, kSenders * kEach);
}

TEST(Cli, StartupFailuresSayWhatIsWrong) {
  TempDir dir;
  // A port that is taken: something listens on it.
  int occupant = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind gets a free one from the kernel, and getsockname reads back which
  // one it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(occupant, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(occupant, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(occupant, reinterpret_cast<sockaddr*>(&addr), &len);
  const int busy = ntohs(addr.sin_port);
  const std::string db = "sqlite:" + (dir / "p.db").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 goes with a listen address or catalog that cannot be parsed; a database, folder or
  // port that cannot be used gives 1.
  const Case cases[] = {
      {{"app", "list", "--db", "mysql://x"}, 1, "--db must be sqlite:FILE or postgresql://"},
      {{"app", "list", "--db", "postgresql://127.0.0.1:1/none"}, 1, "postgresql: cannot connect"},
      {{"app", "list", "--db", "sqlite:" + (dir / "no" / "such" / "folder.db").string()},
       1,
       "cannot open SQLite file"},
      {{"serve", "--db", db, "--content", (dir / "missing").string(), "--listen", "127.0.0.1:0"},
       1,
       "is not a readable folder"},
      {{"serve", "--db", db, "--content", dir.path().string(), "--listen",
        "127.0.0.1:" + std::to_string(busy)},
       1,
       "cannot listen on 127.0.0.1:" + std::to_string(busy)},
      {{"serve", "--db", db, "--content", dir.path().string(), "--listen", "nonsense"},
       2,
       "HOST:PORT"},
      {{"import", (dir / "p.db").string(), "--db", db}, 2, "not valid JSON"},
  };
  for (const auto& c : cases) {
    auto r = run_binary(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  ::close(occupant);
}

// A broken catalog file gets one short error line, whatever its size, and no secret of it.
TEST(Cli, ImportOfABrokenCatalogSaysSoInOneShortLine) {
  TempDir dir;
  std::string token;
  while (token.size() < 30000) token += "SECRET";
  // Each text carries about 30000 characters that a careless message would echo. The first breaks
  // off a huge number with a letter, and the second has a raw line break inside a string, which
  // JSON forbids. The third is well-formed JSON, so its refusal has to come from the checks on the
  // identifier.
  const std::string files[] = {
      R"({"apps": [{"identifier": "a", "title": "T", "weight": 1)" + std::string(30000, '7') +
          "x}]}",
      R"({"apps": [{"identifier": "a", "title": "T", "token": ")" + token + "\n}]}",
      R"({"apps": [{"identifier": ")" + std::string(30000, 'i') + "\", \"title\": \"T\"}]}",
  };
  for (const auto& text : files) {
    // The stream is a temporary, closed and flushed at the end of the statement, so the binary
    // reads the complete text.
    std::ofstream(dir / "catalog.json", std::ios::trunc) << text;
    auto r = run_binary(
        {"import", (dir / "catalog.json").string(), "--db", "sqlite:" + (dir / "p.db").string()});
    EXPECT_EQ(r.status, 2) << r.err;
    // Must stop the test here: with empty output, size() - 1 below would wrap round to the largest
    // value, which equals npos, and the one-line check would pass.
    ASSERT_FALSE(r.err.empty());
    // The first line break is also the last character, which means exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_LT(r.err.size(), 300u) << r.err;
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
  }
}

// /healthz follows the storage's writes: 503 while they fail (here every write to a file past
// its first byte fails, as on a full disk: the service's file size limit is lowered under it),
// 200 again once one succeeds. Every click answered 200 is stored.
TEST(Cli, HealthzSaysWhenStorageWritesFail) {
  TempDir dir;
  const std::string db = "sqlite:" + (dir / "p.db").string();
  // Creates the database while no limit is in force, so that only the service's later writes are
  // affected.
  ASSERT_EQ(run_binary({"import", (sample_assets() / "catalog.json").string(), "--db", db}).status,
            0);
  // A write past the limit fails with EFBIG instead of ending the process.
  Child server({"serve", "--db", db, "--listen", "127.0.0.1:0", "--content",
                sample_assets().string(), "--access-log", "off"},
               [] { ::signal(SIGXFSZ, SIG_IGN); });
  const int port = server.listening_port();
  ASSERT_GT(port, 0) << server.err();
  // Changes the running child's limit from outside. Only the soft limit is lowered; the hard one
  // stays unlimited, so the soft limit can be raised again later without special rights.
  auto set_file_limit = [&](rlim_t bytes) {
    rlimit limit{bytes, RLIM_INFINITY};
    return ::prlimit(server.pid(), RLIMIT_FSIZE, &limit, nullptr) == 0;
  };
  const std::string click = "request=ClickUpdate&identifier=com.topbins.freekick";
  // Counts the clicks answered 200: one before the limit, none of the three under it and one after
  // it, which makes the 2 expected at the end.
  int stored = 0;
  auto click_once = [&] {
    auto r = post_form(port, "/cp/cp_manager.php", click);
    stored += r.status == 200;
    return r;
  };
  EXPECT_EQ(get(port, "/healthz").status, 200);
  EXPECT_EQ(click_once().status, 200);

  ASSERT_TRUE(set_file_limit(1));
  for (int i = 0; i < 3; ++i) {
    auto r = click_once();
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, "No");
  }
  auto sick = get(port, "/healthz");
  EXPECT_EQ(sick.status, 503);
  EXPECT_EQ(sick.body, "storage unavailable");
  const auto failed_at = std::chrono::steady_clock::now();

  ASSERT_TRUE(set_file_limit(RLIM_INFINITY));
  // Writes would work again, but none has been made: still 503 (unless the failures have grown
  // old meanwhile on a very slow machine).
  const int before_a_write = get(port, "/healthz").status;
  // The time is taken after the answer has arrived, so less than 4 seconds here means the answer
  // itself was given within that time.
  if (std::chrono::steady_clock::now() - failed_at < std::chrono::seconds(4)) {
    EXPECT_EQ(before_a_write, 503);
  }
  EXPECT_EQ(click_once().status, 200);
  auto well = get(port, "/healthz");
  EXPECT_EQ(well.status, 200);
  EXPECT_EQ(well.body, "ok");

  server.signal(SIGTERM);
  auto status = server.wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0) << server.err();
  EXPECT_NE(server.err().find("storage writes work again"), std::string::npos) << server.err();
  auto stats = run_binary({"stats", "--json", "--app", "com.topbins.freekick", "--db", db});
  ASSERT_EQ(stats.status, 0) << stats.err;
  auto rows = nlohmann::json::parse(stats.out);
  ASSERT_EQ(rows.size(), 1u) << stats.out;
  // Checks both directions: no click answered 200 is missing, and none answered 503 was stored
  // after all.
  EXPECT_EQ(rows[0]["cp_clicks"], stored);
  EXPECT_EQ(stored, 2);
}

// `serve --config FILE` takes the options from `key = value` lines; the command line wins.
TEST(Cli, ServeTakesItsOptionsFromAConfigFile) {
  TempDir dir;
  const std::string db = "sqlite:" + (dir / "p.db").string();
  ASSERT_EQ(run_binary({"import", (sample_assets() / "catalog.json").string(), "--db", db}).status,
            0);
  const auto conf = dir / "publisher.conf";
  // Covers the forms a line may take: a comment, leading blanks, a quoted value, no spaces around
  // the equals sign and an empty line. It asks for port 1, which the --listen option given below
  // must override.
  std::ofstream(conf) << "# the service\n"
                         "listen = 127.0.0.1:1\n"
                         "  content = \""
                      << sample_assets().string()
                      << "\"\n"
                         "db="
                      << db
                      << "\n\n"
                         "threads = 3\n"
                         "access-log = off\n";
  Child server({"serve", "--config", conf.string(), "--listen", "127.0.0.1:0"});
  const int port = server.listening_port();
  ASSERT_GT(port, 0) << server.err();
  // The command line does not mention threads, so the 3 can only come from the file.
  EXPECT_NE(server.err().find("3 worker threads"), std::string::npos) << server.err();
  EXPECT_EQ(
      post_form(port, "/cp/cp_manager.php", "request=AdsStatus&identifier=com.topbins.freekick")
          .body,
      "Yes");
  server.signal(SIGTERM);
  auto status = server.wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0) << server.err();

  struct Case {
    std::string text, message;
  };
  const Case refused[] = {
      {"content = /x\nbogus = 1\n", "publisher.conf:2: unknown key \"bogus\""},
      {"content = /x\ncontent = /y\n", "publisher.conf:2: \"content\" given twice"},
      {"content /x\n", "publisher.conf:1: expected key = value"},
      {"config = other.conf\n", "unknown key \"config\""},
      {"content = /x\nthreads = 0\n", "--threads"},
  };
  for (const auto& c : refused) {
    std::ofstream(conf, std::ios::trunc) << c.text;
    auto r = run_binary({"serve", "--config", conf.string(), "--db", db});
    // Any failing status will do here, whereas the missing file below must give exactly 2.
    EXPECT_NE(r.status, 0) << c.text;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << ": " << r.err;
  }
  auto missing = run_binary({"serve", "--config", (dir / "none.conf").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the configuration file"), std::string::npos)
      << missing.err;
}

// Pictures reach the service as files beside the catalog: whichever command puts an application in
// the catalog (import, app set), one whose picture is too large for a game is not promoted and
// its picture not served, while one at the largest size is.
TEST_P(CliTest, ACatalogEntryWithAPictureTooLargeIsNotPromoted) {
  TempDir content;
  fs::create_directories(content / "icons");
  // Only two applications exist and game.self is the one asking, so the answer can only be app.big
  // or "No".
  std::ofstream(content / "icons" / "game.self.png", std::ios::binary) << tiny_png("self");
  std::ofstream(content / "icons" / "app.big.png", std::ios::binary)
      << one_colour_png(16000, 16000);
  std::ofstream(content / "catalog.json")
      << R"({"apps": [{"identifier": "game.self", "title": "Self"}, {"identifier": "app.big", "title": "Big"}]})";
  ASSERT_EQ(run({"import", (content / "catalog.json").string()}).status, 0);
  Child server({"serve", "--db", db_.db_value, "--listen", "127.0.0.1:0", "--content",
                content.path().string(), "--refresh-ms", "50", "--access-log", "off"});
  const int port = server.listening_port();
  ASSERT_GT(port, 0) << server.err();
  const std::string ask = "request=NewRequest&identifier=game.self&platform=Android";
  EXPECT_EQ(post_form(port, "/cp/cp_manager.php", ask).body, "No");
  EXPECT_EQ(get(port, "/cp/icons/app.big.png").status, 404);

  // The weight itself does not matter. This is the second command that writes the entry, and it
  // must not bring the application back into promotion.
  ASSERT_EQ(run({"app", "set", "app.big", "--weight", "3"}).status, 0);
  EXPECT_EQ(get(port, "/cp/icons/app.big.png").status, 404);
  EXPECT_EQ(post_form(port, "/cp/cp_manager.php", ask).body, "No");

  // Only the picture changes, not the catalog, so the running service has to notice the new file
  // by itself. That takes a moment, hence the repeated asking.
  std::ofstream(content / "icons" / "app.big.png", std::ios::binary | std::ios::trunc)
      << one_colour_png(4096, 4096);
  EXPECT_TRUE(
      eventually([&] { return post_form(port, "/cp/cp_manager.php", ask).body == "app.big"; }));
  EXPECT_EQ(get(port, "/cp/icons/app.big.png").body, one_colour_png(4096, 4096));
}

// The last argument puts the storage's name into the test name, so a failure shows at once which
// database it concerns.
INSTANTIATE_TEST_SUITE_P(Storage, CliTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace topbins::publisher::test
