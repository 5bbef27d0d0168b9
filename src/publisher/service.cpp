#include "publisher/service.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "publisher/form.hpp"

namespace topbins::publisher {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kUnknownApp = "(unknown)";
constexpr int kListenBacklog = 1024;
constexpr std::size_t kMaxClientsRemembered = 100000;
constexpr auto kClientMemory = std::chrono::hours(1);

// httplib listens with a backlog of 5, which drops connections when many clients arrive at once;
// the listening socket is reachable from a subclass, and listen() again widens the queue.
class Server : public httplib::Server {
 public:
  void widen_backlog() {
    auto sock = svr_sock_.load();
    if (sock != INVALID_SOCKET) ::listen(sock, kListenBacklog);
  }
};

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

thread_local Clock::time_point t_request_start{};

}  // namespace

struct Service::Impl {
  Storage& storage;
  ServiceConfig cfg;
  Server server;
  std::thread listener;
  std::thread background;
  std::atomic<bool> running{false};
  std::atomic<bool> listener_done{false};
  bool stopped = false;
  int bound_port = 0;
  fs::path content_root;  // canonical

  std::mutex refresh_mutex;
  std::mutex snapshot_mutex;
  std::shared_ptr<const Snapshot> snapshot = std::make_shared<Snapshot>();
  std::atomic<bool> storage_ok{false};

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

  Impl(Storage& s, ServiceConfig c) : storage(s), cfg(std::move(c)) {
    rng.seed(cfg.seed ? cfg.seed : std::random_device{}());
  }

  // ---- logging

  void error(const std::string& text) {
    if (!cfg.error_log) return;
    std::lock_guard lock(log_mutex);
    std::fprintf(cfg.error_log, "%s topbins-publisher: %s\n",
                 format_time(std::chrono::system_clock::now()).c_str(), text.c_str());
    std::fflush(cfg.error_log);
  }

  void access(const httplib::Request& req, const httplib::Response& res) {
    if (!cfg.access_log) return;
    long long us = -1;
    if (t_request_start != Clock::time_point{}) {
      us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t_request_start).count();
      t_request_start = {};
    }
    // The path is the client's text: keep the line one line and printable.
    std::string path;
    for (char c : req.path.substr(0, 200)) {
      auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7f || c == '"' || c == '\\') {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", u);
        path += buf;
      } else {
        path += c;
      }
    }
    std::string line = format_time(std::chrono::system_clock::now()) + " " + req.remote_addr + " \"" +
                       req.method.substr(0, 16) + " " + path + "\" " + std::to_string(res.status) + " " +
                       std::to_string(res.body.size()) + " " + (us < 0 ? "-" : std::to_string(us) + "us") + "\n";
    std::lock_guard lock(log_mutex);
    std::fputs(line.c_str(), cfg.access_log);
  }

  // ---- catalog snapshot

  std::shared_ptr<const Snapshot> current() {
    std::lock_guard lock(snapshot_mutex);
    return snapshot;
  }

  bool picture_ok(const char* folder, const std::string& id) const {
    std::error_code ec;
    fs::path p = content_root / folder / (id + ".png");
    auto st = fs::status(p, ec);
    if (ec || !fs::is_regular_file(st)) return false;
    auto size = fs::file_size(p, ec);
    return !ec && size > 0 && size <= cfg.max_picture;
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
      std::lock_guard lock(counts_mutex);
      for (const auto& [key, n] : counts) ads_status_counts[key] += n;
    }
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

  static void answer(httplib::Response& res, int status, std::string body) {
    res.status = status;
    res.set_content(std::move(body), kText);
  }

  Event event_now(const char* kind, const httplib::Request& req) {
    Event e;
    auto now = std::chrono::system_clock::now();
    e.at = format_time(now);
    e.day = format_day(std::chrono::floor<std::chrono::days>(now));
    e.kind = kind;
    e.client = req.remote_addr;
    return e;
  }

  std::optional<Form> read_form(const httplib::Request& req, httplib::Response& res) {
    std::string why;
    auto form = parse_form(req.body, why);
    if (!form) answer(res, 400, "No");
    return form;
  }

  static std::string field(const Form& form, const char* name) {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  }

  void cp_manager(const httplib::Request& req, httplib::Response& res) {
    auto form = read_form(req, res);
    if (!form) return;
    const std::string request = field(*form, "request");
    const std::string identifier = field(*form, "identifier");
    if ((request == "AdsStatus" || request == "NewRequest" || request == "ClickUpdate") &&
        !is_valid_identifier(identifier)) {
      return answer(res, 400, "No");
    }
    auto snap = current();
    const App* self = snap->find(identifier);

    if (request == "AdsStatus") {
      auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch().count();
      {
        std::lock_guard lock(counts_mutex);
        ++ads_status_counts[{day, self ? identifier : std::string(kUnknownApp)}];
        if (self) {
          if (app_by_client.size() >= kMaxClientsRemembered) app_by_client.clear();
          auto& slot = app_by_client[req.remote_addr];
          if (slot.first != identifier) slot.first = identifier;
          slot.second = Clock::now();
        }
      }
      return answer(res, 200, self && self->ads ? "Yes" : "No");
    }

    if (request == "NewRequest") {
      auto platform = parse_platform(field(*form, "platform"));
      if (!platform) return answer(res, 400, "No");
      if (!self) return answer(res, 200, "No");  // only the publisher's own applications
      const App* chosen = choose(*snap, [&](std::size_t i) {
        const App& a = snap->apps[i];
        return &a != self && a.promote && a.runs_on(*platform) && snap->has_icon[i];
      });
      Event e = event_now(kEventPromotion, req);
      e.identifier = identifier;
      e.promoted = chosen ? chosen->identifier : "";
      e.city = field(*form, "city");
      e.country = field(*form, "country");
      e.region = field(*form, "region");
      e.platform = platform_name(*platform);
      e.lon = field(*form, "Lon");
      e.lat = field(*form, "Lat");
      try {
        storage.record_event(e);
      } catch (const std::exception& ex) {
        error(std::string("promotion request not stored: ") + ex.what());
      }
      return answer(res, 200, chosen ? chosen->identifier : "No");
    }

    if (request == "ClickUpdate") {
      if (!self) return answer(res, 200, "OK");  // nothing to count against
      Event e = event_now(kEventPromotionClick, req);
      e.identifier = identifier;
      try {
        // The click names the application it happened in; the one clicked is the one last
        // promoted to this caller there.
        e.promoted = storage.last_shown(kEventPromotion, identifier, req.remote_addr);
        storage.record_event(e);
      } catch (const std::exception& ex) {
        error(std::string("click not stored: ") + ex.what());
        return answer(res, 503, "No");
      }
      return answer(res, 200, "OK");
    }

    answer(res, 400, "No");
  }

  void house_ads(const httplib::Request& req, httplib::Response& res) {
    auto form = read_form(req, res);
    if (!form) return;
    const std::string request = field(*form, "request");
    // Optional: a caller that names itself is never shown its own house ad.
    const std::string identifier = field(*form, "identifier");
    if (!identifier.empty() && !is_valid_identifier(identifier)) return answer(res, 400, "No");
    std::string exclude = identifier;
    if (exclude.empty()) {
      std::lock_guard lock(counts_mutex);
      auto it = app_by_client.find(req.remote_addr);
      if (it != app_by_client.end() && Clock::now() - it->second.second < kClientMemory) exclude = it->second.first;
    }

    if (request == "NewRequest") {
      std::optional<Platform> platform;
      if (form->count("platform")) {
        platform = parse_platform(field(*form, "platform"));
        if (!platform) return answer(res, 400, "No");
      }
      auto snap = current();
      const App* chosen = choose(*snap, [&](std::size_t i) {
        const App& a = snap->apps[i];
        return a.identifier != exclude && a.promote && (!platform || a.runs_on(*platform)) &&
               snap->has_icon[i] && snap->has_banner[i];
      });
      // No house ad to show: an error status, so the caller keeps its panel as it is rather
      // than splitting an answer that has no three pieces.
      if (!chosen) return answer(res, 404, "No");
      Event e = event_now(kEventHouseAd, req);
      e.identifier = identifier;
      e.promoted = chosen->identifier;
      try {
        storage.record_event(e);
      } catch (const std::exception& ex) {
        error(std::string("house ad not stored: ") + ex.what());
      }
      return answer(res, 200, chosen->title + "$" + chosen->identifier + "$" + chosen->subtitle);
    }

    if (request == "OnClick") {
      Event e = event_now(kEventHouseAdClick, req);
      e.identifier = identifier;
      try {
        // The click report carries no identifier: it belongs to the house ad last served to
        // this caller.
        e.promoted = storage.last_shown(kEventHouseAd, identifier, req.remote_addr);
        storage.record_event(e);
      } catch (const std::exception& ex) {
        error(std::string("house-ad click not stored: ") + ex.what());
        return answer(res, 503, "No");
      }
      return answer(res, 200, "OK");
    }

    answer(res, 400, "No");
  }

  void picture(const char* folder, const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches.size() > 1 ? std::string(req.matches[1]) : "";
    if (!is_valid_identifier(id)) return answer(res, 404, "Not Found");
    std::error_code ec;
    fs::path p = fs::canonical(content_root / folder / (id + ".png"), ec);
    if (ec) return answer(res, 404, "Not Found");
    // Only files inside the content folder: a symbolic link that leads out is refused.
    auto rel = p.lexically_relative(content_root);
    if (rel.empty() || *rel.begin() == ".." || rel.is_absolute()) return answer(res, 404, "Not Found");
    auto st = fs::status(p, ec);
    if (ec || !fs::is_regular_file(st)) return answer(res, 404, "Not Found");
    auto size = fs::file_size(p, ec);
    if (ec || size > cfg.max_picture) return answer(res, 404, "Not Found");
    std::ifstream in(p, std::ios::binary);
    std::string data(static_cast<std::size_t>(size), '\0');
    if (!in.read(data.data(), static_cast<std::streamsize>(size))) return answer(res, 404, "Not Found");
    res.status = 200;
    res.set_header("Cache-Control", "max-age=300");
    res.set_content(std::move(data), "image/png");
  }

  void routes() {
    auto wrong_method = [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Allow", "POST");
      answer(res, 405, "No");
    };
    server.Post("/cp/cp_manager.php", [this](const httplib::Request& q, httplib::Response& r) { cp_manager(q, r); });
    server.Post("/lumo_ads/lumoads.php", [this](const httplib::Request& q, httplib::Response& r) { house_ads(q, r); });
    for (const char* path : {"/cp/cp_manager.php", "/lumo_ads/lumoads.php"}) {
      server.Get(path, wrong_method);
      server.Put(path, wrong_method);
      server.Delete(path, wrong_method);
    }
    server.Get(R"(/cp/icons/([^/]+)\.png)",
               [this](const httplib::Request& q, httplib::Response& r) { picture("icons", q, r); });
    server.Get(R"(/lumo_ads/app_banners/([^/]+)\.png)",
               [this](const httplib::Request& q, httplib::Response& r) { picture("app_banners", q, r); });
    server.Get("/healthz", [this](const httplib::Request&, httplib::Response& r) {
      if (storage_ok) answer(r, 200, "ok");
      else answer(r, 503, "storage unavailable");
    });

    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      t_request_start = Clock::now();
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      if (!res.body.empty()) return;
      // The form endpoints' callers read anything but "Yes" as ads off and "No" as nothing to
      // promote, so their errors say "No" too.
      if (req.path == "/cp/cp_manager.php" || req.path == "/lumo_ads/lumoads.php")
        res.set_content("No", kText);
      else
        res.set_content(res.status == 404 ? "Not Found" : res.status == 413 ? "Payload Too Large" : "Error", kText);
    });
    server.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
      try {
        if (ep) std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        error(std::string("request failed: ") + e.what());
      } catch (...) {
        error("request failed");
      }
      answer(res, 500, "No");
    });
    server.set_logger([this](const httplib::Request& q, const httplib::Response& r) { access(q, r); });

    const int threads = std::max(1, cfg.threads);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server.set_payload_max_length(cfg.max_body);
    server.set_read_timeout(cfg.read_timeout_ms / 1000, (cfg.read_timeout_ms % 1000) * 1000);
    server.set_write_timeout(cfg.write_timeout_ms / 1000, (cfg.write_timeout_ms % 1000) * 1000);
    server.set_keep_alive_timeout(cfg.keep_alive_timeout_s);
    server.set_keep_alive_max_count(std::max<std::size_t>(1, cfg.keep_alive_max));
    server.set_tcp_nodelay(true);
  }
};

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
    throw std::runtime_error("content folder \"" + s.cfg.content.string() + "\" is not a readable folder");
  s.refresh();
  if (!s.storage_ok) throw std::runtime_error("the storage cannot be read (see the log)");
  s.routes();
  if (s.cfg.port == 0) {
    s.bound_port = s.server.bind_to_any_port(s.cfg.host);
    if (s.bound_port <= 0) throw std::runtime_error("cannot listen on " + s.cfg.host + ":0");
  } else {
    if (!s.server.bind_to_port(s.cfg.host, s.cfg.port))
      throw std::runtime_error("cannot listen on " + s.cfg.host + ":" + std::to_string(s.cfg.port) +
                               " (in use, or not an address of this machine?)");
    s.bound_port = s.cfg.port;
  }
  s.server.widen_backlog();
  s.running = true;
  s.listener_done = false;
  s.listener = std::thread([&s] {
    s.server.listen_after_bind();
    s.listener_done = true;
  });
  // stop() only reaches a server whose accept loop runs.
  while (!s.server.is_running() && !s.listener_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  s.background = std::thread([&s] { s.background_loop(); });
}

int Service::port() const { return impl_->bound_port; }

void Service::stop() {
  Impl& s = *impl_;
  if (!s.running.exchange(false)) return;
  s.stopped = true;
  // Closing the listening socket ends the accept loop; the pool then finishes the connections
  // it holds (the request in progress on each is answered) before its threads end.
  s.server.stop();
  if (s.listener.joinable()) s.listener.join();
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
