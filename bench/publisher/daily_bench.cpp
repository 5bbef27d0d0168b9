// What the daily board costs an operator, measured in one run:
//
// 1. Verifying: the game plays a daily run headless and writes its record
//    (`topbins --headless --scene Daily --date D --script S --run-record F`), then `topbins verify
//    F` plays the record again, and the service verifies it on a POST with one verifier at a time.
//    Printed: CPU seconds of each, verifications per second per core (1 / CPU seconds), and the
//    ratios verify / play and service / verify (the cost of verifying, and of the service around
//    it).
// 2. Reading the board: GET /v1/daily/D/board (the top rows, cached for a second) and the same with
//    around=PLAYER (read from the storage each time) under wrk with 1,000 connections, against the
//    ads-status request in the same run, on a board of 1,000 players (SQLite).
//
//   daily_bench [--short] [--duration S] [--connections N] [--runs N] [--game PATH]
//               [--script FILE] [--date YYYY-MM-DD]
//
// --short: 1 s of wrk with 50 connections, 2 runs (the ctest smoke test). Without wrk the board
// part says so; without a game that has the Daily scene and `verify`, the verifying part says so.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchServer.h"
#include "publisher/daily_store.hpp"
#include "publisher/sha256.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace topbins::publisher;
using namespace topbins::publisher::bench;

struct Options {
  bool short_mode = false;
  double duration = 10;
  int connections = 1000;
  int runs = 10;
  std::string game = TOPBINS_GAME_BINARY;
  std::string script = TOPBINS_DAILY_SCRIPT;
  std::string date = "2027-01-02";
};
Options g_opt;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string post(int port, const std::string& path, const std::string& type,
                 const std::string& body) {
  // A run's answer waits for its verification: 30 s.
  return http(port,
              "POST " + path + " HTTP/1.1\r\nHost: b\r\nConnection: close\r\nContent-Type: " +
                  type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
              std::chrono::seconds(30));
}

struct Ran {
  int status = -1;
  double wall = 0, cpu = 0;  // seconds; cpu: user + system of the child
};

// Runs `args` to its end, output to `out`; its wall and CPU time.
Ran run(const std::vector<std::string>& args, const fs::path& out) {
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(fd, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage use{};
  while (::wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {}
  Ran r;
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = use.ru_utime.tv_sec + use.ru_stime.tv_sec +
          (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// User plus system CPU seconds of a process and of its children it has waited for.
double process_cpu(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> f;
  for (std::string x; rest >> x;) f.push_back(x);
  // After the name: state(0) ... utime(11) stime(12) cutime(13) cstime(14)
  if (f.size() < 15) return 0;
  double ticks = std::stod(f[11]) + std::stod(f[12]) + std::stod(f[13]) + std::stod(f[14]);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The service on a SQLite file in `dir`, answering once it says it is healthy.
class Service {
 public:
  Service(const std::vector<std::string>& extra, const fs::path& dir) : port_(free_port()) {
    std::vector<std::string> args = {TOPBINS_PUBLISHER_BINARY,
                                     "serve",
                                     "--db",
                                     "sqlite:" + (dir / "publisher.db").string(),
                                     "--listen",
                                     "127.0.0.1:" + std::to_string(port_),
                                     "--content",
                                     TOPBINS_PUBLISHER_ASSETS,
                                     "--access-log",
                                     "off",
                                     "--max-connections-per-address",
                                     "5000",
                                     "--today",
                                     g_opt.date};
    args.insert(args.end(), extra.begin(), extra.end());
    process_ = std::make_unique<Process>(args, dir / "publisher.log");
    ends_with_reply(port_, "GET /healthz HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n",
                    "\r\n\r\nok");
  }
  int port() const { return port_; }
  int pid() const { return process_->pid(); }

 private:
  const int port_;
  std::unique_ptr<Process> process_;
};

// ---- 1. verifying ----

// The script with its first kick aimed `i` times 10 cm further right: another run of the same
// length (the service verifies a record it has stored already only once). Also the time of its
// last line.
std::string script_variant(const std::string& script, int i, double& last_t) {
  std::stringstream in(script), out;
  bool moved = false;
  for (std::string line; std::getline(in, line);) {
    auto j = json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    if (j.contains("t")) last_t = std::max(last_t, j["t"].get<double>());
    if (!moved && j.contains("kick") && j["kick"].contains("aim")) {
      j["kick"]["aim"][0] = j["kick"]["aim"][0].get<double>() + 0.1 * i;
      moved = true;
    }
    out << j.dump() << "\n";
  }
  return out.str();
}

void bench_verifying(const fs::path& dir) {
  std::printf("\n1. verifying a daily run (%s)\n", g_opt.game.c_str());
  auto probe = run({g_opt.game, "verify", (dir / "absent.json").string()}, dir / "probe.out");
  if (probe.status != 1 || read_file(dir / "probe.out").rfind("refused", 0) != 0) {
    std::printf("  skipped: the game has no `verify` (exit %d, said \"%s\")\n", probe.status,
                read_file(dir / "probe.out").substr(0, 80).c_str());
    return;
  }
  const std::string script = read_file(g_opt.script);
  double play_cpu = 0, play_wall = 0, verify_cpu = 0, verify_wall = 0;
  std::vector<std::string> records;
  for (int i = 0; i < g_opt.runs; ++i) {
    const fs::path s = dir / ("run" + std::to_string(i) + ".jsonl");
    const fs::path rec = dir / ("run" + std::to_string(i) + ".json");
    double last_t = 0;
    std::ofstream(s) << script_variant(script, i, last_t);
    // Played on until every kick is judged and the result shows.
    const std::string until = std::to_string(static_cast<int>(last_t) + 15);
    auto played = run(
        {g_opt.game, "--headless", "--scene", "Daily", "--date", g_opt.date, "--script", s.string(),
         "--until", until, "--run-record", rec.string(), "--data-dir", (dir / "data").string()},
        dir / "play.out");
    if (played.status != 0 || !fs::exists(rec)) {
      std::printf("  skipped: the Daily run did not play (exit %d)\n", played.status);
      return;
    }
    auto verified = run({g_opt.game, "verify", rec.string()}, dir / "verify.out");
    const std::string said = read_file(dir / "verify.out");
    if (verified.status != 0) {
      std::printf("  run %d: the verifier refused its own record: %s", i, said.c_str());
      return;
    }
    play_cpu += played.cpu, play_wall += played.wall;
    verify_cpu += verified.cpu, verify_wall += verified.wall;
    records.push_back(json::parse(read_file(rec)).dump());
  }
  const double n = g_opt.runs;
  std::sort(records.begin(), records.end());
  const auto distinct =
      static_cast<int>(std::unique(records.begin(), records.end()) - records.begin());
  if (distinct < g_opt.runs) {
    std::printf("  %d of the %d runs were the same as another; the service verifies each once\n",
                g_opt.runs - distinct, g_opt.runs);
    records.resize(static_cast<std::size_t>(distinct));
  }
  const double m = static_cast<double>(records.size());
  std::printf("  play (--headless --scene Daily): %7.3f s CPU, %7.3f s wall a run\n", play_cpu / n,
              play_wall / n);
  std::printf("  topbins verify:                   %7.3f s CPU, %7.3f s wall a run\n",
              verify_cpu / n, verify_wall / n);

  // The same runs through the service: one verifier at a time, one run after the other.
  Service service({"--verifier", g_opt.game, "--verify-concurrency", "1", "--daily-player-rate",
                   "100000", "--daily-address-rate", "100000"},
                  dir);
  const double cpu0 = process_cpu(service.pid());
  const auto t0 = Clock::now();
  int accepted = 0;
  for (const auto& r : records) {
    json body = {{"record", json::parse(r)}, {"name", "Bench"}};
    auto answer =
        post(service.port(), "/v1/daily/" + g_opt.date + "/runs", "application/json", body.dump());
    if (answer.find(" 200 ") != std::string::npos) ++accepted;
  }
  const double service_wall = std::chrono::duration<double>(Clock::now() - t0).count() / m;
  const double service_cpu = (process_cpu(service.pid()) - cpu0) / m;
  std::printf(
      "  through the service (1 at a time): %6.3f s CPU, %7.3f s wall a run (%d of %d "
      "accepted)\n",
      service_cpu, service_wall, accepted, g_opt.runs);
  std::printf("  verifications per second per core: %.2f (topbins verify), %.2f (service)\n",
              n / verify_cpu, 1 / service_cpu);
  std::printf("  ratio verify / play: %.2f CPU; service / verify: %.2f CPU\n",
              verify_cpu / play_cpu, service_cpu / (verify_cpu / n));
}

// ---- 2. reading the board ----

struct Wrk {
  double rps = 0, p99_ms = 0;
  long long errors = 0;
  bool ok = false;
};

Wrk wrk(const std::string& program, const std::string& url, const fs::path& script,
        const fs::path& dir) {
  std::vector<std::string> args = {program,
                                   "-t",
                                   "4",
                                   "-c",
                                   std::to_string(g_opt.connections),
                                   "-d",
                                   std::to_string(std::lround(g_opt.duration)) + "s",
                                   "--latency",
                                   "--timeout",
                                   "10s"};
  if (!script.empty()) args.insert(args.end(), {"-s", script.string()});
  args.push_back(url);
  run(args, dir / "wrk.out");
  const std::string text = read_file(dir / "wrk.out");
  Wrk w;
  auto number = [&](const std::string& label) -> double {
    auto at = text.find(label);
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + label.size());
  };
  w.rps = number("Requests/sec:");
  auto p99 = text.find(" 99%");
  if (p99 != std::string::npos) {
    std::istringstream in(text.substr(p99 + 4));
    double v = 0;
    std::string unit;
    in >> v >> unit;
    w.p99_ms = unit == "us" ? v / 1000 : unit == "s" ? v * 1000 : v;
  }
  if (auto e = number("Non-2xx or 3xx responses:"); e > 0) w.errors += static_cast<long long>(e);
  if (auto at = text.find("Socket errors:"); at != std::string::npos) {
    for (const char* kind : {"connect ", "read ", "write ", "timeout "}) {
      auto k = text.find(kind, at);
      if (k != std::string::npos) w.errors += std::atoll(text.c_str() + k + std::strlen(kind));
    }
  }
  w.ok = w.rps > 0;
  return w;
}

void bench_board(const fs::path& dir) {
  std::printf("\n2. reading the board, wrk -t4 -c%d, %.0f s each, %u cores\n", g_opt.connections,
              g_opt.duration, std::thread::hardware_concurrency());
  const std::string program = find_program("wrk");
  if (program.empty()) {
    std::printf("  skipped: wrk not found (Debian package wrk)\n");
    return;
  }
  // 1,000 players, one to three runs each.
  std::string middle;
  {
    auto store = open_daily_store("sqlite:" + (dir / "publisher.db").string());
    for (int p = 0; p < 1000; ++p) {
      char id[33];
      std::snprintf(id, sizeof id, "%032x", p + 1);
      if (p == 500) middle = id;
      for (int k = 0; k < 1 + p % 3; ++k) {
        std::string record = "{\"bench\":" + std::to_string(p * 10 + k) + "}";
        DailyRun run{g_opt.date,         id,     (p * 7919 + k * 131) % 3000,
                     sha256_hex(record), record, "2027-01-02T10:00:00.000Z",
                     "127.0.0.1"};
        std::optional<Player> fresh;
        if (k == 0) fresh = Player{id, sha256_hex(id), "", "2027-01-02T10:00:00.000Z"};
        store->add_run(run, fresh, "Player " + std::to_string(p));
      }
    }
  }
  Service service({}, dir);
  const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
  const fs::path ads = dir / "ads.lua";
  std::ofstream(ads) << "wrk.method = \"POST\"\n"
                        "wrk.body = \"request=AdsStatus&identifier=com.topbins.freekick\"\n"
                        "wrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n";
  struct Line {
    const char* what;
    std::string url;
    fs::path script;
    Wrk w;
  } lines[] = {{"ads status", base + "/cp/cp_manager.php", ads, {}},
               {"board, top 10", base + "/v1/daily/" + g_opt.date + "/board?limit=10", {}, {}},
               {"board, around a player",
                base + "/v1/daily/" + g_opt.date + "/board?limit=10&around=" + middle,
                {},
                {}}};
  for (auto& l : lines) {
    l.w = wrk(program, l.url, l.script, dir);
    if (!l.w.ok) {
      std::printf("  %s: wrk failed: %s\n", l.what, read_file(dir / "wrk.out").c_str());
      return;
    }
    std::printf("  %-24s %10.0f requests/s, p99 %8.2f ms, %lld errors\n", l.what, l.w.rps,
                l.w.p99_ms, l.w.errors);
  }
  std::printf(
      "  board / ads status: %.2f (top 10), %.2f (around a player) of the requests per "
      "second\n",
      lines[1].w.rps / lines[0].w.rps, lines[2].w.rps / lines[0].w.rps);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "daily_bench: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--short") g_opt.short_mode = true;
    else if (a == "--duration") g_opt.duration = std::atof(value().c_str());
    else if (a == "--connections") g_opt.connections = std::atoi(value().c_str());
    else if (a == "--runs") g_opt.runs = std::atoi(value().c_str());
    else if (a == "--game") g_opt.game = value();
    else if (a == "--script") g_opt.script = value();
    else if (a == "--date") g_opt.date = value();
    else {
      std::fprintf(stderr, "daily_bench: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (g_opt.short_mode) {
    g_opt.duration = 1;
    g_opt.connections = 50;
    g_opt.runs = 2;
  }
  g_opt.duration = std::max(1.0, g_opt.duration);
  g_opt.runs = std::max(1, g_opt.runs);
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  const fs::path dir =
      fs::temp_directory_path() / ("topbins-daily-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "verify");
  fs::create_directories(dir / "board");
  bench_verifying(dir / "verify");
  bench_board(dir / "board");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
