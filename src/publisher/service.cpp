// The service put together: its logs, the storage's health, the catalog cache, the handlers and
// the HTTP server, started and stopped in that order and its reverse.
#include "publisher/service.hpp"

#include <csignal>
#include <stdexcept>

#include "publisher/catalog_cache.hpp"
#include "publisher/geo_locator.hpp"
#include "publisher/daily.hpp"
#include "publisher/duel.hpp"
#include "publisher/handlers.hpp"
#include "publisher/http_server.hpp"
#include "publisher/log_text.hpp"
#include "publisher/service_log.hpp"
#include "publisher/storage_health.hpp"
#include "publisher/verifier.hpp"

namespace topbins::publisher {

namespace fs = std::filesystem;

struct Service::Impl {
  Impl(Storage& s, ServiceConfig c, AdminStore* a)
      : storage(s),
        admins(a),
        cfg(std::move(c)),
        admin_cfg(cfg),
        log(cfg.access_log, cfg.error_log),
        health(log),
        cache(storage, log, health) {}
  // Before the daily board and the duels go: no verdict reaches them after.
  ~Impl() {
    if (verifiers) verifiers->stop();
  }

  Storage& storage;
  AdminStore* admins;
  const ServiceConfig cfg;
  ServiceConfig admin_cfg;  // cfg on the pages' own address
  ServiceLog log;
  StorageHealth health;
  CatalogCache cache;
  // Made at the start, once the folders are known.
  std::unique_ptr<GeoLocator> geo;
  std::unique_ptr<Handlers> handlers;
  std::unique_ptr<AdminPages> admin;
  // The daily runs' and the duels' verifications: one pool, so that its limits hold for both.
  std::unique_ptr<VerifierPool> verifiers;
  std::unique_ptr<Daily> daily;
  std::unique_ptr<Duels> duels;
  std::unique_ptr<HttpServer> server;
  std::unique_ptr<HttpServer> admin_server;  // the pages on an address of their own
  bool running = false;
  bool stopped = false;
};

Service::Service(Storage& storage, ServiceConfig config, AdminStore* admin)
    : impl_(std::make_unique<Impl>(storage, std::move(config), admin)) {}

Service::~Service() { stop(); }

void Service::start() {
  Impl& s = *impl_;
  if (s.running) return;
  if (s.stopped) throw std::runtime_error("a stopped service does not start again; make a new one");
  // A client that hangs up mid-answer must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::error_code ec;
  HandlersConfig hc;
  fs::path content_root = fs::canonical(s.cfg.content, ec);
  if (ec || !fs::is_directory(content_root))
    throw std::runtime_error("content folder \"" + quote(s.cfg.content.string()) +
                             "\" is not a readable folder");
  hc.content = ContentFolder(content_root, s.cfg.max_picture);
  if (!s.cfg.web.empty()) {
    hc.web_root = fs::canonical(s.cfg.web, ec);
    if (ec || !fs::is_directory(hc.web_root))
      throw std::runtime_error("web folder \"" + quote(s.cfg.web.string()) +
                               "\" is not a readable folder");
  }
  hc.max_web_file = s.cfg.max_web_file;
  hc.seed = s.cfg.seed;
  s.geo = std::make_unique<GeoLocator>(s.cfg.geo_folder, s.cfg.geo_private);
  if (!s.geo->problem().empty())
    s.log.error("geolocation: " + s.geo->problem() + "; those addresses answer \"fail\"");
  hc.geo = s.geo.get();
  s.handlers = std::make_unique<Handlers>(s.storage, s.cache, s.health, s.log, std::move(hc));
  const bool own_address = !s.cfg.admin_host.empty();
  if (s.cfg.daily_store || s.cfg.duel_store)
    s.verifiers = std::make_unique<VerifierPool>(s.cfg.daily.verifier, s.log);
  if (s.cfg.daily_store)
    s.daily = std::make_unique<Daily>(*s.cfg.daily_store, s.log, s.cfg.daily, *s.verifiers);
  if (s.admins) {
    AdminConfig ac;
    ac.content = ContentFolder(content_root, s.cfg.max_picture);
    ac.chart_js = s.cfg.chart_js;
    ac.session_length = s.cfg.admin_session;
    ac.refresh_ms = s.cfg.refresh_ms;
    ac.board_cache_ms = s.cfg.daily.board_cache_ms;
    s.admin = std::make_unique<AdminPages>(s.storage, s.cache, *s.admins, s.log, std::move(ac),
                                           s.daily.get());
  }
  if (s.cfg.duel_store)
    s.duels = std::make_unique<Duels>(*s.cfg.duel_store, s.log, s.cfg.duel, *s.verifiers);
  s.server =
      std::make_unique<HttpServer>(*s.handlers, s.log, s.cfg, own_address ? nullptr : s.admin.get(),
                                   false, s.daily.get(), s.duels.get());
  s.server->trust_proxies();
  if (s.admin && own_address) {
    s.admin_cfg.host = s.cfg.admin_host;
    s.admin_cfg.port = s.cfg.admin_port;
    s.admin_server =
        std::make_unique<HttpServer>(*s.handlers, s.log, s.admin_cfg, s.admin.get(), true);
    s.admin_server->trust_proxies();
  }
  s.cache.set_content(ContentFolder(content_root, s.cfg.max_picture));
  s.cache.refresh();
  if (!s.health.readable()) throw std::runtime_error("the storage cannot be read (see the log)");
  if (s.verifiers) s.verifiers->start();
  s.server->start();
  if (s.admin_server) {
    try {
      s.admin_server->start();
    } catch (...) {
      s.server->stop();
      throw;
    }
  }
  s.running = true;
  s.cache.start(std::chrono::milliseconds(s.cfg.refresh_ms));
}

int Service::port() const { return impl_->server ? impl_->server->port() : 0; }
int Service::admin_port() const {
  return impl_->admin_server ? impl_->admin_server->port() : port();
}

void Service::stop() {
  Impl& s = *impl_;
  if (!s.running) return;
  s.running = false;
  s.stopped = true;
  // The runs and steps waiting for a verifier are answered first (503), so the server's stop
  // never waits for a verification.
  if (s.verifiers) s.verifiers->stop();
  s.server->stop();
  if (s.admin_server) s.admin_server->stop();
  s.cache.stop();
  s.cache.flush();
  s.log.flush();
}

void Service::refresh() { impl_->cache.refresh(); }
void Service::flush() { impl_->cache.flush(); }

}  // namespace topbins::publisher
