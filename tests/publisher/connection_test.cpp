// The service's connections under hostile and heavy clients, over real loopback sockets: slow
// clients, oversized headers, the whole-request deadline, the connection caps, the stop under
// keep-alive load; and the static files it serves (the web page, the privacy page).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <thread>

#include "publisher/http_server.hpp"
#include "publisher/service.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

using namespace std::chrono_literals;

// Drives the publisher service with hand-written HTTP over loopback sockets, so that a test
// decides which bytes leave and when. ConnectionTest prepares a SQLite store with the one
// application game.self, its icon and a configuration; a test edits cfg_ first and then calls
// start(), which builds the Service from it and records the port that clients connect to. Conn is
// the raw client: it gathers what arrives in a buffer and cuts whole answers from it.
// StaticFilesTest adds a web folder, links out of it and a privacy page. The SIGTERM test runs the
// server as a child process instead, on the same database and content folder.
constexpr const char* kAdsStatus = "request=AdsStatus&identifier=game.self";

std::string ads_status_request(bool close = false) {
  return std::string("POST /cp/cp_manager.php HTTP/1.1\r\nHost: t\r\n") +
         (close ? "Connection: close\r\n" : "") +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(std::strlen(kAdsStatus)) + "\r\n\r\n" + kAdsStatus;
}

// A raw client connection, optionally from another loopback address.
class Conn {
 public:
  explicit Conn(int port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Conn() { close(); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  bool ok() const { return ok_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool send(const std::string& s) {
    std::size_t sent = 0;
    while (sent < s.size()) {
      ssize_t n = ::send(fd_, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // One whole answer (headers and Content-Length bytes), or what came before `wait` ran out or
  // the server closed.
  std::string answer(std::chrono::milliseconds wait = 3000ms) {
    auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      auto head = got_.find("\r\n\r\n");
      if (head != std::string::npos) {
        std::size_t length = 0;
        auto at = got_.find("Content-Length: ");
        if (at != std::string::npos && at < head) length = std::stoul(got_.substr(at + 16));
        if (got_.size() >= head + 4 + length) {
          std::string one = got_.substr(0, head + 4 + length);
          got_.erase(0, head + 4 + length);
          return one;
        }
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(left)) {
        std::string part = got_;
        got_.clear();
        return part;
      }
    }
  }
  // True when the server has closed (or reset) the connection within `wait`.
  bool closed_by_server(std::chrono::milliseconds wait) {
    auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return true;
      got_.append(buf, static_cast<std::size_t>(n));
    }
  }
  int fd() const { return fd_; }

 private:
  // Waits once and reads once, at most 4096 bytes. False covers timeout, close and error alike,
  // which answer() need not tell apart.
  bool read_some(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool ok_ = false;
  // Bytes received and not yet handed out, filled by both read_some() and closed_by_server().
  std::string got_;
};

// The code starts after the 9 characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200. An empty
// or cut answer gives 0, which equals no expected status, so a lost answer fails the comparison.
int status_of(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

// Gives an empty string both for an empty body and for an answer whose headers never ended; check
// the status where that difference matters.
std::string body_of(const std::string& answer) {
  auto head = answer.find("\r\n\r\n");
  return head == std::string::npos ? "" : answer.substr(head + 4);
}

// Creates missing parent folders. The stream is closed on return, so the file is complete before a
// service reads it.
void write_file(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// A service on SQLite with the sample-like test catalog, configured by each test.
class ConnectionTest : public ::testing::Test {
 protected:
  // Nothing is started here, because each test still has to change cfg_; a change made after
  // start() is not passed on to the running service by this fixture.
  void SetUp() override {
    db_ = make_db("sqlite");
    storage_ = open_storage(db_.db_value);
    // Only the identifier and title are set. The "Yes" that tests expect for game.self rests on
    // the defaults of the other App fields.
    App self;
    self.identifier = "game.self";
    self.title = "Game";
    storage_->import_apps({self});
    content_ = dir_ / "content";
    write_file(content_ / "icons" / "game.self.png", tiny_png("game.self"));
    // Port 0 lets the system choose a free port, so parallel test runs do not collide; start()
    // reads back the real one.
    cfg_.port = 0;
    cfg_.content = content_;
    cfg_.threads = 4;
    cfg_.io_threads = 2;
    cfg_.refresh_ms = 100;
    cfg_.access_log = nullptr;
    cfg_.error_log = nullptr;
  }

  void start() {
    // A second call after stop() replaces the old service. It picks up the changed cfg_ and may
    // listen on another port, so port_ must be read again.
    service_ = std::make_unique<Service>(*storage_, cfg_);
    service_->start();
    port_ = service_->port();
  }

  void TearDown() override {
    // service_ is null when the test ran a child process or failed before start(). Tests that
    // already stopped the service have stop() called a second time here.
    if (service_) service_->stop();
  }

  // A connection the service has surely taken: it has answered one request on it, and keeps it
  // open (keep-alive) for the test's time. `real_ip`: an X-Real-IP header for that request.
  std::unique_ptr<Conn> held(const char* from = nullptr, const std::string& real_ip = "") {
    auto c = std::make_unique<Conn>(port_, from);
    std::string r = ads_status_request();
    if (!real_ip.empty()) r.insert(r.find("\r\n") + 2, "X-Real-IP: " + real_ip + "\r\n");
    EXPECT_TRUE(c->ok() && c->send(r));
    EXPECT_EQ(body_of(c->answer()), "Yes");
    return c;
  }

  // A normal client's request on a connection of its own.
  std::string ads_status_once(std::chrono::milliseconds wait = 2000ms) {
    // Asks for the connection to be closed, so a call takes up a place under the caps only
    // briefly. A refused connection gives "", which status_of() turns into 0.
    Conn c(port_);
    if (!c.ok() || !c.send(ads_status_request(true))) return "";
    return c.answer(wait);
  }

  // Members are destroyed in reverse order: the service first, then the folder it serves, then the
  // storage it was given, and the database last. Keep this order when adding fields.
  DbHolder db_;
  std::unique_ptr<Storage> storage_;
  TempDir dir_;
  fs::path content_;
  ServiceConfig cfg_;
  std::unique_ptr<Service> service_;
  int port_ = 0;
};

TEST_F(ConnectionTest, SlowClientsLeaveTheServiceAnsweringOthers) {
  // Far fewer workers and loop threads than slow clients, and a deadline longer than the test:
  // the slow clients stay connected throughout.
  cfg_.read_timeout_ms = 60000;
  start();
  constexpr int kSlow = 64;
  std::vector<std::unique_ptr<Conn>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<Conn>(port_));
    ASSERT_TRUE(slow.back()->ok());
  }
  const std::string drip = "POST /cp/cp_manager.php HTTP/1.1\r\nHost: t\r\n";
  std::atomic<bool> done{false};
  std::atomic<std::size_t> dripped{0};  // bytes sent to every slow client
  std::thread dripper([&] {
    for (std::size_t at = 0; !done && at < drip.size(); ++at) {
      for (auto& c : slow) c->send(drip.substr(at, 1));
      ++dripped;
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(100ms);  // a byte a second
    }
  });
  ASSERT_TRUE(eventually([&] { return dripped > 0; }));  // every slow client is mid-request
  int answered = 0;
  for (int i = 0; i < 30; ++i) {
    auto a = ads_status_once(1000ms);
    answered += status_of(a) == 200 && body_of(a) == "Yes";
    std::this_thread::sleep_for(50ms);  // spread over the slow clients' drip
  }
  EXPECT_EQ(answered, 30);
  // The slow clients were all still there, mid-request.
  int open = 0;
  for (auto& c : slow) {
    char b;
    ssize_t n = ::recv(c->fd(), &b, 1, MSG_DONTWAIT);
    open += n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  EXPECT_EQ(open, kSlow);
  done = true;
  dripper.join();
}

TEST_F(ConnectionTest, OversizedHeadersAre431AndMemoryDoesNotGrow) {
  start();
  // Warm up: the first connections allocate what the loop keeps anyway.
  ASSERT_EQ(status_of(ads_status_once()), 200);
  const std::size_t before = resident_bytes();
  constexpr int kClients = 8;
  constexpr std::size_t kHeaderBytes = 50u << 20;
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      Conn c(port_);
      ::fcntl(c.fd(), F_SETFL, O_NONBLOCK);
      // Many short fields, each well within any per-line limit: only a cap on the whole block stops
      // them.
      std::string chunk;
      for (int line = 0; line < 512; ++line) chunk += "X-Pad: " + std::string(120, 'a') + "\r\n";
      std::string head = "GET /healthz HTTP/1.1\r\nHost: t\r\n";
      std::string got;
      std::size_t sent = 0, offset = 0;
      const std::string* current = &head;
      auto end = std::chrono::steady_clock::now() + 10s;
      while (std::chrono::steady_clock::now() < end && got.find("\r\n\r\n") == std::string::npos) {
        pollfd p{c.fd(), static_cast<short>(POLLIN | (sent < kHeaderBytes ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        if (p.revents & POLLIN) {
          char buf[4096];
          ssize_t n = ::recv(c.fd(), buf, sizeof buf, 0);
          if (n <= 0) break;
          got.append(buf, static_cast<std::size_t>(n));
        } else if (p.revents & POLLOUT) {
          ssize_t n =
              ::send(c.fd(), current->data() + offset, current->size() - offset, MSG_NOSIGNAL);
          if (n <= 0) break;
          offset += static_cast<std::size_t>(n);
          sent += static_cast<std::size_t>(n);
          if (offset == current->size()) {
            offset = 0;
            current = &chunk;
          }
        } else if (p.revents & (POLLERR | POLLHUP)) {
          break;
        }
      }
      refused += status_of(got) == 431;
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(refused.load(), kClients);
  const std::size_t after = resident_bytes();
  // 400 MB offered; the service reads at most its header limit and a little more of each.
  EXPECT_LT(after, before + (24u << 20))
      << "resident memory went from " << before << " to " << after;

  // The request line has its own, smaller limit; the header block's counts everything.
  struct Case {
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: t\r\n\r\n", 414},
      {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: t\r\n\r\n", 431},
      {"GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\nHost: t\r\n\r\n", 431},
      {"GET /healthz HTTP/1.1\r\nHost: t\r\nX-A: " + std::string(8200, 'a') +
           "\r\nX-B: " + std::string(8200, 'b') + "\r\n\r\n",
       431},
      {"GET /healthz HTTP/1.1\r\nHost: t\r\nX-A: " + std::string(8000, 'a') + "\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    Conn conn(port_);
    conn.send(c.request);
    EXPECT_EQ(status_of(conn.answer()), c.status) << c.request.substr(0, 60);
  }
}

TEST_F(ConnectionTest, AWholeRequestHasADeadlineEvenWhenTheClientIsNeverSilent) {
  cfg_.read_timeout_ms = 600;
  start();
  Conn c(port_);
  ASSERT_TRUE(c.ok());
  // 152 bytes, so at 100 ms each the request would need about 15 seconds. The 600 ms deadline
  // falls after roughly six of them.
  const std::string drip = ads_status_request();
  const auto start_time = std::chrono::steady_clock::now();
  bool closed = false;
  for (std::size_t at = 0; at < drip.size() && !closed; ++at) {
    c.send(drip.substr(at, 1));  // a byte every 100 ms: never silent for long
    // Serves as the pause between bytes as well as the check for the close.
    closed = c.closed_by_server(100ms);
  }
  const auto took = std::chrono::steady_clock::now() - start_time;
  EXPECT_TRUE(closed);
  // The lower bound is a little under 600 ms because the clock starts after the connection is
  // made. The upper one is far below the 15 seconds of an undisturbed drip.
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 5s);
  // A connection that never sends a byte is closed after the same time.
  Conn idle(port_);
  // No request has begun here, so this shows that the time also runs from the connection itself.
  EXPECT_TRUE(idle.closed_by_server(3000ms));
  EXPECT_EQ(body_of(ads_status_once()), "Yes");
}

TEST_F(ConnectionTest, ConnectionsPerAddressAreCapped) {
  cfg_.max_connections_per_address = 3;
  cfg_.keep_alive_timeout_s = 30;
  start();
  std::vector<std::unique_ptr<Conn>> held;
  for (int i = 0; i < 3; ++i) held.push_back(this->held());
  auto over = ads_status_once();
  EXPECT_EQ(status_of(over), 503) << over;
  EXPECT_EQ(body_of(over), "Too many connections from this address");
  // Another address is not held back by this one.
  {
    Conn other(port_, "127.0.0.2");
    ASSERT_TRUE(other.ok());
    other.send(ads_status_request(true));
    EXPECT_EQ(body_of(other.answer()), "Yes");
  }
  // A connection closed frees its place.
  held.pop_back();
  EXPECT_TRUE(eventually([&] { return body_of(ads_status_once()) == "Yes"; }, 3000ms));
  // The held connections still work.
  held[0]->send(ads_status_request());
  EXPECT_EQ(body_of(held[0]->answer()), "Yes");
}

// Behind a front (nginx) every connection comes from the front: the caller is the address a trusted
// front names in X-Real-IP, and the front is not held to the per-address cap. Another peer's header
// is not believed, and a header that is no address leaves the peer's own.
TEST_F(ConnectionTest, ATrustedFrontNamesTheCaller) {
  cfg_.trusted_proxies = {"127.0.0.2"};
  cfg_.max_connections_per_address = 2;
  cfg_.keep_alive_timeout_s = 30;
  const fs::path log = dir_ / "access.log";
  std::FILE* f = std::fopen(log.c_str(), "w");
  ASSERT_TRUE(f);
  cfg_.access_log = f;
  start();
  auto as = [](const std::string& real_ip) {
    std::string r = ads_status_request(true);
    if (!real_ip.empty()) r.insert(r.find("\r\n") + 2, "X-Real-IP: " + real_ip + "\r\n");
    return r;
  };
  struct Case {
    const char* from;
    std::string header;
    std::string logged;
  };
  const Case cases[] = {{"127.0.0.2", "203.0.113.5", "203.0.113.5"},
                        {"127.0.0.2", "2001:db8::1", "2001:db8::1"},
                        {"127.0.0.2", "1.2.3.4; rm -rf /", "127.0.0.2"},
                        {"127.0.0.2", "", "127.0.0.2"},
                        {"127.0.0.1", "198.51.100.9", "127.0.0.1"}};
  for (const auto& c : cases) {
    Conn conn(port_, c.from);
    ASSERT_TRUE(conn.ok());
    conn.send(as(c.header));
    EXPECT_EQ(body_of(conn.answer()), "Yes") << c.header;
  }
  // More connections from the front than one address may hold, and it still answers.
  std::vector<std::unique_ptr<Conn>> held;
  for (int i = 0; i < 3; ++i) held.push_back(this->held("127.0.0.2", "198.51.100.7"));
  {
    Conn more(port_, "127.0.0.2");
    more.send(as("203.0.113.5"));
    EXPECT_EQ(body_of(more.answer()), "Yes");
  }
  held.clear();
  service_->stop();
  std::fclose(f);
  std::map<std::string, int> callers;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string when, who;
    words >> when >> who;
    ++callers[who];
  }
  EXPECT_EQ(callers, (std::map<std::string, int>{{"203.0.113.5", 2},
                                                 {"2001:db8::1", 1},
                                                 {"127.0.0.2", 2},
                                                 {"127.0.0.1", 1},
                                                 {"198.51.100.7", 3}}));
}

TEST_F(ConnectionTest, ConnectionsInAllAreCappedWithAClear503) {
  cfg_.max_connections = 4;
  cfg_.keep_alive_timeout_s = 30;
  start();
  std::vector<std::unique_ptr<Conn>> held;
  for (const char* from : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"})
    held.push_back(this->held(from));
  Conn over(port_, "127.0.0.5");
  ASSERT_TRUE(over.ok());
  over.send(ads_status_request(true));
  auto a = over.answer();
  EXPECT_EQ(status_of(a), 503) << a;
  EXPECT_EQ(body_of(a), "Too many connections");
  EXPECT_NE(a.find("Retry-After: 1"), std::string::npos) << a;
  held.clear();
  EXPECT_TRUE(eventually([&] { return body_of(ads_status_once()) == "Yes"; }, 3000ms));
}

TEST_F(ConnectionTest, SigtermAnswersEveryRequestInFlightOnKeepAliveConnections) {
  write_file(dir_ / "web" / "index.html", "<p>game</p>");
  Child server({"serve", "--db", db_.db_value, "--listen", "127.0.0.1:0", "--content",
                content_.string(), "--threads", "4", "--access-log", "off", "--web",
                (dir_ / "web").string()});
  port_ = server.listening_port();
  ASSERT_GT(port_, 0) << server.err();
  EXPECT_EQ(get(port_, "/play/").body, "<p>game</p>");

  constexpr int kClients = 16;
  std::atomic<int> answered{0}, lost{0}, told_to_close{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      Conn c(port_);
      for (;;) {
        if (!c.send(ads_status_request())) {
          ++lost;
          return;
        }
        auto a = c.answer(5000ms);
        if (status_of(a) != 200 || body_of(a) != "Yes") {
          ++lost;  // sent on an open connection and never answered
          return;
        }
        ++answered;
        if (a.find("Connection: close") != std::string::npos) {
          ++told_to_close;
          return;
        }
      }
    });
  }
  ASSERT_TRUE(eventually([&] { return answered > 2000; }, 10000ms));
  server.signal(SIGTERM);
  for (auto& t : clients) t.join();
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(told_to_close.load(), kClients);
  auto status = server.wait_exit(10s);
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_EQ(*status, 0) << server.err();
  EXPECT_FALSE(Conn(port_).ok());  // no new connection after the stop
}

// However a request's bytes arrive (whole, in pieces, several in one packet, a header longer than
// the first read takes), each is answered once, in order, with the same bytes.
TEST_F(ConnectionTest, RequestsInPiecesOrPipelinedAreEachAnsweredWithTheSameBytes) {
  start();
  const std::string yes =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 3\r\n\r\nYes";
  const std::string request = ads_status_request();
  const std::string head = request.substr(0, request.find("\r\n\r\n") + 4);
  std::string long_header = request;
  long_header.insert(long_header.find("\r\n") + 2, "X-Pad: " + std::string(3000, 'p') + "\r\n");
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // sent with a pause between them
    int answers;
  };
  const Case cases[] = {
      {"whole", {request}, 1},
      {"header, then body", {head, request.substr(head.size())}, 1},
      {"cut inside the header", {request.substr(0, 20), request.substr(20)}, 1},
      {"cut inside the body", {request.substr(0, request.size() - 5), request.substr(request.size() - 5)}, 1},
      {"three in one packet", {request + request + request}, 3},
      {"two and the start of a third", {request + request + request.substr(0, 30), request.substr(30)}, 3},
      {"header past the first read", {long_header}, 1},
      {"long header in pieces", {long_header.substr(0, 700), long_header.substr(700)}, 1},
  };
  for (const auto& c : cases) {
    Conn conn(port_);
    ASSERT_TRUE(conn.ok());
    for (const auto& piece : c.pieces) {
      ASSERT_TRUE(conn.send(piece));
      std::this_thread::sleep_for(30ms);
    }
    for (int i = 0; i < c.answers; ++i) EXPECT_EQ(conn.answer(), yes) << c.what << ", answer " << i;
    // Nothing more comes, and the connection still takes a request.
    ASSERT_TRUE(conn.send(request));
    EXPECT_EQ(conn.answer(), yes) << c.what << ", the request after";
  }
  // A closing request: the answer says so and the connection ends.
  Conn conn(port_);
  ASSERT_TRUE(conn.send(ads_status_request(true)));
  auto closing = conn.answer();
  EXPECT_EQ(closing, "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: "
                     "close\r\nContent-Length: 3\r\n\r\nYes");
  EXPECT_TRUE(conn.closed_by_server(2000ms));
}

// An answer written in one piece is the same bytes as Beast's serializer makes of the reply; the
// replies Beast would rewrite are left to it.
TEST(PlainReply, BytesAreBeastsAndRewrittenRepliesAreLeftToIt) {
  namespace http = boost::beast::http;
  using Reply = publisher::Reply;  // the service's answer, not the test client's
  auto with = [](int status, std::string body,
                 std::vector<std::pair<std::string, std::string>> headers = {}) {
    Reply r = publisher::text(status, std::move(body));
    r.headers = std::move(headers);
    return r;
  };
  Reply json = with(200, "{\"continent\":\"EU\"}", {{"Cache-Control", "no-store"}});
  json.content_type = "application/json; charset=utf-8";
  const Reply plain[] = {
      with(200, "OK"),
      with(200, "Yes"),
      with(200, ""),
      with(503, "No", {{"Retry-After", "1"}}),
      with(405, "No", {{"Allow", "POST"}}),
      with(301, "Moved Permanently", {{"Location", "/play/"}}),
      with(404, "Not Found"),
      with(413, "Payload Too Large"),
      with(431, "Request Header Fields Too Large"),
      with(299, "odd"),
      with(200, std::string(kMaxPlainBody, 'x'), {{"Cache-Control", "max-age=300"}, {"X-A", "b"}}),
      json,
  };
  for (const Reply& r : plain) {
    for (unsigned version : {10u, 11u}) {
      for (bool keep_alive : {false, true}) {
        for (bool head : {false, true}) {
          http::response<http::string_body> res;
          res.result(static_cast<unsigned>(r.status));
          res.version(version);
          res.set(http::field::content_type, r.content_type);
          for (const auto& [name, value] : r.headers) res.set(name, value);
          res.keep_alive(keep_alive);
          res.body() = r.body;
          res.prepare_payload();
          if (head) res.body().clear();
          std::ostringstream beast;
          beast << res;
          std::string out;
          ASSERT_TRUE(plain_reply_bytes(r, version, keep_alive, head, out)) << r.status;
          EXPECT_EQ(out, beast.str()) << r.status << " HTTP " << version << " keep-alive "
                                      << keep_alive << " head " << head;
        }
      }
    }
  }
  Reply file = with(200, "");
  file.file = "/index.html";
  Reply typed = with(200, "x", {{"content-type", "text/html"}});
  const Reply left[] = {
      file,
      with(204, ""),
      with(304, ""),
      with(100, ""),
      with(200, std::string(kMaxPlainBody + 1, 'x')),
      with(200, "x", {{"Content-Length", "9"}}),
      with(200, "x", {{"Connection", "keep-alive"}}),
      with(200, "x", {{"Transfer-Encoding", "chunked"}}),
      typed,
      with(200, "x", {{"Allow", "GET"}, {"allow", "POST"}}),
      with(200, "x", {{"X-A", " padded"}}),
      with(200, "x", {{"X-A", "padded\t"}}),
  };
  for (const Reply& r : left) {
    std::string out;
    EXPECT_FALSE(plain_reply_bytes(r, 11, true, false, out))
        << r.status << " " << (r.headers.empty() ? "" : r.headers[0].first);
  }
}

// ---- static files

class StaticFilesTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    web_ = dir_ / "web";
    write_file(web_ / "index.html", "<!doctype html><title>TopBins</title>");
    write_file(web_ / "topbins.js", "console.log('topbins')");
    write_file(web_ / "topbins.wasm", std::string("\0asm\1\0\0\0", 8));
    write_file(web_ / "topbins.data", "DATA");
    write_file(web_ / "levels" / "index.html", "<p>levels</p>");
    write_file(web_ / "sw.js", "self.addEventListener('fetch', () => {})");
    write_file(web_ / "manifest.webmanifest", "{\"name\": \"TopBins\"}");
    write_file(web_ / "topbins.0123456789ab.wasm", std::string("\0asm\1\0\0\0", 8));
    write_file(web_ / "topbins.0123456789ab.js", "console.log('v')");
    write_file(web_ / ".hidden", "hidden");
    write_file(dir_ / "secret.txt", kSecret);
    fs::create_symlink(dir_ / "secret.txt", web_ / "escape.txt");
    fs::create_symlink(dir_.path(), web_ / "up");
    fs::create_symlink(web_ / "topbins.js", web_ / "alias.js");  // a link that stays inside
    write_file(content_ / "privacy_policy.html", "<h1>Privacy</h1>");
    write_file(dir_ / "outside.html", kSecret);
    cfg_.web = web_;
  }

  Reply fetch(const std::string& path) { return get(port_, path); }

  static constexpr const char* kSecret = "SECRET outside the served folders";
  fs::path web_;
};

TEST_F(StaticFilesTest, WebFolderIsServedAtPlayWithItsTypes) {
  start();
  struct Case {
    std::string path;
    int status;
    std::string type;
    std::string body;
  };
  const Case cases[] = {
      {"/play/", 200, "text/html; charset=utf-8", "<!doctype html><title>TopBins</title>"},
      {"/play/index.html", 200, "text/html; charset=utf-8",
       "<!doctype html><title>TopBins</title>"},
      {"/play/topbins.js", 200, "text/javascript; charset=utf-8", "console.log('topbins')"},
      {"/play/topbins.wasm", 200, "application/wasm", std::string("\0asm\1\0\0\0", 8)},
      {"/play/topbins.data", 200, "application/octet-stream", "DATA"},
      {"/play/levels/", 200, "text/html; charset=utf-8", "<p>levels</p>"},
      {"/play/alias.js", 200, "text/javascript; charset=utf-8", "console.log('topbins')"},
      {"/play/missing.js", 404, "text/plain; charset=utf-8", "Not Found"},
  };
  for (const auto& c : cases) {
    auto r = fetch(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.content_type, c.type) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
  // /play and a folder without its slash lead to the slashed address, where relative links work.
  for (auto [path, to] :
       {std::pair{"/play", "/play/"}, std::pair{"/play/levels", "/play/levels/"}}) {
    Conn c(port_);
    c.send(std::string("GET ") + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    auto a = c.answer();
    EXPECT_EQ(status_of(a), 301) << path;
    EXPECT_NE(a.find(std::string("Location: ") + to + "\r\n"), std::string::npos) << a;
  }
}

// The page, its service worker and manifest are asked for again on every visit; a build's versioned
// files (their names change with their bytes) are kept by the browser.
TEST_F(StaticFilesTest, VersionedFilesAreKeptAndThePageIsAskedAgain) {
  start();
  struct Case {
    const char* path;
    const char* type;
    const char* cache;
  };
  const Case cases[] = {
      {"/play/", "text/html; charset=utf-8", "no-cache"},
      {"/play/sw.js", "text/javascript; charset=utf-8", "no-cache"},
      {"/play/manifest.webmanifest", "application/manifest+json", "no-cache"},
      {"/play/topbins.js", "text/javascript; charset=utf-8", "no-cache"},
      {"/play/topbins.0123456789ab.wasm", "application/wasm",
       "public, max-age=31536000, immutable"},
      {"/play/topbins.0123456789ab.js", "text/javascript; charset=utf-8",
       "public, max-age=31536000, immutable"},
  };
  for (const auto& c : cases) {
    Conn conn(port_);
    conn.send(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    auto a = conn.answer();
    EXPECT_EQ(status_of(a), 200) << c.path;
    EXPECT_NE(a.find(std::string("Content-Type: ") + c.type + "\r\n"), std::string::npos)
        << a.substr(0, 400);
    EXPECT_NE(a.find(std::string("Cache-Control: ") + c.cache + "\r\n"), std::string::npos)
        << a.substr(0, 400);
  }
}

TEST_F(StaticFilesTest, NothingOutsideTheServedFoldersIsReached) {
  start();
  const char* paths[] = {
      "/play/../secret.txt",
      "/play/..%2Fsecret.txt",
      "/play/%2e%2e/secret.txt",
      "/play/escape.txt",
      "/play/up/secret.txt",
      "/play/.hidden",
      "/play/levels/../../secret.txt",
      "/play//etc/passwd",
      "/play/%2Fetc%2Fpasswd",
      "/play/..%5Csecret.txt",
      "/play/topbins.js%00.html",
      "/play/up/",
      "/privacy_policy.html/../outside.html",
      "/outside.html",
      "/play/index.html/",
  };
  for (const char* p : paths) {
    Conn c(port_);
    c.send(std::string("GET ") + p + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    auto a = c.answer();
    EXPECT_EQ(a.find(kSecret), std::string::npos) << p;
    EXPECT_TRUE(status_of(a) == 404 || status_of(a) == 400) << p << " answered " << a.substr(0, 40);
  }
}

TEST_F(StaticFilesTest, PrivacyPageComesFromTheContentFolder) {
  start();
  auto page = fetch("/privacy_policy.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, "<h1>Privacy</h1>");
  // Stopped so that start() can build a second service with the changed configuration.
  service_->stop();
  // A page that is a link out of the content folder is not served.
  fs::remove(content_ / "privacy_policy.html");
  // The target exists and is readable, so the 404 comes from where it lies and not from a missing
  // file.
  fs::create_symlink(dir_ / "outside.html", content_ / "privacy_policy.html");
  cfg_.web.clear();
  start();
  EXPECT_EQ(fetch("/privacy_policy.html").status, 404);
  EXPECT_EQ(fetch("/play/").status, 404);  // without --web there is no /play/
}

}  // namespace
}  // namespace topbins::publisher::test
