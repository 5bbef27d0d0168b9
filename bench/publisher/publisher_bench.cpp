// What an operator feels: requests per second and the 99th-percentile latency of the ads-status
// request, measured with the wrk load generator on loopback against the real topbins-publisher
// (SQLite, the sample catalog), side by side in the same run with nginx serving a static file of
// the same answer size ("Yes") on the same machine, which is the practical limit. The servers'
// whole-process CPU time per request is read from /proc.
//
//   publisher_bench [--duration S] [--connections N] [--wrk-threads N] [--slow-clients N]
//                   [--binary PATH [--legacy]] [--threads N] [--short] [benchmark flags]
//
// --slow-clients N adds a run of the publisher while N more clients each send one byte a second
// of a request (reconnecting when the service drops them at its request deadline), and prints
// its p99 latency against the run without them. --binary runs another build of the service (for
// a before/after comparison on the same command); --legacy is for a build with one thread per
// connection, which gets no connection caps and, unless --threads says otherwise, one thread per
// client.
//
// Needs wrk and nginx; without them it says so and exits 0.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "publisher/catalog.hpp"
#include "publisher/storage.hpp"

namespace {

namespace fs = std::filesystem;
using namespace topbins::publisher;

constexpr const char* kAdsStatusBody = "request=AdsStatus&identifier=com.topbins.freekick";

struct Options {
  double duration = 10;
  int connections = 32;
  int wrk_threads = 2;
  int slow_clients = 0;
  bool warm_up = true;
  std::string binary = TOPBINS_PUBLISHER_BINARY;
  bool legacy = false;
  int server_threads =
      0;  // --threads given to the service; 0: its default (legacy: one per client)
};
Options g_opt;

std::string find_program(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/local/sbin";
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (dir.empty()) continue;
    fs::path p = fs::path(dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// One HTTP exchange on loopback; the whole reply, or empty.
std::string http(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
      got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got;
}

class Process {
 public:
  Process(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::setpgid(0, 0);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Process() { stop(); }
  int pid() const { return pid_; }
  void wait() {
    if (pid_ <= 0) return;
    while (::waitpid(pid_, nullptr, 0) != pid_ && errno == EINTR) {}
    pid_ = -1;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int pid_ = -1;
};

// User plus system CPU seconds of a process and its children still running (nginx's workers).
double cpu_seconds(int pid) {
  double ticks = 0;
  auto add = [&](int p) {
    std::ifstream in("/proc/" + std::to_string(p) + "/stat");
    std::string line;
    std::getline(in, line);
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
  if (unit == "ms") return v * 1000;
  if (unit == "s") return v * 1e6;
  return v;
}

WrkResult run_wrk(const std::string& wrk, const std::string& url, const fs::path& script,
                  double seconds, const fs::path& dir) {
  const fs::path out = dir / "wrk.out";
  std::error_code ec;
  fs::remove(out, ec);
  {
    std::vector<std::string> args{
        wrk,
        "-t",
        std::to_string(g_opt.wrk_threads),
        "-c",
        std::to_string(g_opt.connections),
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
    Process p(args, out);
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

struct Setup {
  std::string wrk, nginx;
  fs::path dir;
  int publisher_port = 0, nginx_port = 0;
  std::unique_ptr<Process> publisher, nginx_proc;
  fs::path post_script;
  std::string skip;

  bool ready(int port, const std::string& request, const std::string& want) {
    for (int i = 0; i < 500; ++i) {
      auto reply = http(port, request);
      if (reply.size() >= want.size() &&
          reply.compare(reply.size() - want.size(), want.size(), want) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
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

    // The publisher with the sample catalog on SQLite.
    {
      auto storage = open_sqlite_storage((dir / "publisher.db").string());
      std::ifstream in(fs::path(TOPBINS_PUBLISHER_ASSETS) / "catalog.json");
      std::stringstream text;
      text << in.rdbuf();
      storage->import_apps(parse_catalog_json(text.str()));
    }
    publisher_port = free_port();
    std::vector<std::string> args{g_opt.binary,   "serve",
                                  "--db",         "sqlite:" + (dir / "publisher.db").string(),
                                  "--listen",     "127.0.0.1:" + std::to_string(publisher_port),
                                  "--content",    TOPBINS_PUBLISHER_ASSETS,
                                  "--access-log", (dir / "publisher-access.log").string()};
    const int everyone = g_opt.connections + g_opt.slow_clients + 16;
    if (g_opt.server_threads > 0)
      args.insert(args.end(), {"--threads", std::to_string(g_opt.server_threads)});
    if (g_opt.legacy) {
      // One thread per open connection: as many as there are clients.
      if (g_opt.server_threads <= 0)
        args.insert(
            args.end(),
            {"--threads", std::to_string(std::max(8, g_opt.connections + g_opt.slow_clients))});
    } else {
      // All clients come from loopback: the per-address cap must let them all in.
      args.insert(args.end(), {"--max-connections-per-address", std::to_string(everyone),
                               "--max-connections", std::to_string(std::max(10000, everyone))});
    }
    publisher = std::make_unique<Process>(args, dir / "publisher.log");
    const std::string post =
        std::string(
            "POST /cp/cp_manager.php HTTP/1.1\r\nHost: b\r\nConnection: close\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ") +
        std::to_string(std::strlen(kAdsStatusBody)) + "\r\n\r\n" + kAdsStatusBody;
    if (!ready(publisher_port, post, "\r\n\r\nYes")) {
      skip =
          "topbins-publisher did not answer \"Yes\" (see " + (dir / "publisher.log").string() + ")";
      return;
    }

    // nginx with a static file of the same answer.
    std::ofstream(dir / "static" / "yes") << "Yes";
    ::chmod((dir / "static" / "yes").c_str(), 0644);
    nginx_port = free_port();
    std::ofstream conf(dir / "nginx.conf");
    if (::geteuid() == 0) conf << "user root;\n";
    conf << "worker_processes auto;\n"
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
                                  dir / "nginx.log");
    if (!ready(nginx_port, "GET /yes HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n",
               "\r\n\r\nYes")) {
      skip = "nginx did not serve the static file (see " + (dir / "nginx-error.log").string() + ")";
      return;
    }

    post_script = dir / "ads_status.lua";
    std::ofstream(post_script)
        << "wrk.method = \"POST\"\n"
           "wrk.body = \""
        << kAdsStatusBody
        << "\"\n"
           "wrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n";
  }

  ~Setup() {
    publisher.reset();
    nginx_proc.reset();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// Clients that each send one byte a second of a request that never ends; one reconnects when the
// service drops it.
class SlowClients {
 public:
  SlowClients(int port, int count) : port_(port) {
    for (int i = 0; i < count; ++i) fds_.push_back(connect_one());
    thread_ = std::thread([this] { run(); });
  }
  ~SlowClients() {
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
  std::atomic<long long> dropped_{0};
};

Setup* g_setup = nullptr;
std::optional<WrkResult> g_publisher, g_nginx, g_publisher_slow;
long long g_slow_dropped = 0;

void measure(benchmark::State& state, bool publisher, bool with_slow = false) {
  Setup& s = *g_setup;
  std::unique_ptr<SlowClients> slow;
  if (with_slow) {
    slow = std::make_unique<SlowClients>(s.publisher_port, g_opt.slow_clients);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // all of them mid-request
  }
  const std::string url =
      publisher ? "http://127.0.0.1:" + std::to_string(s.publisher_port) + "/cp/cp_manager.php"
                : "http://127.0.0.1:" + std::to_string(s.nginx_port) + "/yes";
  const fs::path script = publisher ? s.post_script : fs::path();
  const int pid = publisher ? s.publisher->pid() : s.nginx_proc->pid();
  for (auto _ : state) {
    if (g_opt.warm_up) run_wrk(s.wrk, url, script, 1, s.dir);
    double cpu0 = cpu_seconds(pid);
    auto r = run_wrk(s.wrk, url, script, g_opt.duration, s.dir);
    double cpu = cpu_seconds(pid) - cpu0;
    if (!r.ok) {
      state.SkipWithError(("wrk failed: " + r.text).c_str());
      break;
    }
    state.SetIterationTime(g_opt.duration);
    state.counters["rps"] = r.rps;
    state.counters["p50_us"] = r.p50_us;
    state.counters["p99_us"] = r.p99_us;
    state.counters["errors"] = static_cast<double>(r.errors);
    state.counters["server_cpu_us_per_req"] =
        r.requests > 0 ? cpu * 1e6 / static_cast<double>(r.requests) : 0;
    (with_slow ? g_publisher_slow : publisher ? g_publisher : g_nginx) = r;
  }
  if (slow) {
    state.counters["slow_clients_dropped"] = static_cast<double>(slow->dropped());
    g_slow_dropped = slow->dropped();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  bool short_mode = false;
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
    else if (a == "--connections") g_opt.connections = std::atoi(value("--connections"));
    else if (a == "--wrk-threads") g_opt.wrk_threads = std::atoi(value("--wrk-threads"));
    else if (a == "--slow-clients") g_opt.slow_clients = std::atoi(value("--slow-clients"));
    else if (a == "--binary") g_opt.binary = value("--binary");
    else if (a == "--legacy") g_opt.legacy = true;
    else if (a == "--threads") g_opt.server_threads = std::atoi(value("--threads"));
    else rest.push_back(argv[i]);
  }
  if (short_mode) {
    g_opt.duration = 1;
    g_opt.connections = 4;
    g_opt.wrk_threads = 1;
    g_opt.warm_up = false;
    g_opt.slow_clients = 16;
  }
  g_opt.duration = std::max(1.0, g_opt.duration);
  g_opt.connections = std::max(1, g_opt.connections);
  g_opt.wrk_threads = std::clamp(g_opt.wrk_threads, 1, g_opt.connections);

  g_opt.slow_clients = std::max(0, g_opt.slow_clients);
  // Every client is a file descriptor here and in the servers (which inherit the limit).
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_argc, rest.data())) return 2;

  Setup setup;
  setup.start();
  if (!setup.skip.empty()) {
    std::printf("publisher_bench: skipped: %s\n", setup.skip.c_str());
    return 0;
  }
  g_setup = &setup;
  benchmark::RegisterBenchmark("AdsStatus/topbins-publisher",
                               [](benchmark::State& s) { measure(s, true); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("StaticSameSize/nginx",
                               [](benchmark::State& s) { measure(s, false); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  if (g_opt.slow_clients > 0) {
    benchmark::RegisterBenchmark("AdsStatus/topbins-publisher/with-slow-clients",
                                 [](benchmark::State& s) { measure(s, true, true); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (g_publisher && g_nginx) {
    std::printf("\nads status on loopback, wrk -t%d -c%d, %.0f s each, %u cores\n",
                g_opt.wrk_threads, g_opt.connections, g_opt.duration,
                std::thread::hardware_concurrency());
    std::printf("  topbins-publisher: %10.0f requests/s, p99 %8.0f us\n", g_publisher->rps,
                g_publisher->p99_us);
    std::printf("  nginx static file: %10.0f requests/s, p99 %8.0f us\n", g_nginx->rps,
                g_nginx->p99_us);
    std::printf("  publisher / nginx: %.2f of the requests per second\n",
                g_publisher->rps / g_nginx->rps);
  }
  if (g_publisher && g_publisher_slow) {
    std::printf(
        "\nwith %d slow clients (a byte a second each; %lld dropped at the request deadline and "
        "reconnected)\n",
        g_opt.slow_clients, g_slow_dropped);
    std::printf("  topbins-publisher: %10.0f requests/s, p99 %8.0f us\n", g_publisher_slow->rps,
                g_publisher_slow->p99_us);
    std::printf("  p99 with / without slow clients: %.2f (limit 2.00: %s)\n",
                g_publisher_slow->p99_us / g_publisher->p99_us,
                g_publisher_slow->p99_us <= 2 * g_publisher->p99_us ? "within" : "OVER");
  }
  return 0;
}
