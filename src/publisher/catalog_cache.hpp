// The catalog as the answers see it, kept in memory so that the ads-status request reads no
// database: re-read when the storage's catalog version changes, with the pictures re-checked, on
// a background thread every refresh period. Beside it the ads-status counters, too frequent for a
// row each: added up in memory and written (flushed) on the same thread and at the stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "publisher/content_folder.hpp"
#include "publisher/service_log.hpp"
#include "publisher/storage.hpp"
#include "publisher/storage_health.hpp"

namespace topbins::publisher {

// One catalog as the request threads see it: replaced whole when the catalog or the content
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

class CatalogCache {
 public:
  CatalogCache(Storage& storage, ServiceLog& log, StorageHealth& health)
      : storage_(storage), log_(log), health_(health) {}
  ~CatalogCache() { stop(); }
  CatalogCache(const CatalogCache&) = delete;
  CatalogCache& operator=(const CatalogCache&) = delete;

  // Where the pictures are checked; set before the first refresh.
  void set_content(ContentFolder content) { content_ = std::move(content); }

  std::shared_ptr<const Snapshot> current() const {
    std::lock_guard lock(snapshot_mutex_);
    return snapshot_;
  }

  // Re-reads the catalog when its version changed and re-checks every picture. A storage that
  // cannot be read leaves the last catalog in place and says so in the health.
  void refresh();

  // One ads-status request of `identifier` (kUnknownApp for one not in the catalog) today.
  void count_ads_status(std::string identifier);
  // Writes the counts kept in memory; on failure they are kept for the next try.
  void flush();

  // Refreshes, flushes and writes out the access log every `period` on a thread of its own, until
  // stop().
  void start(std::chrono::milliseconds period);
  void stop();

  static constexpr const char* kUnknownApp = "(unknown)";

 private:
  void background_loop(std::chrono::milliseconds period);

  Storage& storage_;
  ServiceLog& log_;
  StorageHealth& health_;
  ContentFolder content_;

  std::mutex refresh_mutex_;  // one refresh at a time
  mutable std::mutex snapshot_mutex_;
  std::shared_ptr<const Snapshot> snapshot_ = std::make_shared<Snapshot>();

  std::mutex counts_mutex_;
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> ads_status_counts_;  // (day, app)

  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::thread background_;
};

}  // namespace topbins::publisher
