#include "publisher/admin_login_throttle.hpp"

#include <algorithm>

namespace topbins::publisher {

LoginThrottle::Clock::duration LoginThrottle::wait(const std::string& client,
                                                   Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  auto it = by_client_.find(client);
  if (it == by_client_.end() || it->second.next <= now) return Clock::duration::zero();
  return it->second.next - now;
}

void LoginThrottle::failed(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (by_client_.size() >= kMaxAddresses && !by_client_.count(client)) {
    // Forget the addresses not heard from for an hour; if that frees nothing, any one.
    std::erase_if(by_client_, [&](const auto& kv) { return now - kv.second.last > std::chrono::hours(1); });
    if (by_client_.size() >= kMaxAddresses) by_client_.erase(by_client_.begin());
  }
  Entry& e = by_client_[client];
  ++e.failures;
  e.last = now;
  if (e.failures >= kFreeTries)
    e.next = now + std::chrono::seconds(1) * (1 << std::min(e.failures - kFreeTries, 10));
}

void LoginThrottle::succeeded(const std::string& client) {
  std::lock_guard lock(mutex_);
  by_client_.erase(client);
}

}  // namespace topbins::publisher
