// The service put together: its logs, the storage's health, the catalog cache, the handlers and
// the HTTP server, started and stopped in that order and its reverse.
#include "publisher/service.hpp"

#include <csignal>
#include <stdexcept>

#include "publisher/catalog_cache.hpp"
#include "publisher/daily.hpp"
#include "publisher/handlers.hpp"
#include "publisher/http_server.hpp"
#include "publisher/log_text.hpp"
#include "publisher/service_log.hpp"
#include "publisher/storage_health.hpp"

namespace topbins::publisher {

namespace fs = std::filesystem;

struct Service::Impl {
  Impl(Storage& s, ServiceConfig c)
      : storage(s),
        cfg(std::move(c)),
        log(cfg.access_log, cfg.error_log),
        health(log),
        cache(storage, log, health) {}

  Storage& storage;
  const ServiceConfig cfg;
  ServiceLog log;
  StorageHealth health;
  CatalogCache cache;
  // Made at the start, once the folders are known.
  std::unique_ptr<Handlers> handlers;
  std::unique_ptr<Daily> daily;
  std::unique_ptr<HttpServer> server;
  bool running = false;
  bool stopped = false;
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
  s.handlers = std::make_unique<Handlers>(s.storage, s.cache, s.health, s.log, std::move(hc));
  if (s.cfg.daily_store) s.daily = std::make_unique<Daily>(*s.cfg.daily_store, s.log, s.cfg.daily);
  s.server = std::make_unique<HttpServer>(*s.handlers, s.log, s.cfg, s.daily.get());
  s.server->trust_proxies();
  s.cache.set_content(ContentFolder(content_root, s.cfg.max_picture));
  s.cache.refresh();
  if (!s.health.readable()) throw std::runtime_error("the storage cannot be read (see the log)");
  if (s.daily) s.daily->start();
  s.server->start();
  s.running = true;
  s.cache.start(std::chrono::milliseconds(s.cfg.refresh_ms));
}

int Service::port() const { return impl_->server ? impl_->server->port() : 0; }

void Service::stop() {
  Impl& s = *impl_;
  if (!s.running) return;
  s.running = false;
  s.stopped = true;
  // The runs waiting for a verifier are answered first (503), so the server's stop never waits
  // for a verification.
  if (s.daily) s.daily->stop();
  s.server->stop();
  s.cache.stop();
  s.cache.flush();
  s.log.flush();
}

void Service::refresh() { impl_->cache.refresh(); }
void Service::flush() { impl_->cache.flush(); }

}  // namespace topbins::publisher
