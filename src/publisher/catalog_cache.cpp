/*
 * Holds the catalog, with notes on which pictures exist, as a snapshot in memory, and gathers
 * ads-status counts there until they are written. A refresh builds a new snapshot aside and swaps
 * it in whole; when the storage fails, the old one stays in use. Between start() and stop() a
 * background thread refreshes, writes the counts and flushes the log once per period. Separate
 * mutexes cover refreshing, the snapshot, the counts and the thread's wake-up, so slow storage
 * work does not hold up counting.
 */
#include "publisher/catalog_cache.hpp"

namespace topbins::publisher {

void CatalogCache::refresh() {
  // One refresh at a time: a slower one must not put an older catalog back.
  std::lock_guard refreshing(refresh_mutex_);
  try {
    auto old = current();
    // Read before the list: a change landing between the two calls leaves newer entries under the
    // older version, and the next refresh reads them again. The other way round, old entries could
    // be kept under the new version.
    std::int64_t version = storage_.catalog_version();
    auto next = std::make_shared<Snapshot>();
    next->version = version;
    if (version == old->version) {
      next->apps = old->apps;
    } else {
      for (auto& app : storage_.list_apps()) {
        try {
          validate(app);  // rows edited by hand past the command line
          next->apps.push_back(std::move(app));
        } catch (const InvalidInput& e) {
          log_.error(std::string("catalog entry left out: ") + e.what());
        }
      }
    }
    // Done even when the version is unchanged, since a picture file can come or go without it.
    // Entry i of has_icon and has_banner belongs to apps[i].
    for (std::size_t i = 0; i < next->apps.size(); ++i) {
      next->index.emplace(next->apps[i].identifier, i);
      next->has_icon.push_back(content_.has_picture("icons", next->apps[i].identifier));
      next->has_banner.push_back(content_.has_picture("app_banners", next->apps[i].identifier));
    }
    if (version != old->version || next->has_icon != old->has_icon ||
        next->has_banner != old->has_banner) {
      std::lock_guard lock(snapshot_mutex_);
      snapshot_ = std::move(next);
    }
    if (!health_.set_readable(true) && old->version >= 0) log_.error("storage readable again");
  } catch (const std::exception& e) {
    if (health_.set_readable(false)) log_.error(std::string("catalog refresh failed: ") + e.what());
  }
}

void CatalogCache::count_ads_status(std::string identifier) {
  // The day is fixed when the request is counted, as whole UTC days since 1970-01-01, so a count
  // written after midnight still goes to its own day.
  std::pair<std::int64_t, std::string> key{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())
          .time_since_epoch()
          .count(),
      std::move(identifier)};
  std::lock_guard lock(counts_mutex_);
  ++ads_status_counts_[std::move(key)];
}

void CatalogCache::flush() {
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> counts;
  {
    std::lock_guard lock(counts_mutex_);
    // Taking the whole map leaves an empty one behind, and requests can go on counting during the
    // write.
    counts.swap(ads_status_counts_);
  }
  if (counts.empty()) return;
  std::vector<CountDelta> deltas;
  for (const auto& [key, n] : counts) {
    deltas.push_back({format_day(std::chrono::sys_days{std::chrono::days{key.first}}), key.second,
                      kCounterAdsStatus, n});
  }
  try {
    storage_.add_counts(deltas);
  } catch (const std::exception& e) {
    log_.error(std::string("counter write failed, kept for the next try: ") + e.what());
    health_.write_failed();
    std::lock_guard lock(counts_mutex_);
    // Added, not swapped back, because new counts may have come in meanwhile: 5 unwritten and 2
    // new make 7.
    for (const auto& [key, n] : counts) ads_status_counts_[key] += n;
    return;
  }
  health_.write_succeeded();
}

void CatalogCache::start(std::chrono::milliseconds period) {
  {
    std::lock_guard lock(wake_mutex_);
    quit_ = false;
  }
  // Call stop() before starting again: assigning to a std::thread that is still joinable ends the
  // process.
  background_ = std::thread([this, period] { background_loop(period); });
}

void CatalogCache::stop() {
  {
    std::lock_guard lock(wake_mutex_);
    // Set under the mutex, so the loop cannot miss it between testing quit_ and going to sleep.
    // Neither this nor the loop writes the counts a last time; that takes a flush() of its own.
    quit_ = true;
  }
  wake_.notify_all();
  if (background_.joinable()) background_.join();
}

void CatalogCache::background_loop(std::chrono::milliseconds period) {
  std::unique_lock lock(wake_mutex_);
  while (!quit_) {
    // The wait comes first, so the first refresh here happens one period after the start.
    wake_.wait_for(lock, period, [&] { return quit_; });
    if (quit_) break;
    // Released during the work so that stop() can set quit_ at once; the loop sees it after this
    // round.
    lock.unlock();
    refresh();
    flush();
    log_.flush();
    lock.lock();
  }
}

}  // namespace topbins::publisher
