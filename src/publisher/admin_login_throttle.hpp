// Slows down the guessing of passwords: after five wrong ones from one address, each next try
// from there must wait, one second after the fifth and twice as long after every further wrong
// one (at most about 17 minutes); a right password clears the address. Kept in memory for a
// bounded number of addresses.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace topbins::publisher {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kFreeTries = 5;
  static constexpr std::size_t kMaxAddresses = 100000;

  // Zero when `client` may try now; else how long it must still wait.
  Clock::duration wait(const std::string& client, Clock::time_point now) const;
  void failed(const std::string& client, Clock::time_point now);
  void succeeded(const std::string& client);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point next{}, last{};
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> by_client_;
};

}  // namespace topbins::publisher
