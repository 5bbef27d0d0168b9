// What an operator feels, against the practical limit measured in the same run: requests per
// second, the 99th-percentile latency and the whole-process CPU time a request of the real
// topbins-publisher (the sample catalog) under the wrk load generator on loopback, next to nginx
// serving a static file of the same answer ("Yes", 3 bytes). Both servers run on the same cores
// (--cores, the last ones of the machine) and wrk on others; the two sides take turns, the order
// alternating from pair to pair, and each figure is the median of the pairs with their spread.
// The rows:
//   clicks (ClickUpdate) on SQLite and on PostgreSQL, at 64 and at 1000 connections
//   ads status (AdsStatus, answered from memory) at 64 connections, with the CPU time a request
// PostgreSQL is the server named by --pg or TOPBINS_TEST_PG (scripts/test-services.sh starts one),
// in a schema of the benchmark's own; without one its rows say so. The database server runs
// wherever the system puts it, outside the cores of the limit.
//
//   publisher_bench [--duration S] [--pairs N] [--cores N] [--wrk-threads N] [--pg URL]
//                   [--ports FIRST] [--only TEXT] [--slow-clients N] [--binary PATH [--legacy]]
//                   [--threads N]
//                   [--short]
//
// --slow-clients N adds a run of the publisher while N more clients each send one byte a second
// of a request (reconnecting when the service drops them at its request deadline), and prints
// its p99 latency against the run without them. --binary runs another build of the service (for
// a before/after comparison on the same command); --legacy is for a build with one thread per
// connection, which gets no connection caps and, unless --threads says otherwise, one thread per
// client. --only TEXT measures only the rows whose name has TEXT. --ports FIRST puts the servers on
// FIRST and the next two ports (else free ones).
// --short (1 s each, one pair, 16 and 128 connections) is the test command's smoke run.
//
// Needs wrk and nginx; without them it says so and exits 0.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <pqxx/pqxx>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchServer.h"
#include "publisher/catalog.hpp"
#include "publisher/storage.hpp"

namespace {

namespace fs = std::filesystem;
using namespace topbins::publisher;
using namespace topbins::publisher::bench;

constexpr const char* kAdsStatusBody = "request=AdsStatus&identifier=com.topbins.freekick";
constexpr const char* kClickBody = "request=ClickUpdate&identifier=com.topbins.freekick";
constexpr const char* kPromotionBody =
    "request=NewRequest&identifier=com.topbins.freekick&platform=Android";

struct Options {
  double duration = 5;
  int pairs = 3;
  int cores = 2;
  int wrk_threads = 2;
  int few = 64, many = 1000;  // the two connection counts of the rows
  int slow_clients = 0;
  int first_port = 0;  // the servers' ports from here on; 0: free ones
  std::string only;    // the rows whose name has this text; empty: all
  bool warm_up = true;
  std::string pg;
  std::string binary = TOPBINS_PUBLISHER_BINARY;
  bool legacy = false;
  int server_threads =
      0;  // --threads given to the service; 0: its default (legacy: one per client)
};
Options g_opt;
std::vector<int> g_server_cpus, g_wrk_cpus;

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// User plus system CPU seconds of a process and its children still running (nginx's workers).
double cpu_seconds(int pid) {
  double ticks = 0;
  auto add = [&](int p) {
    std::ifstream in("/proc/" + std::to_string(p) + "/stat");
    std::string line;
    std::getline(in, line);
    // The process name stands in parentheses and may itself contain spaces or parentheses, so
    // fields are counted from the last ")". In "42 (a) b) S 1" that is the one before " S", and
    // close + 2 lands on the state. A process that has already gone gives an empty line and adds
    // nothing.
    auto close = line.rfind(')');
    if (close == std::string::npos) return;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) f.push_back(field);
    // After the name: state(0) ppid(1) ... utime(11) stime(12)
    if (f.size() > 12) ticks += std::stod(f[11]) + std::stod(f[12]);
  };
  add(pid);
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      int p = std::atoi(e->d_name);
      // atoi gives 0 for entries of /proc that are not process numbers, and the process itself was
      // added above. Of the rest, direct children count; grandchildren do not.
      if (p <= 0 || p == pid) continue;
      std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
      std::string line;
      std::getline(in, line);
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      std::string state;
      int ppid = 0;
      rest >> state >> ppid;
      if (ppid == pid) add(p);
    }
    ::closedir(d);
  }
  // The kernel reports these times in clock ticks: at 100 ticks a second, 250 ticks become 2.5
  // seconds.
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct WrkResult {
  double rps = 0, p99_us = 0, p50_us = 0;
  long long requests = 0, errors = 0;
  bool ok = false;
  std::string text;
};

double to_us(double v, const std::string& unit) {
  if (unit == "us") return v;
  // wrk picks the unit by size, so values must be brought to one unit before they are compared:
  // "1.23ms" becomes 1230.
  if (unit == "ms") return v * 1000;
  if (unit == "s") return v * 1e6;
  return v;
}

WrkResult run_wrk(const std::string& wrk, const std::string& url, const fs::path& script,
                  int connections, double seconds, const fs::path& dir,
                  const std::vector<int>& cpus) {
  const fs::path out = dir / "wrk.out";
  std::error_code ec;
  fs::remove(out, ec);
  {
    std::vector<std::string> args{
        wrk,
        "-t",
        std::to_string(std::min(g_opt.wrk_threads, connections)),
        "-c",
        std::to_string(connections),
        "-d",
        std::to_string(std::max(1, static_cast<int>(std::lround(seconds)))) + "s",
        "--latency",
        "--timeout",
        "5s"};
    if (!script.empty()) {
      args.push_back("-s");
      args.push_back(script.string());
    }
    args.push_back(url);
    Process p(args, out, cpus);
    p.wait();
  }
  WrkResult r;
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  r.text = s.str();
  // The number after `label` with its unit ("1.23ms"), in microseconds; -1 when absent.
  auto after = [&](const std::string& label, bool with_unit) -> double {
    auto at = r.text.find(label);
    if (at == std::string::npos) return -1;
    std::istringstream in(r.text.substr(at + label.size()));
    double v = 0;
    if (!(in >> v)) return -1;
    if (!with_unit) return v;
    std::string unit;
    in >> unit;
    return to_us(v, unit);
  };
  r.rps = std::max(0.0, after("Requests/sec:", false));
  r.p99_us = after(" 99%", true);
  r.p50_us = after(" 50%", true);
  // "  123456 requests in 10.00s"
  auto in_at = r.text.find(" requests in ");
  if (in_at != std::string::npos) {
    std::size_t start = in_at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(r.text[start - 1]))) --start;
    r.requests = std::atoll(r.text.c_str() + start);
  }
  r.errors += static_cast<long long>(std::max(0.0, after("Non-2xx or 3xx responses:", false)));
  for (const char* kind : {"connect", "read", "write", "timeout"}) {
    auto at = r.text.find("Socket errors:");
    if (at == std::string::npos) break;
    auto k = r.text.find(std::string(kind) + " ", at);
    if (k != std::string::npos) r.errors += std::atoll(r.text.c_str() + k + std::strlen(kind) + 1);
  }
  r.ok = r.rps > 0 && r.requests > 0;
  return r;
}

std::string form_post(const char* body) {
  return std::string(
             "POST /cp/cp_manager.php HTTP/1.1\r\nHost: b\r\nConnection: close\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ") +
         std::to_string(std::strlen(body)) + "\r\n\r\n" + body;
}

std::string url_encode(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// The sample catalog, imported into a storage, and the promotion requests of many callers that
// a live service has seen: the clicks of the benchmark all come from one address, and a table
// of nothing else would be no table a service has.
void import_sample(const std::string& db_value) {
  auto storage = open_storage(db_value);
  std::ifstream in(fs::path(TOPBINS_PUBLISHER_ASSETS) / "catalog.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto apps = parse_catalog_json(text.str());
  storage->import_apps(apps);
  for (int i = 0; i < 4000; ++i) {
    Event e;
    e.at = "2027-01-01T00:00:00.000Z";
    e.day = "2027-01-01";
    e.kind = kEventPromotion;
    e.identifier = apps[static_cast<std::size_t>(i) % apps.size()].identifier;
    e.promoted = apps[static_cast<std::size_t>(i + 1) % apps.size()].identifier;
    e.client = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    e.platform = "Android";
    storage->record_event(e);
  }
}

// A schema of its own on a PostgreSQL server, dropped at the end.
class PgSchema {
 public:
  explicit PgSchema(std::string base) : base_(std::move(base)) {
    std::mt19937_64 rng(std::random_device{}());
    name_ = "bench_" + std::to_string(::getpid()) + "_" + std::to_string(rng() % 1000000);
    pqxx::connection c(base_);
    pqxx::work tx(c);
    tx.exec("CREATE SCHEMA " + tx.quote_name(name_));
    tx.commit();
    address_ = base_ + (base_.find('?') == std::string::npos ? "?" : "&") +
               "options=" + url_encode("-csearch_path=" + name_);
  }
  ~PgSchema() {
    try {
      pqxx::connection c(base_);
      pqxx::work tx(c);
      tx.exec("DROP SCHEMA " + tx.quote_name(name_) + " CASCADE");
      tx.commit();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "publisher_bench: dropping schema %s: %s\n", name_.c_str(), e.what());
    }
  }
  const std::string& address() const { return address_; }

 private:
  std::string base_, name_, address_;
};

struct Publisher {
  int port = 0;
  fs::path log;
  std::unique_ptr<Process> process;
};

struct Setup {
  std::string wrk, nginx;
  fs::path dir;
  int nginx_port = 0;
  Publisher sqlite, postgres;
  std::unique_ptr<Process> nginx_proc;
  std::unique_ptr<PgSchema> schema;
  fs::path ads_script, click_script;
  std::string skip, pg_skip;

  // A publisher on `db_value`, on the servers' cores; false (with `why`) when it does not answer.
  bool start_publisher(Publisher& p, const std::string& name, const std::string& db_value,
                       std::string& why) {
    import_sample(db_value);
    p.port = free_port(g_opt.first_port);
    std::vector<std::string> args{g_opt.binary,   "serve",
                                  "--db",         db_value,
                                  "--listen",     "127.0.0.1:" + std::to_string(p.port),
                                  "--content",    TOPBINS_PUBLISHER_ASSETS,
                                  "--access-log", (dir / (name + "-access.log")).string()};
    const int everyone = std::max(g_opt.few, g_opt.many) + g_opt.slow_clients + 16;
    if (g_opt.server_threads > 0)
      args.insert(args.end(), {"--threads", std::to_string(g_opt.server_threads)});
    if (g_opt.legacy) {
      // One thread per open connection: as many as there are clients.
      if (g_opt.server_threads <= 0)
        args.insert(args.end(), {"--threads", std::to_string(std::max(8, everyone))});
    } else {
      // All clients come from loopback: the per-address cap must let them all in.
      args.insert(args.end(), {"--max-connections-per-address", std::to_string(everyone),
                               "--max-connections", std::to_string(std::max(10000, everyone))});
    }
    const fs::path log = dir / (name + ".log");
    p.log = log;
    p.process = std::make_unique<Process>(args, log, g_server_cpus);
    if (!ends_with_reply(p.port, form_post(kAdsStatusBody), "\r\n\r\nYes")) {
      why = "topbins-publisher on " + name + " did not answer \"Yes\" (see " + log.string() + ")";
      p.process.reset();
      return false;
    }
    // A promotion shown to the clients' address, so that each click finds what it counts
    // against, as a player's click does.
    if (http(p.port, form_post(kPromotionBody)).find("200 OK") == std::string::npos) {
      why = "topbins-publisher on " + name + " refused a promotion request";
      p.process.reset();
      return false;
    }
    return true;
  }

  void start() {
    wrk = find_program("wrk");
    nginx = find_program("nginx");
    if (wrk.empty()) {
      skip = "wrk not found (Debian package wrk)";
      return;
    }
    if (nginx.empty()) {
      skip = "nginx not found (Debian package nginx)";
      return;
    }
    dir = fs::temp_directory_path() / ("topbins-publisher-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "static");
    ::chmod(dir.c_str(), 0755);
    ::chmod((dir / "static").c_str(), 0755);

    if (!start_publisher(sqlite, "sqlite", "sqlite:" + (dir / "publisher.db").string(), skip))
      return;
    if (g_opt.pg.empty()) {
      pg_skip = "no PostgreSQL server (--pg URL, or TOPBINS_TEST_PG from scripts/test-services.sh)";
    } else {
      try {
        schema = std::make_unique<PgSchema>(g_opt.pg);
        start_publisher(postgres, "postgresql", schema->address(), pg_skip);
      } catch (const std::exception& e) { pg_skip = std::string("PostgreSQL: ") + e.what(); }
    }

    // nginx with a static file of the same answer, one worker per core of the limit.
    std::ofstream(dir / "static" / "yes") << "Yes";
    ::chmod((dir / "static" / "yes").c_str(), 0644);
    nginx_port = free_port(g_opt.first_port);
    std::ofstream conf(dir / "nginx.conf");
    if (::geteuid() == 0) conf << "user root;\n";
    conf << "worker_processes " << g_server_cpus.size()
         << ";\n"
            "daemon off;\nmaster_process on;\n"
            "pid "
         << (dir / "nginx.pid").string()
         << ";\n"
            "error_log "
         << (dir / "nginx-error.log").string()
         << " warn;\n"
            "events { worker_connections 4096; }\n"
            "http {\n"
            "  access_log "
         << (dir / "nginx-access.log").string()
         << ";\n"
            "  client_body_temp_path "
         << (dir / "nginx-body").string()
         << ";\n"
            "  proxy_temp_path "
         << (dir / "nginx-proxy").string()
         << ";\n"
            "  fastcgi_temp_path "
         << (dir / "nginx-fastcgi").string()
         << ";\n"
            "  uwsgi_temp_path "
         << (dir / "nginx-uwsgi").string()
         << ";\n"
            "  scgi_temp_path "
         << (dir / "nginx-scgi").string()
         << ";\n"
            "  default_type text/plain;\n"
            "  server {\n"
            "    listen 127.0.0.1:"
         << nginx_port
         << ";\n"
            "    location / { root "
         << (dir / "static").string()
         << "; }\n"
            "  }\n"
            "}\n";
    conf.close();
    nginx_proc =
        std::make_unique<Process>(std::vector<std::string>{nginx, "-p", dir.string(), "-e",
                                                           (dir / "nginx-error.log").string(), "-c",
                                                           (dir / "nginx.conf").string()},
                                  dir / "nginx.log", g_server_cpus);
    if (!ends_with_reply(nginx_port, "GET /yes HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n",
                         "\r\n\r\nYes")) {
      skip = "nginx did not serve the static file (see " + (dir / "nginx-error.log").string() + ")";
      return;
    }

    auto post_script = [&](const char* name, const char* body) {
      fs::path p = dir / name;
      std::ofstream(p) << "wrk.method = \"POST\"\n"
                          "wrk.body = \""
                       << body
                       << "\"\n"
                          "wrk.headers[\"Content-Type\"] = "
                          "\"application/x-www-form-urlencoded\"\n";
      return p;
    };
    ads_script = post_script("ads_status.lua", kAdsStatusBody);
    click_script = post_script("click.lua", kClickBody);
  }

  ~Setup() {
    sqlite.process.reset();
    postgres.process.reset();
    nginx_proc.reset();
    schema.reset();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// Clients that each send one byte a second of a request that never ends; one reconnects when the
// service drops it.
class SlowClients {
 public:
  SlowClients(int port, int count) : port_(port) {
    // All connections are opened before the thread starts. From then until the join in the
    // destructor, only the thread touches fds_, so the vector needs no lock.
    for (int i = 0; i < count; ++i) fds_.push_back(connect_one());
    thread_ = std::thread([this] { run(); });
  }
  ~SlowClients() {
    // The flag must be set before the join, or run() would never return. The sockets are closed
    // last, when the thread can no longer use them.
    done_ = true;
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }
  long long dropped() const { return dropped_; }

 private:
  int connect_one() {
    // Not inherited by wrk: it only handles descriptors below a bound set by its connections.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return fd;
  }
  void run() {
    static const std::string request =
        "POST /cp/cp_manager.php HTTP/1.1\r\nHost: slow\r\nContent-Length: 50\r\n\r\n" +
        std::string(1000, 'x');
    std::vector<std::size_t> at(fds_.size(), 0);
    while (!done_) {
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        char buf[512];
        bool gone = ::recv(fds_[i], buf, sizeof buf, MSG_DONTWAIT) == 0;
        if (gone || ::send(fds_[i], request.data() + at[i] % request.size(), 1,
                           MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
          ::close(fds_[i]);
          fds_[i] = connect_one();
          at[i] = 0;
          ++dropped_;
          continue;
        }
        ++at[i];
      }
      for (int t = 0; t < 10 && !done_; ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  int port_;
  std::vector<int> fds_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  // Atomic because measure() reads it while the thread is still counting.
  std::atomic<long long> dropped_{0};
};

// One side of a pair: wrk's figures and the server's CPU time a request.
struct Side {
  WrkResult wrk;
  double cpu_us = 0;
};

std::optional<Side> run_side(const Setup& s, int port, const std::string& path,
                             const fs::path& script, int pid, int connections) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
  if (g_opt.warm_up) run_wrk(s.wrk, url, script, connections, 1, s.dir, g_wrk_cpus);
  const double cpu0 = cpu_seconds(pid);
  Side side;
  side.wrk = run_wrk(s.wrk, url, script, connections, g_opt.duration, s.dir, g_wrk_cpus);
  const double cpu = cpu_seconds(pid) - cpu0;
  if (!side.wrk.ok) {
    std::fprintf(stderr, "publisher_bench: wrk failed:\n%s\n", side.wrk.text.c_str());
    return std::nullopt;
  }
  side.cpu_us = side.wrk.requests > 0 ? cpu * 1e6 / static_cast<double>(side.wrk.requests) : 0;
  return side;
}

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spread(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.low = v.front();
  s.high = v.back();
  return s;
}

std::string show(const Spread& s, const char* format, double scale = 1) {
  char buf[128];
  char m[32], lo[32], hi[32];
  std::snprintf(m, sizeof m, format, s.median * scale);
  std::snprintf(lo, sizeof lo, format, s.low * scale);
  std::snprintf(hi, sizeof hi, format, s.high * scale);
  if (s.low == s.high) std::snprintf(buf, sizeof buf, "%s", m);
  else std::snprintf(buf, sizeof buf, "%s (%s-%s)", m, lo, hi);
  return buf;
}

struct Row {
  std::string name;
  const Publisher* publisher = nullptr;
  fs::path script;
  int connections = 0;
  bool cpu = false;  // the CPU time a request is part of the row
  std::string skip;
  std::vector<double> rps, p99, cpu_us, nginx_rps, nginx_p99, nginx_cpu_us, ratio, cpu_ratio;
  long long errors = 0, requests = 0;
};

// The pairs of one row, the order of the two sides alternating; false when wrk failed.
bool measure(const Setup& s, Row& row) {
  for (int i = 0; i < g_opt.pairs; ++i) {
    const std::string load = load_average();
    std::optional<Side> pub, ngx;
    for (int turn = 0; turn < 2; ++turn) {
      const bool publisher_turn = (turn == 0) == (i % 2 == 0);
      if (publisher_turn) {
        pub = run_side(s, row.publisher->port, "/cp/cp_manager.php", row.script,
                       row.publisher->process->pid(), row.connections);
        if (!pub) return false;
      } else {
        ngx = run_side(s, s.nginx_port, "/yes", fs::path(), s.nginx_proc->pid(), row.connections);
        if (!ngx) return false;
      }
    }
    row.rps.push_back(pub->wrk.rps);
    row.p99.push_back(pub->wrk.p99_us);
    row.cpu_us.push_back(pub->cpu_us);
    row.nginx_rps.push_back(ngx->wrk.rps);
    row.nginx_p99.push_back(ngx->wrk.p99_us);
    row.nginx_cpu_us.push_back(ngx->cpu_us);
    row.ratio.push_back(pub->wrk.rps / ngx->wrk.rps);
    row.cpu_ratio.push_back(ngx->cpu_us > 0 ? pub->cpu_us / ngx->cpu_us : 0);
    row.errors += pub->wrk.errors;
    row.requests += pub->wrk.requests;
    std::printf(
        "%-36s pair %d (%s first, load %s): %8.0f/s p99 %6.1f ms %5.1f us CPU | nginx %8.0f/s "
        "p99 %6.1f ms %5.1f us | ratio %.2f\n",
        row.name.c_str(), i + 1, i % 2 == 0 ? "publisher" : "nginx", load.c_str(), pub->wrk.rps,
        pub->wrk.p99_us / 1000, pub->cpu_us, ngx->wrk.rps, ngx->wrk.p99_us / 1000, ngx->cpu_us,
        pub->wrk.rps / ngx->wrk.rps);
    std::fflush(stdout);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool short_mode = false;
  if (const char* pg = std::getenv("TOPBINS_TEST_PG")) g_opt.pg = pg;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "publisher_bench: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--short") short_mode = true;
    else if (a == "--duration") g_opt.duration = std::atof(value("--duration"));
    else if (a == "--pairs") g_opt.pairs = std::atoi(value("--pairs"));
    else if (a == "--cores") g_opt.cores = std::atoi(value("--cores"));
    else if (a == "--wrk-threads") g_opt.wrk_threads = std::atoi(value("--wrk-threads"));
    else if (a == "--pg") g_opt.pg = value("--pg");
    else if (a == "--ports") g_opt.first_port = std::atoi(value("--ports"));
    else if (a == "--only") g_opt.only = value("--only");
    else if (a == "--slow-clients") g_opt.slow_clients = std::atoi(value("--slow-clients"));
    else if (a == "--binary") g_opt.binary = value("--binary");
    else if (a == "--legacy") g_opt.legacy = true;
    else if (a == "--threads") g_opt.server_threads = std::atoi(value("--threads"));
    else {
      std::fprintf(stderr, "publisher_bench: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (short_mode) {
    g_opt.duration = 1;
    g_opt.pairs = 1;
    g_opt.few = 16;
    g_opt.many = 128;
    g_opt.warm_up = false;
    g_opt.slow_clients = 16;
  }
  g_opt.duration = std::max(1.0, g_opt.duration);
  g_opt.pairs = std::max(1, g_opt.pairs);
  g_opt.wrk_threads = std::max(1, g_opt.wrk_threads);
  g_opt.slow_clients = std::max(0, g_opt.slow_clients);

  // The servers on the last cores of the machine, wrk on the ones before them.
  cpu_set_t allowed;
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  }
  const int cores = std::clamp(g_opt.cores, 1, std::max(1, static_cast<int>(cpus.size()) - 1));
  if (static_cast<int>(cpus.size()) >= cores + 1) {
    g_server_cpus.assign(cpus.end() - cores, cpus.end());
    const int wrk_cores = std::min<int>(g_opt.wrk_threads, static_cast<int>(cpus.size()) - cores);
    g_wrk_cpus.assign(cpus.end() - cores - wrk_cores, cpus.end() - cores);
  }

  // Every client is a file descriptor here and in the servers (which inherit the limit).
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  Setup setup;
  setup.start();
  if (!setup.skip.empty()) {
    std::printf("publisher_bench: skipped: %s\n", setup.skip.c_str());
    return 0;
  }
  const std::string few = std::to_string(g_opt.few), many = std::to_string(g_opt.many);
  auto row = [](std::string name, const Publisher& p, const fs::path& script, int connections,
                bool cpu) {
    Row r;
    r.name = std::move(name);
    r.publisher = &p;
    r.script = script;
    r.connections = connections;
    r.cpu = cpu;
    return r;
  };
  std::vector<Row> rows{
      row("clicks, SQLite, " + few + " connections", setup.sqlite, setup.click_script, g_opt.few,
          false),
      row("clicks, SQLite, " + many + " connections", setup.sqlite, setup.click_script, g_opt.many,
          false),
      row("clicks, PostgreSQL, " + few + " connections", setup.postgres, setup.click_script,
          g_opt.few, false),
      row("clicks, PostgreSQL, " + many + " connections", setup.postgres, setup.click_script,
          g_opt.many, false),
      row("ads status, " + few + " connections", setup.sqlite, setup.ads_script, g_opt.few, true),
  };
  auto list = [](const std::vector<int>& v) {
    std::string s;
    for (int c : v) s += (s.empty() ? "" : ",") + std::to_string(c);
    return s.empty() ? std::string("any") : s;
  };
  std::printf(
      "publisher_bench: servers on cores %s, wrk -t%d on cores %s, %.0f s a side, %d pair(s), "
      "load %s\n",
      list(g_server_cpus).c_str(), g_opt.wrk_threads, list(g_wrk_cpus).c_str(), g_opt.duration,
      g_opt.pairs, load_average().c_str());
  for (auto& row : rows) {
    if (!row.publisher->process) {
      row.skip = setup.pg_skip;
      continue;
    }
    if (row.name.find(g_opt.only) == std::string::npos) {
      row.skip = "not asked for (--only)";
      continue;
    }
    if (!measure(setup, row)) return 1;
  }

  std::optional<WrkResult> slow_run;
  long long slow_dropped = 0;
  if (g_opt.slow_clients > 0 && rows.back().skip.empty()) {
    SlowClients slow(setup.sqlite.port, g_opt.slow_clients);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // all of them mid-request
    auto side = run_side(setup, setup.sqlite.port, "/cp/cp_manager.php", setup.ads_script,
                         setup.sqlite.process->pid(), g_opt.few);
    if (!side) return 1;
    slow_run = side->wrk;
    slow_dropped = slow.dropped();
  }

  std::printf("\n%-36s %-24s %-20s %-24s %-20s %s\n", "row", "topbins-publisher /s", "p99 ms",
              "nginx /s", "nginx p99 ms", "ratio");
  for (const auto& row : rows) {
    if (!row.skip.empty()) {
      std::printf("%-36s skipped: %s\n", row.name.c_str(), row.skip.c_str());
      continue;
    }
    std::printf("%-36s %-24s %-20s %-24s %-20s %s\n", row.name.c_str(),
                show(spread(row.rps), "%.0f").c_str(), show(spread(row.p99), "%.1f", 1e-3).c_str(),
                show(spread(row.nginx_rps), "%.0f").c_str(),
                show(spread(row.nginx_p99), "%.1f", 1e-3).c_str(),
                show(spread(row.ratio), "%.2f").c_str());
    // The CPU time a request says where a click's time goes when the machine's load moves
    // both sides' rates; for the clicks also whether the row meets its aims.
    std::printf("%-36s CPU a request: %s us, nginx %s us, ratio %s\n", "",
                show(spread(row.cpu_us), "%.1f").c_str(),
                show(spread(row.nginx_cpu_us), "%.1f").c_str(),
                show(spread(row.cpu_ratio), "%.2f").c_str());
    if (!row.cpu) {
      const bool rate = spread(row.ratio).median >= 0.30;
      const bool p99 = spread(row.p99).median <= 20000;
      std::printf("%-36s aims: ratio 0.30 %s, p99 20 ms %s\n", "", rate ? "met" : "MISSED",
                  p99 ? "met" : "MISSED");
    }
    if (row.errors > 0) {
      std::printf("%-36s %lld of %lld answers were errors\n", "", row.errors, row.requests);
      // The service's last word on them, when it had one (else they were wrk's: time-outs).
      std::ifstream log(row.publisher->log);
      std::string line, last;
      while (std::getline(log, line))
        if (line.find("listening on") == std::string::npos && !line.empty()) last = line;
      if (!last.empty()) std::printf("%-36s its log ends: %s\n", "", last.substr(0, 200).c_str());
    }
  }
  std::printf(
      "(median of %d pair(s), lowest-highest in brackets; aims: clicks 0.30 of nginx with "
      "p99 20 ms, ads status 0.50 in every pair; load at the end %s)\n",
      g_opt.pairs, load_average().c_str());
  if (slow_run) {
    const double without = spread(rows.back().p99).median;
    std::printf(
        "\nwith %d slow clients (a byte a second each; %lld dropped at the request deadline and "
        "reconnected)\n",
        g_opt.slow_clients, slow_dropped);
    std::printf("  topbins-publisher: %10.0f requests/s, p99 %8.0f us\n", slow_run->rps,
                slow_run->p99_us);
    std::printf("  p99 with / without slow clients: %.2f (limit 2.00: %s)\n",
                slow_run->p99_us / without, slow_run->p99_us <= 2 * without ? "within" : "OVER");
  }
  return 0;
}
