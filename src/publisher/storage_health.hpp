// Whether the storage answers, for /healthz: its catalog could be read at the last refresh, and it
// takes writes. Writes count as failing once the last kFailedWrites of them all failed, the latest
// within kFailureMemory; the first write that succeeds ends it. On a full disk every click is
// answered 503, and a load balancer should send them elsewhere; when no write has failed for a
// while, the service is worth trying again.
#pragma once

#include <atomic>
#include <chrono>

#include "publisher/service_log.hpp"

namespace topbins::publisher {

class StorageHealth {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kFailedWrites = 3;
  static constexpr auto kFailureMemory = std::chrono::seconds(5);

  explicit StorageHealth(ServiceLog& log) : log_(log) {}

  // Whether the catalog could be read; returns what it was before.
  bool set_readable(bool ok) { return readable_.exchange(ok); }
  bool readable() const { return readable_; }

  // Each turn between working and failing writes is one line of the error log.
  void write_succeeded() {
    if (failures_.exchange(0) >= kFailedWrites) log_.error("storage writes work again");
  }
  void write_failed() {
    last_failure_ = Clock::now().time_since_epoch().count();
    if (failures_.fetch_add(1) + 1 == kFailedWrites)
      log_.error("storage writes failing: /healthz answers 503 until one succeeds");
  }
  bool writes_failing() const {
    return failures_ >= kFailedWrites &&
           Clock::now() - Clock::time_point(Clock::duration(last_failure_.load())) < kFailureMemory;
  }

  bool healthy() const { return readable() && !writes_failing(); }

 private:
  ServiceLog& log_;
  std::atomic<bool> readable_{false};
  std::atomic<int> failures_{0};  // in a row
  std::atomic<Clock::rep> last_failure_{0};
};

}  // namespace topbins::publisher
