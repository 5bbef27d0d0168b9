/*
 * Implements the command line of the service: one run parses the arguments, carries out one
 * subcommand and returns a process exit code. For `serve`, the options found in a configuration
 * file are first spliced into the argument list, so one parse checks both sources; the result
 * fills a ServiceConfig, and the process then runs until a stop signal arrives. The remaining
 * subcommands open the storage or the account store, do one job and print to standard output.
 * Input problems travel as InvalidInput up to run_cli, which prints them as one line on standard
 * error and returns 2; other exceptions end in 1.
 */
#include "publisher/cli.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "publisher/admin_password.hpp"
#include "publisher/admin_stats.hpp"
#include "publisher/admin_store.hpp"
#include "publisher/daily_store.hpp"
#include "publisher/duel_store.hpp"
#include "publisher/log_text.hpp"
#include "publisher/verifier.hpp"
#include "publisher/service.hpp"
#include "publisher/service_log.hpp"
#include "publisher/storage.hpp"

namespace topbins::publisher {
namespace {

constexpr const char* kDefaultDb = "sqlite:publisher.db";

// "HOST:PORT", "[v6]:PORT" or ":PORT" (all interfaces).
void parse_listen(const std::string& text, std::string& host, int& port,
                  const char* option = "--listen") {
  // Splits at the last colon because an IPv6 host has colons of its own: "[::1]:8080" gives host
  // "[::1]" and port "8080".
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos)
    throw InvalidInput(std::string(option) + " wants HOST:PORT, got \"" + quote(text) + "\"");
  // `host` is assigned before the port is checked, so after an exception it may already hold the
  // new value while `port` keeps the old one.
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  // Reached by ":8080", whose host part is empty.
  if (host.empty()) host = "0.0.0.0";
  const std::string p = text.substr(colon + 1);
  // Digits alone are accepted, so "-1" and "+80" are refused here, and at most five of them, so
  // std::stoi cannot overflow.
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
    throw InvalidInput(std::string(option) + ": bad port \"" + quote(p) + "\"");
  port = std::stoi(p);
  // Five digits still reach 99999, hence this second limit. Port 0 passes and means any free port.
  if (port > 65535) throw InvalidInput(std::string(option) + ": port above 65535");
}

// Prints the counters as a table or as a JSON array, one entry per (day, application) key. An
// empty `day` or `app` means no filter on that part; both given must both match. With nothing
// matching, the table is its header alone and the JSON is an empty array.
int cmd_stats(Storage& storage, const std::string& day, const std::string& app, bool json) {
  auto rows = gather_stats(storage);
  nlohmann::json out = nlohmann::json::array();
  if (!json) {
    std::printf("%-10s  %-32s %10s %10s %9s %9s %10s %9s %12s\n", "day", "application",
                "ads_status", "promo_reqs", "promoted", "cp_clicks", "cp_clicked", "house_ads",
                "house_clicks");
  }
  // The key is (day, application), and both filters compare whole strings, so a day must be
  // written exactly as gather_stats forms it.
  for (const auto& [key, r] : rows) {
    if (!day.empty() && key.first != day) continue;
    if (!app.empty() && key.second != app) continue;
    if (json) {
      out.push_back({{"day", key.first},
                     {"application", key.second},
                     {"ads_status", r.ads_status},
                     {"promo_requests", r.promo_requests},
                     {"promoted", r.promoted},
                     {"cp_clicks", r.cp_clicks},
                     {"cp_clicked", r.cp_clicked},
                     {"house_ads", r.house_ads},
                     {"house_clicks", r.house_clicks}});
    } else {
      // The casts give the counters the type that %lld demands, whatever integer type they have.
      // The column widths repeat those of the header above; change the two together.
      std::printf("%-10s  %-32s %10lld %10lld %9lld %9lld %10lld %9lld %12lld\n", key.first.c_str(),
                  key.second.c_str(), static_cast<long long>(r.ads_status),
                  static_cast<long long>(r.promo_requests), static_cast<long long>(r.promoted),
                  static_cast<long long>(r.cp_clicks), static_cast<long long>(r.cp_clicked),
                  static_cast<long long>(r.house_ads), static_cast<long long>(r.house_clicks));
    }
  }
  // Printed after the loop as one document, since the array is complete only then.
  if (json) std::printf("%s\n", out.dump(2).c_str());
  return 0;
}

// Prints the catalog in the order given, as a table or as one JSON object whose "apps" member
// holds the array. In the JSON the two platform flags become a list of names: an application with
// both gives ["Android", "iOS"], one with neither gives [].
void print_apps(const std::vector<App>& apps, bool json) {
  if (json) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& a : apps) {
      nlohmann::json platforms = nlohmann::json::array();
      if (a.android) platforms.push_back("Android");
      if (a.ios) platforms.push_back("iOS");
      out.push_back({{"identifier", a.identifier},
                     {"title", a.title},
                     {"subtitle", a.subtitle},
                     {"platforms", platforms},
                     {"ads", a.ads},
                     {"promote", a.promote},
                     {"weight", a.weight}});
    }
    // The nested braces build an object, not an array: nlohmann::json reads a list of pairs that
    // start with a string as keys and values.
    std::printf("%s\n", nlohmann::json{{"apps", out}}.dump(2).c_str());
    return;
  }
  std::printf("%-32s %-12s %-4s %-7s %7s  %s\n", "identifier", "platforms", "ads", "promote",
              "weight", "title / subtitle");
  for (const auto& a : apps) {
    // %g drops trailing zeros, so a weight of 1 prints as "1" and one half as "0.5".
    std::printf("%-32s %-12s %-4s %-7s %7g  %s / %s\n", a.identifier.c_str(),
                platform_list(a).c_str(), a.ads ? "yes" : "no", a.promote ? "yes" : "no", a.weight,
                a.title.c_str(), a.subtitle.c_str());
  }
}

// One line of standard input; on a terminal with `prompt` and without echo.
std::optional<std::string> read_secret_line(const char* prompt, bool terminal) {
  // Holds the terminal's settings as they were, to be put back once the line is read; it stays
  // unused when the input is not a terminal.
  termios saved{};
  if (terminal) {
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Clears the echo bit alone, in a copy, so line editing and the other terminal modes work as
    // before.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    // Asked only once echo is off and the input flushed: a line typed at the prompt is never
    // thrown away by the flush.
    std::fprintf(stderr, "%s", prompt);
    // The prompt has no newline, so it is pushed out explicitly before the read blocks. It goes to
    // standard error, which keeps standard output free for results.
    std::fflush(stderr);
  }
  std::string line;
  // False only when nothing at all could be read. A last line without a newline still counts as a
  // line, so piped input need not end with one.
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // With echo off the user's Enter does not show either; this moves the cursor to a new line.
    std::fprintf(stderr, "\n");
  }
  if (!got) return std::nullopt;
  // Input with CRLF line ends leaves a '\r' behind, which would otherwise become part of the
  // password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// `admin add NAME`: the password asked twice on a terminal, or two lines of standard input.
int cmd_admin_add(const std::string& db, const std::string& name) {
  // Checked before the prompts, so a bad name is refused before anyone types a password.
  if (!is_valid_admin_name(name))
    throw InvalidInput("an account name is 1 to 64 letters, digits, '.', '_' or '-'");
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  auto first = read_secret_line("Password: ", terminal);
  auto second = read_secret_line("Password again: ", terminal);
  // Distinguishes a missing line (end of input) from an empty one, which goes on to the length
  // check below.
  if (!first || !second) throw InvalidInput("the password must be given twice (two lines)");
  if (*first != *second) throw InvalidInput("the two passwords differ");
  if (first->size() < kMinPasswordLength || first->size() > kMaxPasswordLength)
    throw InvalidInput("a password has " + std::to_string(kMinPasswordLength) + " to " +
                       std::to_string(kMaxPasswordLength) + " characters");
  // The store is opened only after the input has passed its checks, so a mistyped password ends
  // the command without touching the database.
  auto admins = open_admin_store(db);
  // A false result means the name is taken, and the existing account is reported instead of
  // changed. The audit entry follows only a successful add.
  if (!admins->add_admin(name, hash_password(*first)))
    throw InvalidInput("account \"" + name + "\" exists already");
  admins->audit({format_time(std::chrono::system_clock::now()), "(command line)",
                 "account " + name + " added"});
  std::printf("added account %s\n", name.c_str());
  return 0;
}

// Runs the service from start to stop in the calling thread. The order matters: addresses and log
// file first, so mistakes there show before the database is opened; then the signal mask, then the
// stores, then the service that uses them. `cfg` is a copy that gets completed here with the
// addresses, the log stream and the store pointers.
int cmd_serve(const std::string& db, ServiceConfig cfg, const std::string& listen,
              const std::string& access_log, const std::string& admin_listen) {
  parse_listen(listen, cfg.host, cfg.port);
  if (!admin_listen.empty())
    parse_listen(admin_listen, cfg.admin_host, cfg.admin_port, "--admin-listen");
  // Stays null for "off" and for standard output, so the close at the end applies only to a file
  // opened here.
  std::FILE* log_file = nullptr;
  if (access_log == "off") {
    cfg.access_log = nullptr;
  } else if (access_log == "-") {
    cfg.access_log = stdout;
  } else {
    // Append mode keeps the lines of earlier runs.
    log_file = std::fopen(access_log.c_str(), "a");
    if (!log_file) throw std::runtime_error("cannot open access log \"" + quote(access_log) + "\"");
    cfg.access_log = log_file;
  }
  // The signals that stop the service are taken by sigwait below, in this thread only: block
  // them before any other thread exists.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  // Threads inherit the mask of the thread that creates them, so those started below cannot be
  // interrupted by these signals. From here on a stop signal stays pending until sigwait takes it,
  // also while the stores are still being opened.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Each connection is a file descriptor: allow as many as the system lets this process have.
  rlimit files{};
  // Raises the soft limit up to the hard one, which needs no privilege. It is a best effort: if
  // either call fails, the service starts with the limit it has.
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  // The stores are declared before `service`, so they are destroyed after it; `cfg` carries plain
  // pointers to two of them, and the service must not outlive what they point to.
  auto storage = open_storage(db);
  auto admins = open_admin_store(db);
  auto daily = open_daily_store(db);
  cfg.daily_store = daily.get();
  auto duels = open_duel_store(db);
  cfg.duel_store = duels.get();
  // A missing verifier is a warning, not an error: the service still starts for its other
  // requests.
  if (cfg.daily.verifier.program.empty())
    std::fprintf(
        stderr, "topbins-publisher: no verifier found (--verifier): daily runs are answered 503\n");
  Service service(*storage, cfg, admins.get());
  service.start();
  // Prints service.port() and not cfg.port: when port 0 was asked for, the number is known only
  // after start(). For the same reason this comes after start(), which also lets a script wait for
  // the line.
  std::fprintf(stderr,
               "topbins-publisher: listening on %s:%d (%s, %d worker threads, content %s)\n",
               cfg.host.c_str(), service.port(), storage->backend().c_str(), cfg.threads,
               cfg.content.string().c_str());
  // Without --admin-listen the pages share the main address, so an empty admin host falls back to
  // cfg.host.
  std::fprintf(stderr, "topbins-publisher: pages at http://%s:%d/admin/\n",
               (cfg.admin_host.empty() ? cfg.host : cfg.admin_host).c_str(),
               service.admin_port());
  std::fflush(stderr);
  int sig = 0;
  // Blocks this thread until one of the three signals arrives and stores its number in `sig`, e.g.
  // 15 for SIGTERM on Linux.
  sigwait(&stop_signals, &sig);
  std::fprintf(stderr, "topbins-publisher: signal %d, finishing the requests in flight\n", sig);
  // Must come before the fclose below, since the service was given the same FILE pointer for its
  // access log. The signals are still blocked here, so a second SIGINT does not cut the stop
  // short.
  service.stop();
  std::fprintf(stderr, "topbins-publisher: stopped\n");
  if (log_file) std::fclose(log_file);
  return 0;
}

// Strips blanks, tabs and '\r' from both ends; the '\r' lets files with CRLF line ends be read.
// From " a b " the first kept position is 1 and the last is 3, so 3 - 1 + 1 = 3 characters remain:
// "a b". Text of nothing but these characters gives an empty string.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// `serve --config FILE`: each `key = value` line of FILE (# starts a comment line) becomes the
// option `--key=value` of serve (any of its long options but --config), unless the command line
// gives that option itself. A service unit then needs no long command line, and one file serves
// several processes that differ only in --listen. Unknown and repeated keys are errors, named
// with the file and line.
std::vector<std::string> with_config(int argc, char** argv, const CLI::App& serve) {
  // Works on a copy of the arguments and returns it unchanged unless the first argument after the
  // program name is `serve` and a configuration file is named.
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2 || args[1] != "serve") return args;
  std::string file;
  bool found = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // A `--config` standing last has no value to read; it is left for the real parse to report.
    if (args[i] == "--config" && i + 1 < args.size()) {
      file = args[i + 1], found = true;
    } else if (args[i].rfind("--config=", 0) == 0) {
      file = args[i].substr(9), found = true;
    }
  }
  if (!found) return args;
  std::ifstream in(file);
  if (!in) throw InvalidInput("cannot read the configuration file \"" + quote(file) + "\"");
  // Accepts both spellings, `--key value` and `--key=value`. Comparing with the "=" included keeps
  // `--verify` from matching `--verify-queue=8`.
  auto on_command_line = [&args](const std::string& option) {
    for (std::size_t i = 2; i < args.size(); ++i)
      if (args[i] == option || args[i].rfind(option + "=", 0) == 0) return true;
    return false;
  };
  std::vector<std::string> from_file, seen;
  std::string line;
  // Counts blank and comment lines too, so the number in an error message is the one an editor
  // shows.
  for (int number = 1; std::getline(in, line); ++number) {
    line = trim(line);
    // A '#' starts a comment only at the beginning of the line; later in a line it belongs to the
    // value.
    if (line.empty() || line[0] == '#') continue;
    const std::string where = quote(file) + ":" + std::to_string(number) + ": ";
    // The first '=' divides key from value, so a value may contain further ones.
    const auto eq = line.find('=');
    if (eq == std::string::npos) throw InvalidInput(where + "expected key = value");
    const std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    // Removes one pair of matching quotes, which lets a value keep blanks at its ends. The size
    // test keeps a lone quote character from being taken as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // The known keys are looked up in the declared options of `serve`, so a new option works in
    // the file without a change here. `config` is excluded because a file named inside a file
    // would not be read, and `help` because it is no setting.
    const bool known = key != "config" && key != "help" &&
                       key.find_first_of(" \t") == std::string::npos &&
                       serve.get_option_no_throw("--" + key) != nullptr;
    if (!known) throw InvalidInput(where + "unknown key \"" + quote(key) + "\"");
    for (const auto& k : seen)
      if (k == key) throw InvalidInput(where + "\"" + key + "\" given twice");
    // Recorded before the command line is consulted, so a key repeated in the file is an error
    // even when the command line overrides it.
    seen.push_back(key);
    if (!on_command_line("--" + key)) from_file.push_back("--" + key + "=" + value);
  }
  // Goes in right after `serve`, ahead of the user's own options. With `serve --listen :9000` and
  // a file holding `threads = 8` and `listen = :8080`, the result is `serve --threads=8 --listen
  // :9000`.
  args.insert(args.begin() + 2, from_file.begin(), from_file.end());
  return args;
}

}  // namespace

// Declares the options, merges the configuration file, parses, then acts on the subcommand that
// was chosen. The options are bound to local variables by reference and written during the parse,
// so those variables must live, at the same address, until it is done. Returns 0 on success, 2 for
// invalid input, 1 for another failure, and what CLI11 chooses for its own parse errors.
int run_cli(int argc, char** argv) {
  CLI::App cli{
      "topbins-publisher: the publisher's web service (ads status, cross-promotion, house ads, "
      "icons, click counts) and its catalog"};
  // One subcommand per run is what allows several of them to share variables such as `db` and
  // `json` below.
  cli.require_subcommand(1);
  cli.set_version_flag("--version", "topbins-publisher " TOPBINS_VERSION);

  std::string db = kDefaultDb;
  auto add_db = [&db](CLI::App* sub) {
    sub->add_option("--db", db,
                    "storage: sqlite:FILE (default sqlite:publisher.db) or postgresql://...");
  };

  // serve
  auto* serve =
      cli.add_subcommand("serve", "answer the game's and the other applications' requests");
  add_db(serve);
  ServiceConfig cfg;
  std::string listen = "127.0.0.1:8080";
  std::string access_log = "-";
  std::string content = ".";
  // In seconds, as the user writes it; the configuration wants milliseconds and gets them after
  // the parse.
  double read_timeout = 5;
  serve->add_option("--listen", listen,
                    "HOST:PORT to listen on (default 127.0.0.1:8080; port 0: any free)");
  serve
      ->add_option("--content", content,
                   "folder holding icons/ID.png, app_banners/ID.png and privacy_policy.html")
      ->required();
  std::string web;
  serve->add_option("--web", web, "folder whose files are served at /play/ (the game's web page)");
  serve
      ->add_option("--threads", cfg.threads,
                   "worker threads for storage and file work (default 16)")
      ->check(CLI::Range(1, 4096));
  serve
      ->add_option("--io-threads", cfg.io_threads,
                   "event-loop threads holding the connections (default: one per core, at most 8)")
      ->check(CLI::Range(1, 256));
  serve
      ->add_option("--max-connections", cfg.max_connections,
                   "open connections in all; past it 503 (default 10000)")
      ->check(CLI::Range(1, 1000000));
  serve
      ->add_option("--max-connections-per-address", cfg.max_connections_per_address,
                   "open connections of one client address; past it 503 (default 256)")
      ->check(CLI::Range(1, 1000000));
  // The delimiter splits one argument into several entries, so a configuration file, where a key
  // may appear only once, can still name more than one address.
  serve
      ->add_option(
          "--trusted-proxy", cfg.trusted_proxies,
          "address of a front (nginx) whose X-Real-IP header names the caller; not held to the "
          "per-address cap; several separated by commas")
      ->delimiter(',');
  serve->add_option("--access-log", access_log, "FILE, - for standard output (default) or off");
  serve->add_option("--max-body", cfg.max_body, "largest request body in bytes (default 4096)")
      ->check(CLI::Range(64, 1 << 20));
  serve
      ->add_option(
          "--read-timeout", read_timeout,
          "seconds a whole request (headers and body) may take from its first byte (default 5)")
      ->check(CLI::Range(0.05, 600.0));
  serve
      ->add_option("--keep-alive-timeout", cfg.keep_alive_timeout_s,
                   "seconds an idle connection stays open (default 2)")
      ->check(CLI::Range(1, 600));
  serve
      ->add_option("--refresh-ms", cfg.refresh_ms,
                   "how often catalog changes and pictures are picked up and counters written "
                   "(default 1000)")
      ->check(CLI::Range(10, 600000));
  // Starts from the configured default, so copying it back after the parse changes nothing when
  // the option is absent.
  std::string geo_folder = cfg.geo_folder.string();
  serve->add_option("--geo-folder", geo_folder,
                    "folder of the GeoIP country databases answering /json/ (default "
                    "/usr/share/GeoIP)");
  serve
      ->add_option("--geo-private", cfg.geo_private,
                   "continent answered at /json/ to private and loopback callers, e.g. Europe "
                   "(default: none, they get \"fail\")")
      ->check([](const std::string& v) {
        // A CLI11 check returns an empty string to accept the value and an error text to refuse
        // it. The double quote is refused in addition to what is_clean_text rejects.
        return is_clean_text(v) && v.size() <= 40 && v.find('"') == std::string::npos
                   ? std::string()
                   : std::string("a continent's name, at most 40 plain characters");
      });
  serve->add_option("--seed", cfg.seed, "fixed seed for the random choices (default: random)");
  std::string admin_listen;
  serve->add_option("--admin-listen", admin_listen,
                    "HOST:PORT serving the publisher's pages (/admin/) there only (default: on "
                    "--listen)");
  double session_hours = 12;
  serve
      ->add_option("--admin-session-hours", session_hours,
                   "how long a login to the pages lasts (default 12)")
      ->check(CLI::Range(0.0002, 24.0 * 365));
  // The daily board and its verifier.
  std::string verifier;
  // Derived from the default in the configuration, so that default is kept in one place: 20000 ms
  // would show as 20 seconds and be multiplied back after the parse.
  double verify_timeout = cfg.daily.verifier.wall_ms / 1000.0;
  serve->add_option("--verifier", verifier,
                    "the game's binary that verifies daily runs and duels (`VERIFIER verify FILE`, "
                    "`VERIFIER verify-duel FILE`; default: "
                    "topbins beside this binary, else on PATH)");
  serve
      ->add_option("--verify-concurrency", cfg.daily.verifier.concurrency,
                   "verifications at once (default: one per core)")
      ->check(CLI::Range(1, 1024));
  serve
      ->add_option("--verify-queue", cfg.daily.verifier.queue,
                   "verifications waiting at most; past it 503 (default 32)")
      ->check(CLI::Range(0, 100000));
  serve
      ->add_option("--verify-cpu", cfg.daily.verifier.cpu_seconds,
                   "CPU seconds of one verification (default 10)")
      ->check(CLI::Range(1, 3600));
  serve
      ->add_option("--verify-memory-mb", cfg.daily.verifier.memory_mb,
                   "address space of one verification in MB (default 512)")
      ->check(CLI::Range(16, 65536));
  serve
      ->add_option("--verify-timeout", verify_timeout,
                   "seconds after which a verification is killed (default 20)")
      ->check(CLI::Range(0.05, 3600.0));
  serve
      ->add_option("--daily-player-rate", cfg.daily.player_runs_per_minute,
                   "daily runs one player may send a minute; past it 429 (default 10)")
      ->check(CLI::Range(1, 100000));
  serve
      ->add_option("--daily-address-rate", cfg.daily.address_runs_per_minute,
                   "daily runs one address may send a minute; past it 429 (default 60)")
      ->check(CLI::Range(1, 1000000));
  serve
      ->add_option("--today", cfg.daily.today,
                   "fixed UTC date YYYY-MM-DD taken as today by the daily board (tests; default: "
                   "the clock)")
      ->check([](const std::string& v) {
        // Looks at the length and the two dashes only, so that the value has the shape of a date;
        // the digits are not examined here.
        return v.size() == 10 && v[4] == '-' && v[7] == '-' ? std::string()
                                                            : std::string("want YYYY-MM-DD");
      });
  serve
      ->add_option("--duel-now", cfg.duel.now,
                   "fixed UTC time YYYY-MM-DDTHH:MM:SSZ taken as now by the duels (tests; default: "
                   "the clock)")
      ->check([](const std::string& v) {
        // The same kind of shape test: 20 characters with the separators at their places, 'T' at
        // index 10 and 'Z' at index 19.
        return v.size() == 20 && v[4] == '-' && v[7] == '-' && v[10] == 'T' && v[19] == 'Z'
                   ? std::string()
                   : std::string("want YYYY-MM-DDTHH:MM:SSZ");
      });
  serve
      ->add_option("--duel-short-rate", cfg.duel.short_lookups_per_minute,
                   "short duel codes one address may look up a minute; past it 429 (default 10)")
      ->check(CLI::Range(1, 100000));
  std::string config_file;  // read by with_config before the parse; here for --help
  serve->add_option(
      "--config", config_file,
      "read the options from FILE, one `key = value` a line (names without the dashes)");

  // app
  auto* app_cmd = cli.add_subcommand("app", "manage the catalog of the publisher's applications");
  app_cmd->require_subcommand(1);
  // `add` fills this entry directly, while `set` and `remove` use its identifier alone. The new
  // values for `set` go to separate variables, as they may only replace fields of the stored
  // application that were named on the command line.
  App entry;
  std::string platforms, ads, promote;
  std::string title, subtitle;
  double weight = 1.0;

  auto* add = app_cmd->add_subcommand("add", "add an application");
  add_db(add);
  add->add_option("IDENTIFIER", entry.identifier, "bundle identifier")->required();
  add->add_option("--title", entry.title, "title")->required();
  add->add_option("--subtitle", entry.subtitle, "subtitle");
  add->add_option("--platform", platforms, "Android, iOS or Android,iOS")->required();
  add->add_option("--ads", ads, "ads on: yes or no")->required();
  add->add_option("--promote", promote, "may be promoted: yes or no")->required();
  add->add_option("--weight", entry.weight, "relative chance among the candidates (default 1)");

  auto* set = app_cmd->add_subcommand("set", "change an application");
  add_db(set);
  set->add_option("IDENTIFIER", entry.identifier, "bundle identifier")->required();
  // The option pointers are kept because the variables alone cannot tell a value that was given
  // from a default: `--weight 1` and no --weight both leave 1.0.
  auto* set_title = set->add_option("--title", title, "title");
  auto* set_subtitle = set->add_option("--subtitle", subtitle, "subtitle");
  auto* set_platform = set->add_option("--platform", platforms, "Android, iOS or Android,iOS");
  auto* set_ads = set->add_option("--ads", ads, "yes or no");
  auto* set_promote = set->add_option("--promote", promote, "yes or no");
  auto* set_weight = set->add_option("--weight", weight, "relative chance");

  auto* remove = app_cmd->add_subcommand("remove", "remove an application");
  add_db(remove);
  remove->add_option("IDENTIFIER", entry.identifier, "bundle identifier")->required();

  bool json = false;
  auto* list = app_cmd->add_subcommand("list", "list the catalog");
  add_db(list);
  list->add_flag("--json", json, "as catalog JSON");

  // import
  std::string catalog_file;
  auto* import = cli.add_subcommand("import", "add or replace the applications of a catalog.json");
  add_db(import);
  import->add_option("FILE", catalog_file, "catalog JSON")->required()->check(CLI::ExistingFile);

  // stats
  std::string stats_day, stats_app;
  auto* stats = cli.add_subcommand("stats", "requests and clicks per application and day");
  add_db(stats);
  stats->add_option("--day", stats_day, "only this day (YYYY-MM-DD, UTC)");
  stats->add_option("--app", stats_app, "only this application");
  stats->add_flag("--json", json, "as JSON");

  // requests
  int limit = 20;
  auto* requests =
      cli.add_subcommand("requests", "the latest promotion requests with the callers' locations");
  add_db(requests);
  requests->add_option("--limit", limit, "how many (default 20)")->check(CLI::Range(1, 100000));

  // admin
  auto* admin_cmd = cli.add_subcommand("admin", "accounts of the publisher's pages (/admin/)");
  admin_cmd->require_subcommand(1);
  std::string admin_name;
  auto* admin_add = admin_cmd->add_subcommand(
      "add", "add an account; the password is asked twice (or read as two lines of stdin)");
  add_db(admin_add);
  admin_add->add_option("NAME", admin_name, "account name")->required();

  std::vector<std::string> args;
  // Must run after the options of `serve` are declared, as its check for known keys looks them up,
  // and before the parse, so that required options and ranges are judged with the file's values
  // included.
  try {
    args = with_config(argc, argv, *serve);
  } catch (const InvalidInput& e) {
    std::fprintf(stderr, "topbins-publisher: %s\n", one_line(e.what()).c_str());
    return 2;
  }
  // The parser wants an argv-style array. These pointers lead into the strings of `args`, which
  // must not be changed or destroyed before the parse ends.
  std::vector<char*> arg_ptrs;
  for (auto& a : args) arg_ptrs.push_back(a.data());
  try {
    // CLI11 reports --help and --version through this exception as well; exit() prints the fitting
    // text and returns 0 for those, an error code otherwise.
    cli.parse(static_cast<int>(arg_ptrs.size()), arg_ptrs.data());
  } catch (const CLI::ParseError& e) { return cli.exit(e); }

  try {
    if (serve->parsed()) {
      cfg.content = content;
      cfg.web = web;
      cfg.geo_folder = geo_folder;
      // Seconds to whole milliseconds: the smallest value allowed, 0.05, becomes 50.
      cfg.read_timeout_ms = static_cast<int>(read_timeout * 1000);
      // Rounds to whole seconds and never below one: 12 hours give 43200, and the minimum of
      // 0.0002 hours, 0.72 seconds, gives 1.
      cfg.admin_session =
          std::chrono::seconds(std::max<long long>(1, std::llround(session_hours * 3600)));
      cfg.daily.verifier.wall_ms = static_cast<int>(verify_timeout * 1000);
      cfg.daily.verifier.program = find_verifier(verifier);
      return cmd_serve(db, cfg, listen, access_log, admin_listen);
    }
    // Handled before the catalog storage is opened, because this command works with the account
    // store, which it opens itself.
    if (admin_add->parsed()) return cmd_admin_add(db, admin_name);
    auto storage = open_storage(db);
    if (add->parsed()) {
      parse_platform_list(platforms, entry.android, entry.ios);
      entry.ads = parse_yes_no(ads);
      entry.promote = parse_yes_no(promote);
      // Runs on the complete entry, after the platform list and the yes/no words are turned into
      // flags, and before anything is written.
      validate(entry);
      storage->add_app(entry);
      std::printf("added %s\n", entry.identifier.c_str());
    } else if (set->parsed()) {
      auto found = storage->find_app(entry.identifier);
      if (!found) throw InvalidInput("no application \"" + quote(entry.identifier) + "\"");
      // Changes are made to a copy of the stored application, so fields without an option keep
      // their values and validate() judges the combined result.
      App a = *found;
      if (*set_title) a.title = title;
      if (*set_subtitle) a.subtitle = subtitle;
      if (*set_platform) parse_platform_list(platforms, a.android, a.ios);
      if (*set_ads) a.ads = parse_yes_no(ads);
      if (*set_promote) a.promote = parse_yes_no(promote);
      if (*set_weight) a.weight = weight;
      validate(a);
      // The lookup above and this write are separate steps, so the result is checked again in case
      // the application is no longer there.
      if (!storage->update_app(a))
        throw InvalidInput("no application \"" + quote(entry.identifier) + "\"");
      std::printf("changed %s\n", a.identifier.c_str());
    } else if (remove->parsed()) {
      if (!storage->remove_app(entry.identifier))
        throw InvalidInput("no application \"" + quote(entry.identifier) + "\"");
      std::printf("removed %s\n", entry.identifier.c_str());
    } else if (list->parsed()) {
      print_apps(storage->list_apps(), json);
    } else if (import->parsed()) {
      std::ifstream in(catalog_file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      // The whole file is parsed before the storage is called, so a file the parser rejects with
      // an exception changes nothing in the catalog.
      auto apps = parse_catalog_json(text.str());
      storage->import_apps(apps);
      std::printf("imported %zu applications\n", apps.size());
    } else if (stats->parsed()) {
      return cmd_stats(*storage, stats_day, stats_app, json);
    } else if (requests->parsed()) {
      std::printf("%-24s %-28s %-28s %-15s %-8s %-16s %-16s %-16s %-10s %s\n", "at", "from",
                  "promoted", "client", "platform", "city", "country", "region", "lon", "lat");
      for (const auto& e : storage->recent_events(kEventPromotion, limit)) {
        // A request that led to no promotion has an empty `promoted` field and is shown as "No".
        std::printf("%-24s %-28s %-28s %-15s %-8s %-16s %-16s %-16s %-10s %s\n", e.at.c_str(),
                    e.identifier.c_str(), e.promoted.empty() ? "No" : e.promoted.c_str(),
                    e.client.c_str(), e.platform.c_str(), e.city.c_str(), e.country.c_str(),
                    e.region.c_str(), e.lon.c_str(), e.lat.c_str());
      }
    }
    return 0;
  } catch (const InvalidInput& e) {
    // one_line is applied because the message may quote what the user or a file supplied, and an
    // error should stay a single line in a log.
    std::fprintf(stderr, "topbins-publisher: %s\n", one_line(e.what()).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "topbins-publisher: %s\n", one_line(e.what()).c_str());
    return 1;
  }
}

}  // namespace topbins::publisher
