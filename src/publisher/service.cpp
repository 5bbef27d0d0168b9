// The service's HTTP layer is Boost.Beast on Boost.Asio: a few event-loop threads hold every
// connection (an open connection is a socket, a timer and a small buffer, not a thread), and the
// requests that touch the storage or the disk run on a small pool of worker threads so that a
// slow database never holds the loop. Every stage of a connection has a deadline: the first
// byte of a request, the whole request from that byte, the answer's write, the idle time
// between requests.
#include "publisher/service.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <utility>  // before Asio: its coroutine header needs std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <future>
#include <array>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "publisher/form.hpp"
#include "publisher/log_text.hpp"
#include "publisher/request.hpp"

namespace topbins::publisher {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kUnknownApp = "(unknown)";
constexpr int kListenBacklog = 1024;
constexpr std::size_t kMaxClientsRemembered = 100000;
constexpr auto kClientMemory = std::chrono::hours(1);
// After a closing answer the client's unread bytes are read and dropped for this long (at most
// kMaxDrain of them), so that closing does not reset the connection before it has the answer.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kMaxDrain = 64 * 1024;
// On stop, idle keep-alive connections are closed at the latest this long after the signal; a
// request that comes before is still answered.
constexpr auto kStopGrace = std::chrono::seconds(1);
constexpr std::size_t kBufferSlack = 4096;

std::string format_day(std::chrono::sys_days d) {
  std::chrono::year_month_day ymd{d};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string format_time(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buf;
}

// The client's text in a log line: one line, printable.
std::string printable(std::string_view text, std::size_t max) {
  std::string out;
  for (char c : text.substr(0, max)) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// The catalog as the request threads see it: replaced whole when the catalog or the content
// folder changes, never modified in place.
struct Snapshot {
  std::int64_t version = -1;
  std::vector<App> apps;  // by identifier
  std::unordered_map<std::string, std::size_t> index;
  std::vector<bool> has_icon, has_banner;

  const App* find(const std::string& id) const {
    auto it = index.find(id);
    return it == index.end() ? nullptr : &apps[it->second];
  }
};

// One request as the handlers see it.
struct Call {
  http::verb method = http::verb::unknown;
  std::string path;  // %-decoded, no query
  std::string body;
  std::string client;
  Target target;
};

// One answer: a text, or a file of the web folder sent from the disk.
struct Reply {
  int status = 200;
  std::string content_type = kText;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  fs::path file;  // when set, the body is this file
};

Reply text(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

bool is_form(Route r) { return r == Route::CpForm || r == Route::HouseForm; }

// Inside `root` (both canonical), symbolic links resolved.
bool inside(const fs::path& p, const fs::path& root) {
  auto rel = p.lexically_relative(root);
  return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
}

bool read_whole(const fs::path& p, std::uint64_t size, std::string& data) {
  std::ifstream in(p, std::ios::binary);
  data.assign(static_cast<std::size_t>(size), '\0');
  return static_cast<bool>(in.read(data.data(), static_cast<std::streamsize>(size)));
}

// Whether the storage takes writes, for /healthz: failing once the last kFailedWrites writes all
// failed, the latest of them within kFailureMemory; the first write that succeeds ends it. A
// full disk answers every click 503, and a load balancer should send them elsewhere; with no
// write for a while the service is tried again.
class WriteHealth {
 public:
  static constexpr int kFailedWrites = 3;
  static constexpr auto kFailureMemory = std::chrono::seconds(5);

  // True when this success ends a failing spell.
  bool succeeded() { return failures_.exchange(0) >= kFailedWrites; }
  // True when this failure starts a failing spell.
  bool failed() {
    last_failure_ = Clock::now().time_since_epoch().count();
    return failures_.fetch_add(1) + 1 == kFailedWrites;
  }
  bool failing() const {
    return failures_ >= kFailedWrites &&
           Clock::now() - Clock::time_point(Clock::duration(last_failure_.load())) < kFailureMemory;
  }

 private:
  std::atomic<int> failures_{0};  // in a row
  std::atomic<Clock::rep> last_failure_{0};
};

}  // namespace

struct Service::Impl {
  class Session;

  Storage& storage;
  ServiceConfig cfg;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};
  bool stopped = false;
  int bound_port = 0;
  fs::path content_root;  // canonical
  fs::path web_root;      // canonical; empty without --web

  std::mutex refresh_mutex;
  std::mutex snapshot_mutex;
  std::shared_ptr<const Snapshot> snapshot = std::make_shared<Snapshot>();
  std::atomic<bool> storage_ok{false};  // the catalog could be read
  WriteHealth writes;

  std::mutex counts_mutex;
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> ads_status_counts;  // (day, app)
  // The application each caller address last asked the ads status for: the house-ad request
  // does not say who asks, and no application should be shown its own house ad.
  std::unordered_map<std::string, std::pair<std::string, Clock::time_point>> app_by_client;

  std::mutex rng_mutex;
  std::mt19937_64 rng;

  std::mutex log_mutex;

  std::mutex wake_mutex;
  std::condition_variable wake;
  bool quit_background = false;
  std::thread background;

  // Open connections: all of them, by client address, and the live sessions for the stop.
  std::mutex conn_mutex;
  std::condition_variable conn_closed;
  std::size_t open_connections = 0;  // counted sessions
  std::size_t rejecting = 0;         // connections being answered 503
  std::unordered_map<std::string, std::size_t> per_address;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

  // Declared last: the handlers they hold use everything above.
  asio::thread_pool workers;
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> io_guard;
  tcp::acceptor acceptor{asio::make_strand(io)};
  asio::steady_timer accept_pause{acceptor.get_executor()};
  std::vector<std::thread> io_threads;

  Impl(Storage& s, ServiceConfig c)
      : storage(s), cfg(std::move(c)), workers(static_cast<std::size_t>(std::max(1, cfg.threads))) {
    rng.seed(cfg.seed ? cfg.seed : std::random_device{}());
  }

  // The fronts whose X-Real-IP names the caller, as the accept loop writes peer addresses.
  std::unordered_set<std::string> trusted;

  bool is_trusted(const std::string& address) const { return trusted.count(address) != 0; }

  // The caller of a request: the peer itself, or for a trusted front the address it names in
  // X-Real-IP (only a well-formed address; anything else leaves the front's own).
  std::string caller(const std::string& peer, std::string_view real_ip) const {
    if (real_ip.empty() || !is_trusted(peer)) return peer;
    error_code ec;
    auto named = asio::ip::make_address(std::string(real_ip), ec);
    return ec ? peer : named.to_string();
  }

  // ---- logging

  void error(const std::string& line) {
    if (!cfg.error_log) return;
    std::lock_guard lock(log_mutex);
    std::fprintf(cfg.error_log, "%s topbins-publisher: %s\n",
                 format_time(std::chrono::system_clock::now()).c_str(), one_line(line).c_str());
    std::fflush(cfg.error_log);
  }

  void access(const std::string& client, std::string_view method, std::string_view path, int status,
              std::size_t size, long long us) {
    if (!cfg.access_log) return;
    std::string line = format_time(std::chrono::system_clock::now()) + " " + client + " \"" +
                       printable(method, 16) + " " + printable(path, 200) + "\" " + std::to_string(status) + " " +
                       std::to_string(size) + " " + (us < 0 ? "-" : std::to_string(us) + "us") + "\n";
    std::lock_guard lock(log_mutex);
    std::fputs(line.c_str(), cfg.access_log);
  }

  // Runs one write of the storage; a failure is logged as `what` "not stored" and counts
  // against /healthz.
  template <class Write>
  bool store(const char* what, Write write) {
    try {
      write();
    } catch (const std::exception& e) {
      error(std::string(what) + " not stored: " + e.what());
      if (writes.failed()) error("storage writes failing: /healthz answers 503 until one succeeds");
      return false;
    }
    if (writes.succeeded()) error("storage writes work again");
    return true;
  }

  // ---- catalog snapshot

  std::shared_ptr<const Snapshot> current() {
    std::lock_guard lock(snapshot_mutex);
    return snapshot;
  }

  // The picture file of `id` when it is a real PNG inside the content folder, within the size
  // limit; empty otherwise.
  fs::path picture_file(const char* folder, const std::string& id, std::uint64_t& size) const {
    std::error_code ec;
    fs::path p = fs::canonical(content_root / folder / (id + ".png"), ec);
    if (ec || !inside(p, content_root)) return {};
    auto st = fs::status(p, ec);
    if (ec || !fs::is_regular_file(st)) return {};
    size = fs::file_size(p, ec);
    if (ec || size < kPngHeadBytes || size > cfg.max_picture) return {};
    return p;
  }

  bool picture_ok(const char* folder, const std::string& id) const {
    std::uint64_t size = 0;
    fs::path p = picture_file(folder, id, size);
    if (p.empty()) return false;
    std::ifstream in(p, std::ios::binary);
    char head[kPngHeadBytes];
    return in.read(head, sizeof head) && is_png(std::string_view(head, sizeof head));
  }

  void refresh() {
    // One refresh at a time: a slower one must not put an older catalog back.
    std::lock_guard refreshing(refresh_mutex);
    try {
      auto old = current();
      std::int64_t version = storage.catalog_version();
      auto next = std::make_shared<Snapshot>();
      next->version = version;
      if (version == old->version) {
        next->apps = old->apps;
      } else {
        for (auto& app : storage.list_apps()) {
          try {
            validate(app);  // rows edited by hand past the command line
            next->apps.push_back(std::move(app));
          } catch (const InvalidInput& e) {
            error(std::string("catalog entry left out: ") + e.what());
          }
        }
      }
      for (std::size_t i = 0; i < next->apps.size(); ++i) {
        next->index.emplace(next->apps[i].identifier, i);
        next->has_icon.push_back(picture_ok("icons", next->apps[i].identifier));
        next->has_banner.push_back(picture_ok("app_banners", next->apps[i].identifier));
      }
      if (version != old->version || next->has_icon != old->has_icon || next->has_banner != old->has_banner) {
        std::lock_guard lock(snapshot_mutex);
        snapshot = std::move(next);
      }
      if (!storage_ok.exchange(true) && old->version >= 0) error("storage readable again");
    } catch (const std::exception& e) {
      if (storage_ok.exchange(false)) error(std::string("catalog refresh failed: ") + e.what());
    }
  }

  void flush() {
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> counts;
    {
      std::lock_guard lock(counts_mutex);
      counts.swap(ads_status_counts);
    }
    if (counts.empty()) return;
    std::vector<CountDelta> deltas;
    for (const auto& [key, n] : counts) {
      deltas.push_back({format_day(std::chrono::sys_days{std::chrono::days{key.first}}), key.second,
                        kCounterAdsStatus, n});
    }
    try {
      storage.add_counts(deltas);
    } catch (const std::exception& e) {
      error(std::string("counter write failed, kept for the next try: ") + e.what());
      if (writes.failed()) error("storage writes failing: /healthz answers 503 until one succeeds");
      std::lock_guard lock(counts_mutex);
      for (const auto& [key, n] : counts) ads_status_counts[key] += n;
      return;
    }
    if (writes.succeeded()) error("storage writes work again");
  }

  void background_loop() {
    std::unique_lock lock(wake_mutex);
    while (!quit_background) {
      wake.wait_for(lock, std::chrono::milliseconds(cfg.refresh_ms), [&] { return quit_background; });
      if (quit_background) break;
      lock.unlock();
      refresh();
      flush();
      if (cfg.access_log) {
        std::lock_guard log_lock(log_mutex);
        std::fflush(cfg.access_log);
      }
      lock.lock();
    }
  }

  // ---- choices

  // Weighted random choice among the applications that pass `fits`; nullptr when none.
  template <class Fits>
  const App* choose(const Snapshot& snap, Fits fits) {
    double total = 0;
    for (std::size_t i = 0; i < snap.apps.size(); ++i) {
      if (fits(i)) total += snap.apps[i].weight;
    }
    if (total <= 0) return nullptr;
    double r;
    {
      std::lock_guard lock(rng_mutex);
      r = std::uniform_real_distribution<double>(0, total)(rng);
    }
    const App* last = nullptr;
    for (std::size_t i = 0; i < snap.apps.size(); ++i) {
      if (!fits(i)) continue;
      last = &snap.apps[i];
      if (r < snap.apps[i].weight) return last;
      r -= snap.apps[i].weight;
    }
    return last;  // rounding at the very end
  }

  // ---- answers

  Event event_now(const char* kind, const Call& call) {
    Event e;
    auto now = std::chrono::system_clock::now();
    e.at = format_time(now);
    e.day = format_day(std::chrono::floor<std::chrono::days>(now));
    e.kind = kind;
    e.client = call.client;
    return e;
  }

  static std::string field(const Form& form, const char* name) {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  }

  Reply ads_status(const Call& call, const Snapshot& snap, const std::string& identifier) {
    const App* self = snap.find(identifier);
    auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch().count();
    {
      std::lock_guard lock(counts_mutex);
      ++ads_status_counts[{day, self ? identifier : std::string(kUnknownApp)}];
      if (self) {
        if (app_by_client.size() >= kMaxClientsRemembered) app_by_client.clear();
        auto& slot = app_by_client[call.client];
        if (slot.first != identifier) slot.first = identifier;
        slot.second = Clock::now();
      }
    }
    return text(200, self && self->ads ? "Yes" : "No");
  }

  Reply cp_manager(const Call& call, const Form& form) {
    const std::string request = field(form, "request");
    const std::string identifier = field(form, "identifier");
    if ((request == "AdsStatus" || request == "NewRequest" || request == "ClickUpdate") &&
        !is_valid_identifier(identifier)) {
      return text(400, "No");
    }
    auto snap = current();
    const App* self = snap->find(identifier);

    if (request == "AdsStatus") return ads_status(call, *snap, identifier);

    if (request == "NewRequest") {
      auto platform = parse_platform(field(form, "platform"));
      if (!platform) return text(400, "No");
      if (!self) return text(200, "No");  // only the publisher's own applications
      const App* chosen = choose(*snap, [&](std::size_t i) {
        const App& a = snap->apps[i];
        return &a != self && a.promote && a.runs_on(*platform) && snap->has_icon[i];
      });
      Event e = event_now(kEventPromotion, call);
      e.identifier = identifier;
      e.promoted = chosen ? chosen->identifier : "";
      e.city = field(form, "city");
      e.country = field(form, "country");
      e.region = field(form, "region");
      e.platform = platform_name(*platform);
      e.lon = field(form, "Lon");
      e.lat = field(form, "Lat");
      store("promotion request", [&] { storage.record_event(e); });
      return text(200, chosen ? chosen->identifier : "No");
    }

    if (request == "ClickUpdate") {
      if (!self) return text(200, "OK");  // nothing to count against
      Event e = event_now(kEventPromotionClick, call);
      e.identifier = identifier;
      // The click names the application it happened in; the one clicked is the one last
      // promoted to this caller there.
      const bool stored = store("click", [&] {
        e.promoted = storage.last_shown(kEventPromotion, identifier, call.client);
        storage.record_event(e);
      });
      if (!stored) return text(503, "No");
      return text(200, "OK");
    }

    return text(400, "No");
  }

  Reply house_ads(const Call& call, const Form& form) {
    const std::string request = field(form, "request");
    // Optional: a caller that names itself is never shown its own house ad.
    const std::string identifier = field(form, "identifier");
    if (!identifier.empty() && !is_valid_identifier(identifier)) return text(400, "No");
    std::string exclude = identifier;
    if (exclude.empty()) {
      std::lock_guard lock(counts_mutex);
      auto it = app_by_client.find(call.client);
      if (it != app_by_client.end() && Clock::now() - it->second.second < kClientMemory) exclude = it->second.first;
    }

    if (request == "NewRequest") {
      // Optional: a caller that names its platform is only shown applications that run there.
      std::optional<Platform> platform;
      if (form.count("platform")) {
        platform = parse_platform(field(form, "platform"));
        if (!platform) return text(400, "No");
      }
      auto snap = current();
      const App* chosen = choose(*snap, [&](std::size_t i) {
        const App& a = snap->apps[i];
        return a.identifier != exclude && a.promote && (!platform || a.runs_on(*platform)) &&
               snap->has_icon[i] && snap->has_banner[i];
      });
      // No house ad to show: an error status, so the caller keeps its panel as it is rather
      // than splitting an answer that has no three pieces.
      if (!chosen) return text(404, "No");
      Event e = event_now(kEventHouseAd, call);
      e.identifier = identifier;
      e.promoted = chosen->identifier;
      store("house ad", [&] { storage.record_event(e); });
      return text(200, chosen->title + "$" + chosen->identifier + "$" + chosen->subtitle);
    }

    if (request == "OnClick") {
      Event e = event_now(kEventHouseAdClick, call);
      e.identifier = identifier;
      // The click report carries no identifier: it belongs to the house ad last served to
      // this caller.
      const bool stored = store("house-ad click", [&] {
        e.promoted = storage.last_shown(kEventHouseAd, identifier, call.client);
        storage.record_event(e);
      });
      if (!stored) return text(503, "No");
      return text(200, "OK");
    }

    return text(400, "No");
  }

  Reply picture(const char* folder, const std::string& id) {
    std::uint64_t size = 0;
    fs::path p = picture_file(folder, id, size);
    Reply r;
    if (p.empty() || !read_whole(p, size, r.body) || !is_png(r.body)) return text(404, "Not Found");
    r.content_type = "image/png";
    r.headers.emplace_back("Cache-Control", "max-age=300");
    return r;
  }

  Reply privacy_page() {
    std::error_code ec;
    fs::path p = fs::canonical(content_root / "privacy_policy.html", ec);
    if (ec || !inside(p, content_root) || !fs::is_regular_file(p, ec)) return text(404, "Not Found");
    auto size = fs::file_size(p, ec);
    Reply r;
    if (ec || size > cfg.max_picture || !read_whole(p, size, r.body)) return text(404, "Not Found");
    r.content_type = "text/html; charset=utf-8";
    r.headers.emplace_back("Cache-Control", "max-age=300");
    return r;
  }

  // A file of the web folder: only regular files inside it (symbolic links resolved first), a
  // folder's index.html for a folder.
  Reply web_file(const std::string& rel) {
    std::error_code ec;
    fs::path p = fs::canonical(web_root / rel, ec);
    if (ec || (p != web_root && !inside(p, web_root))) return text(404, "Not Found");
    if (fs::is_directory(p, ec)) {
      if (!rel.empty() && rel.back() != '/') {
        Reply r = text(301, "Moved Permanently");
        r.headers.emplace_back("Location", "/play/" + rel + "/");
        return r;
      }
      p = fs::canonical(p / "index.html", ec);
      if (ec || !inside(p, web_root)) return text(404, "Not Found");
    } else if (!rel.empty() && rel.back() == '/') {
      return text(404, "Not Found");
    }
    if (!fs::is_regular_file(p, ec)) return text(404, "Not Found");
    auto size = fs::file_size(p, ec);
    if (ec || size > cfg.max_web_file) return text(404, "Not Found");
    Reply r;
    r.file = p;
    r.content_type = mime_type(p.filename().string());
    r.headers.emplace_back("Cache-Control", "no-cache");
    // Same-origin isolation, so that the page may use threads (shared memory).
    r.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
    r.headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
    return r;
  }

  // Answers that need neither the storage nor the disk are made on the event loop; the rest
  // go to the workers.
  bool needs_worker(const Call& call) const {
    switch (call.target.route) {
      case Route::CpForm: {
        if (call.method != http::verb::post) return false;
        std::string why;
        auto form = parse_form(call.body, why);
        return form && field(*form, "request") != "AdsStatus";
      }
      case Route::HouseForm:
        return call.method == http::verb::post;
      case Route::Icon:
      case Route::Banner:
      case Route::Privacy:
      case Route::Web:
        return call.method == http::verb::get || call.method == http::verb::head;
      default:
        return false;
    }
  }

  Reply handle(const Call& call) {
    const Route route = call.target.route;
    if (is_form(route)) {
      if (call.method != http::verb::post) {
        Reply r = text(405, "No");
        r.headers.emplace_back("Allow", "POST");
        return r;
      }
      std::string why;
      auto form = parse_form(call.body, why);
      // The form endpoints' callers read anything but "Yes" as ads off and "No" as nothing to
      // promote, so their errors say "No" too.
      if (!form) return text(400, "No");
      return route == Route::CpForm ? cp_manager(call, *form) : house_ads(call, *form);
    }
    const bool get = call.method == http::verb::get || call.method == http::verb::head;
    if (!get) return text(404, "Not Found");
    switch (route) {
      case Route::Icon: return picture("icons", call.target.name);
      case Route::Banner: return picture("app_banners", call.target.name);
      case Route::Privacy: return privacy_page();
      case Route::Health:
        return storage_ok && !writes.failing() ? text(200, "ok") : text(503, "storage unavailable");
      case Route::WebRedirect: {
        Reply r = text(301, "Moved Permanently");
        r.headers.emplace_back("Location", "/play/");
        return r;
      }
      case Route::Web: return web_file(call.target.name);
      default: return text(404, "Not Found");
    }
  }

  Reply guarded(const Call& call) {
    try {
      return handle(call);
    } catch (const std::exception& e) {
      error(std::string("request failed: ") + e.what());
    } catch (...) {
      error("request failed");
    }
    return text(500, "No");
  }

  // ---- connections

  void accept();
  void on_accept(error_code ec, tcp::socket socket);

  // Counts a new connection of `address`; false when a cap is reached (`why` says which).
  bool admit(const std::string& address, const char*& why) {
    std::lock_guard lock(conn_mutex);
    if (open_connections >= cfg.max_connections) {
      why = "Too many connections";
      return false;
    }
    auto& n = per_address[address];
    if (n >= cfg.max_connections_per_address && !is_trusted(address)) {
      why = "Too many connections from this address";
      return false;
    }
    ++n;
    ++open_connections;
    return true;
  }

  void release(const std::string& address) {
    {
      std::lock_guard lock(conn_mutex);
      auto it = per_address.find(address);
      if (it != per_address.end() && --it->second == 0) per_address.erase(it);
      --open_connections;
    }
    conn_closed.notify_all();
  }
};

// One client connection. Its socket and timer run on one strand; the work it hands to the
// worker pool comes back to that strand for the answer.
class Service::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  // `counted`: admitted within the caps (else the session only answers 503 and closes).
  Session(Impl& s, tcp::socket socket, std::string address, bool counted)
      : s_(s),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        buffer_(kMaxHeaderBlock + s.cfg.max_body + kBufferSlack),
        address_(std::move(address)),
        counted_(counted) {}

  ~Session() {
    {
      std::lock_guard lock(s_.conn_mutex);
      s_.sessions.erase(this);
      if (!counted_) --s_.rejecting;
    }
    if (counted_) s_.release(address_);
    else s_.conn_closed.notify_all();
  }

  void start() {
    {
      std::lock_guard lock(s_.conn_mutex);
      s_.sessions.emplace(this, weak_from_this());
    }
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->wait_request(); });
  }

  void reject(const char* why) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), why] {
      self->method_ = "-";
      self->path_ = "-";
      self->keep_alive_ = false;
      Reply r = text(503, why);
      r.headers.emplace_back("Retry-After", "1");
      self->write(std::move(r));
    });
  }

  // The service stops: an idle connection is closed soon; one mid-request is answered first
  // (its answer says "Connection: close").
  void stop_notice() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      if (self->state_ != State::Idle) return;
      auto left = self->timer_.expiry() - Clock::now();
      self->arm(std::min<Clock::duration>(left, kStopGrace));
    });
  }

 private:
  enum class State { Idle, Reading, Working, Writing, Closing };

  void arm(Clock::duration d) {
    timer_.expires_after(d);
    timer_.async_wait([self = shared_from_this(), gen = ++timer_gen_](error_code ec) {
      if (ec || gen != self->timer_gen_) return;
      self->on_timeout();
    });
  }

  void disarm() {
    ++timer_gen_;
    timer_.cancel();
  }

  void on_timeout() {
    if (state_ == State::Working) return;  // the worker's answer comes back to a live socket
    close_now();
  }

  void close_now() {
    state_ = State::Closing;
    disarm();
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

  // Waits for the first byte of the next request without holding a buffer.
  void wait_request() {
    if (buffer_.size() > 0) return read_request();  // pipelined
    buffer_.shrink_to_fit();
    state_ = State::Idle;
    const auto wait = served_ == 0 ? std::chrono::milliseconds(s_.cfg.read_timeout_ms)
                                   : std::chrono::milliseconds(s_.cfg.keep_alive_timeout_s * 1000);
    arm(s_.stopping ? std::min<Clock::duration>(wait, kStopGrace) : Clock::duration(wait));
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
      if (ec || self->state_ != State::Idle) return self->close_now();
      self->read_request();
    });
  }

  // The whole request, headers and body, must arrive within the read timeout from here.
  void read_request() {
    state_ = State::Reading;
    started_ = Clock::now();
    parser_.emplace();
    configure_parser(*parser_, s_.cfg.max_body);
    arm(std::chrono::milliseconds(s_.cfg.read_timeout_ms));
    http::async_read_header(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
      self->on_header(ec);
    });
  }

  void on_header(error_code ec) {
    if (ec) return refuse(ec);
    auto& req = parser_->get();
    if (request_line_length(req) > kMaxRequestLine) return refuse_with(414, "URI Too Long");
    if (parser_->is_done()) return dispatch();
    if (beast::iequals(req[http::field::expect], "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return asio::async_write(socket_, asio::buffer(kContinue),
                               [self = shared_from_this()](error_code e, std::size_t) {
                                 if (e) return self->close_now();
                                 self->read_body();
                               });
    }
    read_body();
  }

  void read_body() {
    http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->refuse(ec);
      self->dispatch();
    });
  }

  // A request the parser refused: answered when it says what is wrong, else the connection
  // just closes (the client went away, or its time ran out).
  void refuse(error_code ec) {
    const int status = state_ == State::Closing ? 0 : parse_error_status(ec);
    if (status == 0) return close_now();
    const char* reason = status == 431   ? "Request Header Fields Too Large"
                         : status == 413 ? "Payload Too Large"
                                         : "Bad Request";
    refuse_with(status, reason);
  }

  void refuse_with(int status, const char* reason) {
    const auto& req = parser_->get();
    method_ = std::string(req.method_string());
    auto path = decode_path(sv(req.target()));
    path_ = path ? *path : std::string(sv(req.target()));
    keep_alive_ = false;
    const bool form = path && is_form(route(*path, false).route);
    write(text(status, form ? "No" : reason));
  }

  void dispatch() {
    state_ = State::Working;
    disarm();
    auto& req = parser_->get();
    ++served_;
    keep_alive_ = req.keep_alive() && !s_.stopping && served_ < s_.cfg.keep_alive_max;
    version_ = req.version();
    head_ = req.method() == http::verb::head;
    method_ = std::string(req.method_string());
    auto path = decode_path(sv(req.target()));
    if (!path) {
      path_ = std::string(sv(req.target()));
      parser_.reset();
      return write(text(400, "Bad Request"));
    }
    Call call;
    call.method = req.method();
    call.path = *path;
    call.body = std::move(req.body());
    client_ = s_.caller(address_, sv(req["X-Real-IP"]));
    call.client = client_;
    call.target = route(call.path, !s_.web_root.empty());
    path_ = call.path;
    parser_.reset();
    if (!s_.needs_worker(call)) return write(s_.guarded(call));
    asio::post(s_.workers, [self = shared_from_this(), call = std::move(call)] {
      Reply r = self->s_.guarded(call);
      asio::post(self->socket_.get_executor(),
                 [self, r = std::move(r)]() mutable { self->write(std::move(r)); });
    });
  }

  template <class Response>
  void fill(Response& res, const Reply& r) {
    res.result(static_cast<unsigned>(r.status));
    res.version(version_);
    res.set(http::field::content_type, r.content_type);
    for (const auto& [name, value] : r.headers) res.set(name, value);
    res.keep_alive(keep_alive_);
  }

  void write(Reply r) {
    if (state_ == State::Closing) return;
    state_ = State::Writing;
    arm(std::chrono::milliseconds(s_.cfg.write_timeout_ms));
    const int status = r.status;
    if (!r.file.empty()) {
      auto res = std::make_shared<http::response<http::file_body>>();
      error_code ec;
      res->body().open(r.file.c_str(), beast::file_mode::scan, ec);
      if (ec) return write(text(404, "Not Found"));
      fill(*res, r);
      res->prepare_payload();
      const std::size_t size = static_cast<std::size_t>(res->body().size());
      if (head_) {
        auto empty = std::make_shared<http::response<http::empty_body>>(res->base(), http::empty_body::value_type{});
        empty->content_length(size);
        return send(empty, status, size);
      }
      return send(res, status, size);
    }
    auto res = std::make_shared<http::response<http::string_body>>();
    fill(*res, r);
    const std::size_t size = r.body.size();
    res->body() = std::move(r.body);
    res->prepare_payload();
    if (head_) res->body().clear();  // HEAD: the length of what GET would send, no body
    send(res, status, size);
  }

  template <class Response>
  void send(std::shared_ptr<Response> res, int status, std::size_t size) {
    http::async_write(socket_, *res, [self = shared_from_this(), res, status, size](error_code ec, std::size_t) {
      self->on_written(ec, status, size);
    });
  }

  void on_written(error_code ec, int status, std::size_t size) {
    long long us = started_ == Clock::time_point{}
                       ? -1
                       : std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
    s_.access(client_.empty() ? address_ : client_, method_, path_, status, size, us);
    client_.clear();
    started_ = {};
    if (ec || state_ == State::Closing) return close_now();
    if (!keep_alive_) return linger_close();
    wait_request();
  }

  // Closes after the answer: no more sending, the client's unread bytes read and dropped for a
  // moment so that it gets the answer rather than a reset.
  void linger_close() {
    state_ = State::Closing;
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    arm(kLingerTime);
    drain();
  }

  void drain() {
    socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kMaxDrain) return self->close_now();
      self->drain();
    });
  }

  Impl& s_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  std::string address_;
  std::string client_;  // the caller of the current request (see Impl::caller)
  const bool counted_;
  State state_ = State::Idle;
  unsigned timer_gen_ = 0;
  std::size_t served_ = 0;
  std::size_t drained_ = 0;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool head_ = false;
  Clock::time_point started_{};
  std::string method_, path_;
  std::array<char, 512> scratch_{};
};

void Service::Impl::accept() {
  acceptor.async_accept(asio::make_strand(io), [this](error_code ec, tcp::socket socket) {
    on_accept(ec, std::move(socket));
  });
}

void Service::Impl::on_accept(error_code ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
  if (ec) {
    // Out of file descriptors or memory: wait a moment instead of spinning.
    error(std::string("accept failed: ") + ec.message());
    accept_pause.expires_after(std::chrono::milliseconds(50));
    accept_pause.async_wait([this](error_code e) {
      if (!e && acceptor.is_open()) accept();
    });
    return;
  }
  error_code aec;
  auto endpoint = socket.remote_endpoint(aec);
  std::string address = aec ? std::string("-") : endpoint.address().to_string();
  socket.set_option(tcp::no_delay(true), aec);
  const char* why = nullptr;
  if (admit(address, why)) {
    std::make_shared<Session>(*this, std::move(socket), std::move(address), true)->start();
  } else {
    bool room;
    {
      std::lock_guard lock(conn_mutex);
      room = rejecting < cfg.max_connections;
      if (room) ++rejecting;
    }
    if (room) std::make_shared<Session>(*this, std::move(socket), std::move(address), false)->reject(why);
    // else: dropped at once; the socket closes here
  }
  accept();
}

Service::Service(Storage& storage, ServiceConfig config)
    : impl_(std::make_unique<Impl>(storage, std::move(config))) {}

Service::~Service() { stop(); }

void Service::start() {
  Impl& s = *impl_;
  if (s.running) return;
  if (s.stopped) throw std::runtime_error("a stopped service does not start again; make a new one");
  // A client that hangs up mid-answer must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::error_code ec;
  s.content_root = fs::canonical(s.cfg.content, ec);
  if (ec || !fs::is_directory(s.content_root))
    throw std::runtime_error("content folder \"" + quote(s.cfg.content.string()) + "\" is not a readable folder");
  if (!s.cfg.web.empty()) {
    s.web_root = fs::canonical(s.cfg.web, ec);
    if (ec || !fs::is_directory(s.web_root))
      throw std::runtime_error("web folder \"" + quote(s.cfg.web.string()) + "\" is not a readable folder");
  }
  for (const auto& proxy : s.cfg.trusted_proxies) {
    error_code pec;
    auto a = asio::ip::make_address(proxy, pec);
    if (pec) throw std::runtime_error("trusted proxy \"" + quote(proxy) + "\" is not an IP address");
    s.trusted.insert(a.to_string());
  }
  s.refresh();
  if (!s.storage_ok) throw std::runtime_error("the storage cannot be read (see the log)");

  error_code bec;
  auto address = asio::ip::make_address(s.cfg.host, bec);
  if (bec) {
    // A host name: the first address it resolves to.
    asio::ip::tcp::resolver resolver(s.io);
    auto found = resolver.resolve(s.cfg.host, std::to_string(s.cfg.port), bec);
    if (bec || found.empty()) throw std::runtime_error("cannot listen on " + s.cfg.host + ": unknown host");
    address = found.begin()->endpoint().address();
  }
  tcp::endpoint endpoint(address, static_cast<unsigned short>(s.cfg.port));
  s.acceptor.open(endpoint.protocol(), bec);
  if (!bec) s.acceptor.set_option(asio::socket_base::reuse_address(true), bec);
  if (!bec) s.acceptor.bind(endpoint, bec);
  if (!bec) s.acceptor.listen(kListenBacklog, bec);
  if (bec)
    throw std::runtime_error("cannot listen on " + s.cfg.host + ":" + std::to_string(s.cfg.port) +
                             " (in use, or not an address of this machine?)");
  s.bound_port = s.acceptor.local_endpoint().port();

  s.io_guard.emplace(s.io.get_executor());
  s.running = true;
  s.accept();
  int io_threads = s.cfg.io_threads > 0 ? s.cfg.io_threads
                                        : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  for (int i = 0; i < io_threads; ++i) s.io_threads.emplace_back([&s] { s.io.run(); });
  s.background = std::thread([&s] { s.background_loop(); });
}

int Service::port() const { return impl_->bound_port; }

void Service::stop() {
  Impl& s = *impl_;
  if (!s.running.exchange(false)) return;
  s.stopped = true;
  s.stopping = true;
  // No new connection; every open one hears of the stop.
  std::promise<void> closed;
  asio::dispatch(s.acceptor.get_executor(), [&s, &closed] {
    error_code ec;
    s.acceptor.close(ec);
    s.accept_pause.cancel();
    closed.set_value();
  });
  closed.get_future().wait();
  std::vector<std::shared_ptr<Impl::Session>> live;
  {
    std::lock_guard lock(s.conn_mutex);
    for (auto& [ptr, weak] : s.sessions) {
      if (auto p = weak.lock()) live.push_back(std::move(p));
    }
  }
  for (auto& p : live) p->stop_notice();
  live.clear();
  // Every stage of a connection has its deadline, so this ends; the bound is for a storage
  // that hangs a worker.
  const auto bound = std::chrono::milliseconds(s.cfg.read_timeout_ms + s.cfg.write_timeout_ms) +
                     kLingerTime + kStopGrace + std::chrono::seconds(15);
  {
    std::unique_lock lock(s.conn_mutex);
    if (!s.conn_closed.wait_for(lock, bound, [&] { return s.open_connections == 0 && s.rejecting == 0; }))
      s.error("connections still open at the stop; closing them");
  }
  s.workers.join();
  s.io_guard.reset();
  s.io.stop();
  for (auto& t : s.io_threads) t.join();
  {
    std::lock_guard lock(s.wake_mutex);
    s.quit_background = true;
  }
  s.wake.notify_all();
  if (s.background.joinable()) s.background.join();
  s.flush();
  if (s.cfg.access_log) std::fflush(s.cfg.access_log);
}

void Service::refresh() { impl_->refresh(); }
void Service::flush() { impl_->flush(); }

}  // namespace topbins::publisher
