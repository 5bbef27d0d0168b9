// The publisher's HTTP service: ads status, the cross-promotion choice, icons, house ads and
// click counts, answered to the game and to every other application of the publisher.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "publisher/admin_store.hpp"
#include "publisher/daily_config.hpp"
#include "publisher/daily_store.hpp"
#include "publisher/duel_config.hpp"
#include "publisher/duel_store.hpp"
#include "publisher/storage.hpp"

namespace topbins::publisher {

struct ServiceConfig {
  std::string host = "127.0.0.1";
  int port = 8080;                       // 0: any free port (see Service::port)
  std::filesystem::path content = ".";   // icons/ID.png, app_banners/ID.png, privacy_policy.html
  std::filesystem::path web;             // when set, its files are served at /play/
  int threads = 16;                      // worker threads for storage and file work
  int io_threads = 0;                    // event-loop threads; 0: one per core, at most 8
  std::size_t max_body = 4096;           // request bodies above this get 413
  std::size_t max_picture = 4 << 20;     // pictures above this are not served
  std::size_t max_web_file = 256 << 20;  // files of the web folder above this are not served
  int read_timeout_ms = 5000;         // a whole request must arrive within this from its first byte
  int write_timeout_ms = 5000;        // an answer must be taken by the client within this
  int keep_alive_timeout_s = 2;       // idle keep-alive connections are closed after this
  std::size_t keep_alive_max = 1000;  // requests per connection
  std::size_t max_connections = 10000;  // open connections in all; past it a new one gets 503
  std::size_t max_connections_per_address = 256;  // open connections of one client address
  int refresh_ms = 1000;                          // catalog and picture re-check, counter flush
  std::FILE* access_log = stdout;                 // one line per request; nullptr for none
  std::FILE* error_log = stderr;
  std::uint64_t seed = 0;  // 0: random; otherwise a fixed seed for the choices
  // Fronts (nginx) whose X-Real-IP header names the caller: behind them the caller rules (click
  // attribution, a house ad never the caller's own) see the player's address, not the front's, and
  // the per-address cap does not hold for them (the front keeps its own limits).
  std::vector<std::string> trusted_proxies;
  // The geolocation answer at /json/: Debian's GeoIP country databases in this folder; private and
  // loopback callers are answered this continent (empty: "fail", as for an unknown address).
  std::filesystem::path geo_folder = "/usr/share/GeoIP";
  std::string geo_private;
  // The publisher's pages at /admin/ (a service made with an admin store): on the main address,
  // or, when admin_host is set, on admin_host:admin_port only (0: any free port).
  std::string admin_host;
  int admin_port = 0;
  std::chrono::seconds admin_session = std::chrono::hours(12);
  std::filesystem::path chart_js = "/usr/share/javascript/chart.js/chart.min.js";
  // The daily board (/v1/daily/...): on when a store is given.
  DailyStore* daily_store = nullptr;
  DailyConfig daily;
  // The online duels (/v1/duels/...): on when a store is given; verified in the same pool as the
  // daily runs, with daily.verifier's limits.
  DuelStore* duel_store = nullptr;
  DuelConfig duel;
};

class Service {
 public:
  // `admin`: the accounts and sessions of the pages at /admin/; null: no pages.
  Service(Storage& storage, ServiceConfig config, AdminStore* admin = nullptr);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Loads the catalog, binds the address and answers on background threads: a few event-loop
  // threads hold every connection; storage and file work runs on the worker threads.
  // Throws std::runtime_error when the address cannot be bound or the storage fails.
  void start();
  // The bound port (useful with port 0).
  int port() const;
  // The pages' own bound port when they have an address of their own; else port().
  int admin_port() const;
  // Stops taking connections, answers every request in flight (with "Connection: close"), closes
  // idle connections, writes the counters. Idempotent; a stopped service does not start again.
  void stop();

  // Re-reads the catalog and the pictures now (the background thread does it every refresh_ms).
  void refresh();
  // Writes the counters kept in memory now.
  void flush();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace topbins::publisher
