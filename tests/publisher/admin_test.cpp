// The publisher's pages without a browser, on SQLite and on PostgreSQL: the real service on a
// loopback port, a client that keeps its cookies as a browser does, and the admin tables read
// back. Accounts made by the real binary from standard input; the hash, never the password, in
// the database; the session's cookie, expiry and CSRF token; the audit; slowed guessing; the
// pages' own address; a change reaching the next ads-status answer; an upload served; a name
// hidden from the daily board and shown again.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "publisher/admin_password.hpp"
#include "publisher/admin_store.hpp"
#include "publisher/daily_store.hpp"
#include "publisher/form.hpp"
#include "publisher/service.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

// Drives the publisher's admin pages over HTTP on a running service and compares the answers with
// the stores behind them, for each database kind in turn. The fixture opens the catalog, admin and
// daily stores on one database, adds two applications and has the real program make the account
// alice. A test then calls start, which builds the service on those same stores, so a change made
// through a page can be read back directly, and a row written directly shows on a page. A Visitor
// logs in, takes the CSRF token from the last page it got and sends it with each change.
constexpr const char* kPassword = "correct horse battery";
constexpr const char* kGame = "game.self";
// The fixture gives this to the service as its current day, so the boards do not depend on the
// clock of the machine.
constexpr const char* kToday = "2027-01-02";
constexpr const char* kYesterday = "2027-01-01";

// Runs `admin add NAME` of the real binary with `input` as its standard input (not a terminal).
RunResult admin_add(const std::string& db, const std::string& name, const std::string& input) {
  // The stream below closes with its block, before the shell reads the file; otherwise the input
  // could still sit in its buffer.
  TempDir dir;
  { std::ofstream(dir / "in", std::ios::binary) << input; }
  // The values are put between single quotes for the shell, so none of them may hold a single
  // quote.
  const std::string cmd = "'" + binary_path() + "' admin add '" + name + "' --db '" + db + "' <'" +
                          (dir / "in").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                          (dir / "err").string() + "'";
  RunResult r;
  const int status = std::system(cmd.c_str());
  // The value -1 marks a shell that did not exit normally, and matches neither the 0 nor the 2
  // that the tests expect.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(dir / "out");
  r.err = read_file(dir / "err");
  return r;
}

// A client that keeps the cookies the pages set, as a browser would, and never follows redirects.
class Visitor {
 public:
  explicit Visitor(int port) : client_("127.0.0.1", port) {}

  httplib::Result get(const std::string& path, httplib::Headers extra = {}) {
    return keep(client_.Get(path, with_cookies(std::move(extra))));
  }
  httplib::Result post(const std::string& path, const std::string& body,
                       httplib::Headers extra = {}) {
    return keep(client_.Post(path, with_cookies(std::move(extra)), body,
                             "application/x-www-form-urlencoded"));
  }
  httplib::Result upload(const std::string& path, const std::string& csrf,
                         const std::string& picture) {
    // The token goes as an ordinary field before the picture. An empty csrf still sends the field,
    // with nothing in it.
    httplib::MultipartFormDataItems items = {{"csrf", csrf, "", ""},
                                             {"picture", picture, "icon.png", "image/png"}};
    return keep(client_.Post(path, with_cookies({}), items));
  }

  // The CSRF token in the last page's forms.
  std::string csrf() const {
    // Looks in the body of the latest answer, whichever request it came from. A test that posts
    // several times therefore keeps the token in a variable, because a redirect's body need not
    // hold a form.
    const std::string mark = "name=\"csrf\" value=\"";
    auto at = last_body_.find(mark);
    if (at == std::string::npos) return {};
    at += mark.size();
    return last_body_.substr(at, last_body_.find('"', at) - at);
  }

  // Logs in with `password`; the status of the login post.
  int log_in(const std::string& name, const std::string& password, httplib::Headers extra = {}) {
    // The login form has a token of its own, so the page must be fetched before the post; the
    // fetch also brings any cookie the page sets.
    auto page = get("/admin/login");
    if (!page) return 0;
    auto r = post("/admin/login",
                  "csrf=" + csrf() + "&name=" + url_encode(name) + "&password=" + url_encode(password),
                  std::move(extra));
    return r ? r->status : 0;
  }

  // Open to the tests, which read the session's token here or plant a made-up one.
  std::map<std::string, std::string> cookies;
  // The whole header as sent, because the map above drops attributes such as HttpOnly and Max-Age.
  std::string last_set_cookie;

 private:
  httplib::Headers with_cookies(httplib::Headers h) {
    std::string c;
    for (const auto& [k, v] : cookies) c += (c.empty() ? "" : "; ") + k + "=" + v;
    if (!c.empty()) h.emplace("Cookie", c);
    return h;
  }
  httplib::Result keep(httplib::Result r) {
    // A request that got no answer leaves the last body and the cookies as they were.
    if (!r) return r;
    last_body_ = r->body;
    for (const auto& [k, v] : r->headers) {
      if (k != "Set-Cookie") continue;
      last_set_cookie = v;
      // In "n=v; HttpOnly" eq is 1 and semi is 3, so the value is the one character from 2.
      // Without a semicolon semi is npos, and the very large count makes substr run to the end.
      const auto eq = v.find('='), semi = v.find(';');
      const std::string name = v.substr(0, eq), value = v.substr(eq + 1, semi - eq - 1);
      // An empty value or a Max-Age of 0 is how a server takes a cookie back, so it is dropped
      // here as a browser would drop it.
      if (value.empty() || v.find("Max-Age=0") != std::string::npos) cookies.erase(name);
      else cookies[name] = value;
    }
    return r;
  }
  httplib::Client client_;
  std::string last_body_;
};

class AdminTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Skipping in SetUp also skips the test's body, but TearDown still runs, with no service made.
    if (GetParam() == "postgresql" && postgres_address().empty()) GTEST_SKIP() << kNoPostgres;
    db_ = make_db(GetParam());
    storage_ = open_storage(db_.db_value);
    App game;
    game.identifier = kGame;
    game.title = "The game";
    game.subtitle = "Its subtitle";
    App other = game;
    other.identifier = "app.other";
    other.title = "Another game";
    storage_->import_apps({game, other});
    content_ = dir_ / "content";
    fs::create_directories(content_ / "icons");
    // Only the other application gets an icon. The upload test counts on game.self having none at
    // first, and the test of separate addresses on this one being there.
    std::ofstream(content_ / "icons" / "app.other.png", std::ios::binary) << tiny_png("other");
    admins_ = open_admin_store(db_.db_value);
    daily_ = open_daily_store(db_.db_value);
    // The program is a second process writing to the database that the stores here already have
    // open. The password is given twice, as the command requires.
    auto made = admin_add(db_.db_value, "alice", std::string(kPassword) + "\n" + kPassword + "\n");
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // SetUp does not call this, because tests differ in the length of the session and in where the
  // pages live, and the account tests need no service at all.
  void start(std::chrono::seconds session = std::chrono::hours(12), bool own_address = false) {
    ServiceConfig cfg;
    // Port 0 lets the system pick a free port, so runs side by side do not collide; the tests ask
    // the service which one it got.
    cfg.port = 0;
    cfg.content = content_;
    cfg.threads = 4;
    cfg.refresh_ms = 60000;  // a change must reach the answers through the pages' own refresh
    cfg.access_log = nullptr;
    cfg.error_log = nullptr;
    // The tests connect from loopback, so the service believes their X-Forwarded-Proto header,
    // which the check of the Secure cookie needs.
    cfg.trusted_proxies = {"127.0.0.1"};
    cfg.admin_session = session;
    if (own_address) cfg.admin_host = "127.0.0.1";
    // A plain pointer, so the service does not own the store and the fixture has to keep it alive.
    cfg.daily_store = daily_.get();
    cfg.daily.today = kToday;
    cfg.daily.verifier.program = TOPBINS_FAKE_VERIFIER;  // 100 points a "down" event
    cfg.daily.board_cache_ms = 60000;  // a hide must reach the board through its own refresh
    service_ = std::make_unique<Service>(*storage_, cfg, admins_.get());
    service_->start();
  }

  void TearDown() override {
    // Null when the test never called start or was skipped.
    if (service_) service_->stop();
  }

  int port_of() const { return service_->port(); }

  // Asks the way the game does, without a cookie, so it shows what players get and not what the
  // pages claim.
  std::string ads_status() {
    return post_form(service_->port(), "/cp/cp_manager.php",
                     "request=AdsStatus&identifier=" + std::string(kGame))
        .body;
  }

  // Members are destroyed from the last to the first: the service goes before the stores it uses,
  // and the stores before the database holder.
  DbHolder db_;
  TempDir dir_;
  fs::path content_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<AdminStore> admins_;
  std::unique_ptr<DailyStore> daily_;
  std::unique_ptr<Service> service_;
};

TEST_P(AdminTest, AccountsKeepAnArgon2HashNeverThePassword) {
  auto hash = admins_->password_hash("alice");
  ASSERT_TRUE(hash);
  // Finding the text at position 0 makes this a prefix check. The prefix fixes the cost as well as
  // the kind of hash: 19456 KiB of memory, two passes, one lane.
  EXPECT_EQ(hash->rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << *hash;
  EXPECT_EQ(hash->find(kPassword), std::string::npos);
  if (GetParam() == "sqlite") {
    // Nowhere in the file either (its write-ahead log included).
    const std::string file = db_.db_value.substr(7);
    for (const auto& f : {file, file + "-wal"})
      EXPECT_EQ(read_file(f).find(kPassword), std::string::npos) << f;
  }
  // The newest row comes first, and accounts made on the command line are audited like changes on
  // the pages. On an empty audit at() throws, so the test fails instead of reading past the end.
  EXPECT_EQ(admins_->recent_audit(1).at(0).what, "account alice added");

  struct Case {
    const char* name;
    std::string input;
    const char* error;
  };
  // Each case breaks one rule and keeps the others: the taken name comes with a good password
  // pair, and the single line is itself long enough.
  const Case refused[] = {
      {"alice", std::string(kPassword) + "\n" + kPassword + "\n", "exists already"},
      {"bob", "one password\nanother one\n", "the two passwords differ"},
      {"bob", "short\nshort\n", "a password has 8 to 1024 characters"},
      {"bob", std::string(kPassword) + "\n", "must be given twice"},
      {"bad name", std::string(kPassword) + "\n" + kPassword + "\n", "account name"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.error);
    auto r = admin_add(db_.db_value, c.name, c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // Three of the refused calls were for bob, and none left an account behind.
  EXPECT_FALSE(admins_->password_hash("bob"));
}

TEST_P(AdminTest, OnATerminalThePasswordIsAskedTwiceAndNotEchoed) {
  int fd = -1;
  // The child gets a pseudo-terminal as its input and both its outputs, so the program sees a
  // terminal; the parent reads on fd what a screen would show, echoed keys included.
  const pid_t pid = ::forkpty(&fd, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  // The child either becomes the program or leaves through _exit, which skips the exit handlers
  // and buffers it inherited from the test process.
  if (pid == 0) {
    const std::string bin = binary_path();
    ::execl(bin.c_str(), bin.c_str(), "admin", "add", "carol", "--db", db_.db_value.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  auto read_until = [&](const std::string& mark) {
    char buf[256];
    // Text already read counts too, so a mark that arrived together with an earlier one is found
    // without another read, which could block.
    while (seen.find(mark) == std::string::npos) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      // Once the child has closed the terminal, Linux answers the read with an error and not with
      // end of file; both end the loop, so a program that dies early fails the test instead of
      // hanging it.
      if (n <= 0) return false;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  };
  const std::string typed = "typed on a terminal\n";
  // Typing waits for the prompt: keys sent before the program turned echo off would be echoed by
  // the terminal and spoil the check below.
  ASSERT_TRUE(read_until("Password: ")) << seen;
  ASSERT_EQ(::write(fd, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(read_until("Password again: ")) << seen;
  ASSERT_EQ(::write(fd, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_TRUE(read_until("added account carol")) << seen;
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen.find("typed on a terminal"), std::string::npos) << "echoed: " << seen;
  auto hash = admins_->password_hash("carol");
  ASSERT_TRUE(hash);
  // The newline only ends the typed line and must not become part of the password.
  EXPECT_FALSE(verify_password(*hash, "typed on a terminal\n"));
  EXPECT_TRUE(verify_password(*hash, "typed on a terminal"));
}

TEST_P(AdminTest, WithoutASessionEveryPageLeadsToTheLoginAndEveryActionIsRefused) {
  start();
  Visitor v(service_->port());
  for (const char* page : {"/admin/", "/admin/requests", "/admin/boards", "/admin/apps/game.self",
                           "/admin/apps/game.self/icon.png"}) {
    SCOPED_TRACE(page);
    auto r = v.get(page);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), "/admin/login");
  }
  for (const char* action : {"/admin/apps/game.self", "/admin/apps/game.self/icon", "/admin/logout"}) {
    SCOPED_TRACE(action);
    auto r = v.post(action, "title=x&weight=1&android=1");
    ASSERT_TRUE(r);
    // The answer is 401 and not 403, although the posts carry no token either: the session is
    // checked before the form.
    EXPECT_EQ(r->status, 401);
  }
  // A cookie the service never made opens nothing either.
  v.cookies["topbins_admin"] = std::string(64, 'a');
  // The made-up cookie has 64 characters like a real token, so its length alone does not give it
  // away.
  EXPECT_EQ(v.get("/admin/")->status, 303);
  EXPECT_EQ(ads_status(), "Yes");
  // The posts above asked for the title x and left ads out; the old title and the old answer show
  // that nothing of them was stored.
  EXPECT_EQ(storage_->find_app(kGame)->title, "The game");
}

TEST_P(AdminTest, ALoginMakesASessionThatEndsAtItsExpiry) {
  start(std::chrono::seconds(2));
  Visitor v(service_->port());
  EXPECT_EQ(v.log_in("alice", "wrong password"), 401);
  // An unknown name gets the same status as a wrong password, so the answer does not tell which
  // accounts exist. Two failures are still below the five that bring a wait.
  EXPECT_EQ(v.log_in("nobody", kPassword), 401);
  EXPECT_EQ(v.log_in("alice", kPassword), 303);
  const std::string set = v.last_set_cookie;
  EXPECT_EQ(set.rfind("topbins_admin=", 0), 0u) << set;
  EXPECT_NE(set.find("; HttpOnly"), std::string::npos) << set;
  EXPECT_NE(set.find("; SameSite=Strict"), std::string::npos) << set;
  EXPECT_NE(set.find("; Max-Age=2"), std::string::npos) << set;
  // A browser would not send a Secure cookie back over plain http, and the login would be lost.
  EXPECT_EQ(set.find("Secure"), std::string::npos) << "plain http: " << set;
  const std::string token = v.cookies.at("topbins_admin");
  EXPECT_EQ(token.size(), 64u);  // 256 random bits

  auto page = v.get("/admin/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("alice"), std::string::npos);
  for (const auto& [header, value] :
       std::vector<std::pair<const char*, const char*>>{
           {"X-Frame-Options", "DENY"},
           {"Referrer-Policy", "no-referrer"},
           {"Content-Security-Policy",
            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
            "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'"}})
    EXPECT_EQ(page->get_header_value(header), value) << header;
  EXPECT_EQ(page->body.find("<script>"), std::string::npos) << "no inline script";
  // The audit names who logged in; the session is stored under a hash of its token.
  EXPECT_EQ(admins_->recent_audit(1).at(0).who, "alice");
  EXPECT_FALSE(admins_->find_session(token, 0));

  // The session lasts 2 seconds; the extra 200 milliseconds keep the check clear of the edge.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  auto late = v.get("/admin/");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 303) << "an expired session opens nothing";

  // Behind the trusted front over https the cookie is Secure.
  Visitor secure(service_->port());
  EXPECT_EQ(secure.log_in("alice", kPassword, {{"X-Forwarded-Proto", "https"}}), 303);
  EXPECT_NE(secure.last_set_cookie.find("; Secure"), std::string::npos) << secure.last_set_cookie;
}

TEST_P(AdminTest, AChangeNeedsItsFormTokenReachesTheNextAdsStatusAndIsAudited) {
  start();
  Visitor v(service_->port());
  ASSERT_EQ(v.log_in("alice", kPassword), 303);
  ASSERT_EQ(v.get("/admin/apps/game.self")->status, 200);
  // This one token serves the application's form here and the logout at the end, so it belongs to
  // the session and not to one page.
  const std::string csrf = v.csrf();
  ASSERT_EQ(csrf.size(), 32u);
  ASSERT_EQ(ads_status(), "Yes");
  // A browser sends nothing for an unticked box, so turning ads off means leaving the ads field
  // out.
  const std::string ads_off = "title=The+game&subtitle=Its+subtitle&android=1&ios=1&promote=1&weight=1";

  // Tries no token and then a wrong one of the right length, 32 characters.
  for (const std::string& token : {std::string(), std::string("&csrf=") + std::string(32, '0')}) {
    auto r = v.post("/admin/apps/game.self", ads_off + token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
  }
  EXPECT_EQ(ads_status(), "Yes") << "nothing changed without the token";
  EXPECT_TRUE(storage_->find_app(kGame)->ads);

  auto r = v.post("/admin/apps/game.self", ads_off + "&csrf=" + csrf);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303);
  EXPECT_EQ(r->get_header_value("Location"), "/admin/apps/game.self?done=saved");
  // The service's own refresh is set to 60 seconds, so an answer this soon can only come from the
  // refresh that the save sets off.
  EXPECT_EQ(ads_status(), "No") << "the next ads-status request gets the change";
  auto done = v.get("/admin/apps/game.self?done=saved");
  EXPECT_NE(done->body.find("The next ads-status and promotion requests get it"),
            std::string::npos);
  auto row = admins_->recent_audit(1).at(0);
  EXPECT_EQ(row.who, "alice");
  EXPECT_EQ(row.what, "application game.self: ads on -> off");
  // A time such as 2027-01-01T10:00:00.000Z has 24 characters.
  EXPECT_EQ(row.at.size(), 24u) << row.at;

  // An entry the catalog's rules refuse is not saved and says why.
  auto bad = v.post("/admin/apps/game.self",
                    "title=A+%24+sign&android=1&weight=1&csrf=" + csrf);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(storage_->find_app(kGame)->title, "The game");

  // The overview shows the audit; a title of markup shows as text.
  App marked = *storage_->find_app(kGame);
  marked.title = "<script>alert(1)</script>";
  // Written straight to the store, past the form and its rules, so that the page meets a title it
  // would not have accepted.
  ASSERT_TRUE(storage_->update_app(marked));
  auto overview = v.get("/admin/");
  EXPECT_NE(overview->body.find("application game.self: ads on -&gt; off"), std::string::npos);
  EXPECT_NE(overview->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(overview->body.find("<script>alert"), std::string::npos);

  // The logout ends the session (with its token only).
  EXPECT_EQ(v.post("/admin/logout", "")->status, 403);
  EXPECT_EQ(v.post("/admin/logout", "csrf=" + csrf)->status, 303);
  EXPECT_EQ(v.get("/admin/")->status, 303);
}

TEST_P(AdminTest, FiveWrongPasswordsSlowTheNextTries) {
  start();
  Visitor v(service_->port());
  // Only the posts count as tries; the login page fetched before each one does not.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(v.log_in("alice", "guess " + std::to_string(i)), 401);
  auto page = v.get("/admin/login");
  // Posted directly because log_in returns only the status, and the Retry-After header is needed
  // here.
  auto sixth = v.post("/admin/login", "csrf=" + v.csrf() + "&name=alice&password=" +
                                          url_encode(kPassword));
  ASSERT_TRUE(sixth);
  EXPECT_EQ(sixth->status, 429) << "even the right password waits";
  EXPECT_EQ(sixth->get_header_value("Retry-After"), "1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // The sixth failure. The try turned away with 429 was not counted, or the wait below would be
  // longer than 2 seconds.
  EXPECT_EQ(v.log_in("alice", "guess 6"), 401);
  // Each further wrong one doubles the wait.
  auto again = v.post("/admin/login", "csrf=x&name=alice&password=y");
  // The token here is wrong as well, yet the answer is 429: the wait is checked before the form's
  // token.
  EXPECT_EQ(again->status, 429);
  EXPECT_EQ(again->get_header_value("Retry-After"), "2");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(v.log_in("alice", kPassword), 303);
  // The right one cleared the address.
  Visitor w(service_->port());
  // Four is the most that brings no wait. Had the earlier failures still counted, the first of
  // these would already start one and the next would get 429.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.log_in("alice", "guess"), 401);
  EXPECT_EQ(w.log_in("alice", kPassword), 303);
}

TEST_P(AdminTest, AnUploadedPictureIsCheckedAndServed) {
  start();
  Visitor v(service_->port());
  ASSERT_EQ(v.log_in("alice", kPassword), 303);
  ASSERT_EQ(v.get("/admin/apps/game.self")->status, 200);
  const std::string csrf = v.csrf();
  EXPECT_EQ(get(service_->port(), "/cp/icons/game.self.png").status, 404);

  // The picture itself is good, so the 403 comes from the empty token.
  EXPECT_EQ(v.upload("/admin/apps/game.self/icon", "", tiny_png("x"))->status, 403);
  EXPECT_EQ(v.upload("/admin/apps/game.self/icon", csrf, "not a picture")->status, 400);
  // A real PNG this time, refused for its width of 5000.
  EXPECT_EQ(v.upload("/admin/apps/game.self/icon", csrf, one_colour_png(5000, 10))->status, 400);
  EXPECT_FALSE(fs::exists(content_ / "icons" / "game.self.png"));

  // Past --max-body only an upload with a session's cookie may go: not the login, not a stranger.
  const std::string big(100000, 'a');
  EXPECT_EQ(v.post("/admin/login", "csrf=" + big)->status, 413);
  EXPECT_EQ(v.post("/admin/apps/game.self", "csrf=" + big)->status, 413);
  Visitor stranger(service_->port());
  // The stranger sends a valid token but no cookie, so the larger limit for uploads does not
  // apply.
  EXPECT_EQ(stranger.upload("/admin/apps/game.self/icon", csrf, one_colour_png(900, 900) + big)->status, 413);

  // A picture of a few hundred kilobytes: above the game's form limit, within the pages'.
  const std::string picture = one_colour_png(900, 900) + std::string(300000, '\0');
  auto r = v.upload("/admin/apps/game.self/icon", csrf, picture);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303) << r->body;
  auto served = get(service_->port(), "/cp/icons/game.self.png");
  EXPECT_EQ(served.status, 200);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both pictures, hundreds of
  // kilobytes, on a failure. Equal bytes, the zeros after the image included, show that the file
  // is kept as sent and not encoded anew.
  EXPECT_TRUE(served.body == picture) << served.body.size() << " bytes served";
  EXPECT_TRUE(v.get("/admin/apps/game.self/icon.png")->body == picture);
  EXPECT_EQ(admins_->recent_audit(1).at(0).what,
            "icon of game.self replaced (900x900, " + std::to_string(picture.size()) + " bytes)");
  // Now with an icon it can be promoted to the other application.
  EXPECT_EQ(post_form(service_->port(), "/cp/cp_manager.php",
                      "request=NewRequest&identifier=app.other&city=&country=&region=&"
                      "platform=Android&Lon=&Lat=")
                .body,
            kGame);
}

TEST_P(AdminTest, ThePagesCanHaveAnAddressOfTheirOwn) {
  start(std::chrono::hours(12), true);
  ASSERT_NE(service_->admin_port(), service_->port());
  EXPECT_EQ(get(service_->port(), "/admin/login").status, 404);
  EXPECT_EQ(get(service_->port(), "/admin/static/admin.js").status, 404);
  EXPECT_EQ(post_form(service_->port(), "/cp/cp_manager.php", "request=AdsStatus&identifier=game.self").body, "Yes");
  // SetUp did write this icon, so the 404 means that the pages' port does not serve the game's
  // paths, not that the file is absent.
  EXPECT_EQ(get(service_->admin_port(), "/cp/icons/app.other.png").status, 404);
  EXPECT_EQ(get(service_->admin_port(), "/admin/login").status, 200);
  Visitor v(service_->admin_port());
  EXPECT_EQ(v.log_in("alice", kPassword), 303);
  EXPECT_EQ(v.get("/admin/")->status, 200);
}

// A daily run of `goals` goals by `name`, sent to the real service and played by the stand-in
// verifier; the answer's JSON.
nlohmann::json send_run(int port, const std::string& date, int goals, const std::string& name,
                        const nlohmann::json& player = nullptr) {
  nlohmann::json events = nlohmann::json::array();
  for (int i = 0; i < goals; ++i) {
    events.push_back({10 + 200 * i, "down", 540, 300});
    events.push_back({14 + 200 * i, "up", 540, 900});
  }
  nlohmann::json record = {{"kind", "topbins-daily-run"},
                           {"version", 1},
                           {"sim", "test"},
                           {"date", date},
                           {"seed", goals},
                           {"events", events},
                           {"score", 100 * goals}};
  nlohmann::json body = {{"record", record}, {"name", name}};
  // Without a player the service makes a new one and returns it in the answer; passing that object
  // back adds the run to the same player.
  if (!player.is_null()) body["player"] = player;
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(30);
  auto r = cli.Post("/v1/daily/" + date + "/runs", body.dump(), "application/json");
  // No answer and a refusal both become null, so callers must check for null before reading a
  // field.
  if (!r || r->status != 200) return nullptr;
  return nlohmann::json::parse(r->body);
}

// The names of a public board, by rank.
std::vector<std::string> board_names(int port, const std::string& date,
                                     const std::string& query = "") {
  auto body = nlohmann::json::parse(get(port, "/v1/daily/" + date + "/board" + query).body);
  std::vector<std::string> names;
  for (const auto& row : body["top"]) names.push_back(row["name"]);
  // The rows around a player come only with a query that asks for them. If the key is absent, the
  // JSON library gives null here and the loop runs zero times.
  for (const auto& row : body["around"])
    if (row["you"] == true) names.push_back("you: " + row["name"].get<std::string>());
  return names;
}

TEST_P(AdminTest, AHiddenNameLeavesThePublicBoardAtOnceIsAuditedAndIsShownAgain) {
  start();
  const int port = service_->port();
  auto ann = send_run(port, kToday, 3, "Ann");
  auto bob = send_run(port, kToday, 5, "Bob 2");
  ASSERT_FALSE(ann.is_null());
  ASSERT_FALSE(bob.is_null());
  const std::string bob_id = bob["player"]["id"];
  // Sending Bob's player object back gives him a run on a second day, which later shows that
  // hiding works on the player and not on one board.
  ASSERT_FALSE(send_run(port, kYesterday, 1, "Bob 2", bob["player"]).is_null());
  const std::vector<std::string> before = {"Bob 2", "Ann"};
  // Read now, the day's board stays in memory for a minute (the fixture's setting).
  ASSERT_EQ(board_names(port, kToday), before);

  Visitor v(port);
  ASSERT_EQ(v.log_in("alice", kPassword), 303);
  auto page = v.get("/admin/boards");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Daily board of 2027-01-02 (today)"), std::string::npos);
  EXPECT_NE(page->body.find("data-player=\"" + bob_id + "\"><td>1</td><td class=\"text\">Bob 2"),
            std::string::npos);
  const std::string csrf = v.csrf();
  // Holds everything but the token, so each case below can add the right one, a wrong one or none.
  const std::string hide_bob = "player=" + bob_id + "&date=" + kToday + "&reason=offensive";

  // Refused: each changes nothing.
  struct Refused {
    const char* what;
    bool logged_in;
    std::string path, body;
    int status;
  };
  const Refused refused[] = {
      {"no token", true, "/admin/boards/hide", hide_bob, 403},
      {"another token", true, "/admin/boards/hide", hide_bob + "&csrf=" + std::string(32, '0'),
       403},
      {"no session", false, "/admin/boards/hide", hide_bob + "&csrf=" + csrf, 401},
      {"no reason", true, "/admin/boards/hide",
       "player=" + bob_id + "&date=" + kToday + "&reason=+&csrf=" + csrf, 400},
      {"show, no session", false, "/admin/boards/show", "player=" + bob_id + "&csrf=" + csrf, 401},
  };
  // Counted before the refused posts, to show afterwards that none of them wrote an audit row.
  const std::size_t audited = admins_->recent_audit(100).size();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    Visitor stranger(port);
    // Both sides are lvalues of one type, so this picks one of the two clients without copying it.
    // The stranger is new each time and has no cookie. In the form, a reason of + is a single
    // space, which counts as no reason.
    auto r = (c.logged_in ? v : stranger).post(c.path, c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_TRUE(daily_->hidden_players().empty());
    EXPECT_EQ(board_names(port, kToday), before);
  }
  EXPECT_EQ(admins_->recent_audit(100).size(), audited);
  // An unknown player is not hidden.
  auto nobody =
      v.post("/admin/boards/hide", "player=0123456789abcdef&date=2027-01-02&reason=x&csrf=" + csrf);
  // An unknown player is no error: the redirect leads back to the same day and says gone.
  EXPECT_EQ(nobody->get_header_value("Location"), "/admin/boards?date=2027-01-02&done=gone");
  EXPECT_TRUE(daily_->hidden_players().empty());

  // Hidden: the public board, though read a moment ago, shows "Player" and the rank, on every
  // day and in the player's own row; the score and the ranks stay.
  auto hidden = v.post("/admin/boards/hide", hide_bob + "&csrf=" + csrf);
  ASSERT_EQ(hidden->status, 303);
  EXPECT_EQ(hidden->get_header_value("Location"), "/admin/boards?date=2027-01-02&done=hidden");
  // The number is the rank, not a count of hidden names: Bob leads with 500 points against 300 for
  // Ann.
  EXPECT_EQ(board_names(port, kToday), (std::vector<std::string>{"Player 1", "Ann"}));
  EXPECT_EQ(board_names(port, kToday, "?around=" + bob_id),
            (std::vector<std::string>{"Player 1", "Ann", "you: Player 1"}));
  EXPECT_EQ(board_names(port, kYesterday), (std::vector<std::string>{"Player 1"}));
  auto row = admins_->recent_audit(1).at(0);
  EXPECT_EQ(row.who, "alice");
  EXPECT_EQ(row.what, "board: hid the name \"Bob 2\" of player " + bob_id + ": offensive");
  auto kept = daily_->hidden_players();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].player, bob_id);
  EXPECT_EQ(kept[0].name, "Bob 2");
  EXPECT_EQ(kept[0].by, "alice");
  EXPECT_EQ(kept[0].at.size(), 24u) << kept[0].at;
  // The page still names him, marked, with the public name beside it and a way back.
  auto marked = v.get("/admin/boards?date=2027-01-02&done=hidden");
  EXPECT_NE(marked->body.find("Name hidden. The public board has it now"), std::string::npos);
  EXPECT_NE(marked->body.find(
                "<tr class=\"hidden\" data-player=\"" + bob_id +
                "\"><td>1</td><td class=\"text\">Bob 2</td><td data-label=\"score\">500</td>"),
            std::string::npos);
  EXPECT_NE(marked->body.find("<td class=\"text\" data-label=\"public:\">Player 1</td>"),
            std::string::npos);
  EXPECT_NE(marked->body.find("action=\"/admin/boards/show\""), std::string::npos);

  // Shown again, audited with the hide it undid; a second show finds nothing to change.
  auto shown = v.post("/admin/boards/show", "player=" + bob_id + "&date=2027-01-01&csrf=" + csrf);
  EXPECT_EQ(shown->get_header_value("Location"), "/admin/boards?date=2027-01-01&done=shown");
  // The show was posted with yesterday's date, yet today's board has the name back as well: the
  // date only picks the page to return to.
  EXPECT_EQ(board_names(port, kToday), before);
  EXPECT_EQ(board_names(port, kYesterday), (std::vector<std::string>{"Bob 2"}));
  EXPECT_EQ(admins_->recent_audit(1).at(0).what,
            "board: showed again the name \"Bob 2\" of player " + bob_id +
                " (hidden by alice: offensive)");
  EXPECT_TRUE(daily_->hidden_players().empty());
  auto again = v.post("/admin/boards/show", "player=" + bob_id + "&date=2027-01-01&csrf=" + csrf);
  EXPECT_EQ(again->get_header_value("Location"), "/admin/boards?date=2027-01-01&done=gone");
}

TEST_P(AdminTest, TheBoardsPageShowsAnyDayAndEveryNameAsText) {
  start();
  // A name the service's rule would refuse, stored by another hand: the page shows it as text.
  const std::string markup = "<img src=x onerror=alert(1)>";
  // Stored directly because the service would refuse such a name. The run lies on yesterday, so
  // the page without a date, which shows today, finds no run.
  ASSERT_TRUE(daily_->add_run(
      {kYesterday, "ab12", 700, "hash-1", "{}", "2027-01-01T10:00:00.000Z", "127.0.0.1"},
      Player{"ab12", "00", markup, "2027-01-01T10:00:00.000Z"}, markup));
  Visitor v(port_of());
  ASSERT_EQ(v.log_in("alice", kPassword), 303);
  struct Case {
    std::string query;
    int status;
    std::string seen;
  };
  // The last two dates fail in different ways: February 30 has the right shape but is not a day,
  // and %3Cb%3E decodes to markup that the error page must repeat escaped.
  const Case cases[] = {
      {"", 200, "No run on this day."},
      {"?date=2027-01-01", 200, "&lt;img src=x onerror=alert(1)&gt;"},
      {"?date=2027-01-01", 200, "<td data-label=\"at\">2027-01-01T10:00:00.000Z</td>"},
      {"?date=2026-12-31", 200, "No run on this day."},
      {"?date=2027-02-30", 400, "Not a day: 2027-02-30"},
      {"?date=%3Cb%3E", 400, "Not a day: &lt;b&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto r = v.get("/admin/boards" + c.query);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_NE(r->body.find(c.seen), std::string::npos) << r->body;
    EXPECT_EQ(r->body.find("<img src=x"), std::string::npos);
    EXPECT_EQ(r->body.find("<b>"), std::string::npos);
  }
  // Hidden through the page, the markup name is gone from the public board as well.
  const std::string csrf = v.csrf();
  // The token came from the last page of the loop, an error page with status 400, which still
  // carries the form's token.
  ASSERT_EQ(v.post("/admin/boards/hide", "player=ab12&date=2027-01-01&reason=markup&csrf=" + csrf)
                ->status,
            303);
  EXPECT_EQ(board_names(port_of(), kYesterday), (std::vector<std::string>{"Player 1"}));
  auto page = v.get("/admin/boards?date=2027-01-01");
  // The list of hidden names is a second place that prints the stored name, so its escaping is
  // checked apart from the board's.
  EXPECT_NE(page->body.find("<td class=\"text\">&lt;img src=x onerror=alert(1)&gt;</td><td "
                            "class=\"name\">ab12</td><td class=\"text\">markup</td>"),
            std::string::npos);
}

// Runs every test of the fixture once for each database and ends its name with the value, as in
// WithoutASession.../sqlite. The value also tells make_db which database to set up.
INSTANTIATE_TEST_SUITE_P(Storage, AdminTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace topbins::publisher::test
