// The online duel between two people who need not be online at once (/v1/duels/...): the
// challenger makes a duel, the friend joins it by its code, and each posts his steps in turn:
// a's five shots, b's keep against each, b's five shots, a's keep against each. The service
// decides every keep's outcome by having the game's verifier (`VERIFIER verify-duel FILE`) play
// the shooter's recorded shot against the keeper's recorded keys, and shows each side only what
// it may see: the keeper gets the one shot he must keep now, the challenger none of his own
// shots' outcomes until the duel is finished.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "publisher/daily.hpp"
#include "publisher/duel_config.hpp"
#include "publisher/duel_store.hpp"
#include "publisher/handlers.hpp"
#include "publisher/service_log.hpp"
#include "publisher/verifier.hpp"

namespace topbins::publisher {

// True for /v1/duels and every path under it.
bool is_duel_path(std::string_view path);

class Duels {
 public:
  using Done = std::function<void(Reply)>;

  // `verifiers` (shared with the daily runs) plays the half-turns; its stop answers the steps
  // waiting for it 503.
  Duels(DuelStore& store, ServiceLog& log, DuelConfig config, VerifierPool& verifiers);

  // Answers a request of a duel path, on a thread that may wait for the storage. `done` is
  // called once, on this thread or on a verification thread.
  void answer(boost::beast::http::verb method, std::string_view path, std::string_view query,
              const std::string& body, const std::string& client, Done done);

 private:
  void create(const std::string& body, const std::string& client, Done done);
  Reply by_short(const std::string& short_code, const std::string& client);
  Reply join(const std::string& code, const std::string& body);
  Reply view(const std::string& code, std::string_view query);
  void step(const std::string& code, const std::string& body, Done done);
  // The state the duel is in now: its stored state, or "expired" when its days are over.
  std::string state_now(const DuelRecord& duel) const;
  std::chrono::system_clock::time_point now() const;

  DuelStore& store_;
  ServiceLog& log_;
  const DuelConfig config_;
  VerifierPool& verifiers_;
  RateLimit short_lookups_;
  RateLimit creations_;
};

}  // namespace topbins::publisher
