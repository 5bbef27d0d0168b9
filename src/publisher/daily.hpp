// The daily challenge's board: POST /v1/daily/{date}/runs takes a played run, has the game's
// verifier play it again (VerifierPool) and stores it when the verifier saw the score claimed;
// GET /v1/daily/{date}/board gives the best players of a day and one player's neighbours; a name
// the publisher hid shows there as "Player" and the rank.
// Players are a random id and a secret the service makes on the first accepted run; only a hash
// of the secret is stored.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "publisher/daily_config.hpp"
#include "publisher/daily_store.hpp"
#include "publisher/handlers.hpp"
#include "publisher/service_log.hpp"
#include "publisher/verifier.hpp"

namespace topbins::publisher {

// The path of a daily endpoint: its date and which one; nullopt for any other path.
struct DailyTarget {
  std::string date;   // as written in the path (checked by the handler)
  bool runs = false;  // POST .../runs; else GET .../board
};
std::optional<DailyTarget> daily_target(std::string_view path);

// 3 to 16 ASCII letters, digits, spaces, '-' or '_'.
bool is_valid_player_name(std::string_view name);

// The name a row shows on the public board: its own, or "Player 7" for a hidden one at rank 7.
std::string shown_name(const BoardRow& row);

// Submissions per minute and key (a player, an address): a bucket of `per_minute` that refills
// evenly. It keeps at most `capacity` keys; past that, the full buckets are forgotten first.
class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimit(int per_minute, std::size_t capacity = 100000)
      : per_minute_(per_minute), capacity_(capacity) {}
  // 0 when `key` may go on (and it is counted); otherwise the seconds to wait.
  int take(const std::string& key, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  const int per_minute_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

class Daily {
 public:
  using Done = std::function<void(Reply)>;

  // `verifiers` (shared with the duels) plays the runs again; its stop answers the runs waiting
  // for it 503.
  Daily(DailyStore& store, ServiceLog& log, DailyConfig config, VerifierPool& verifiers);

  // Answers a request of a daily endpoint (see daily_target), on a thread that may wait for the
  // storage. `done` is called once, on this thread or on a verification thread.
  void answer(boost::beast::http::verb method, const DailyTarget& target, std::string_view query,
              const std::string& body, const std::string& client, Done done);

  // The board's answer when it can be made from memory at once (on the event loop): a GET of a
  // board whose ranking is fresh. nullopt otherwise: then `answer` it on a worker.
  std::optional<Reply> answer_now(boost::beast::http::verb method, const DailyTarget& target,
                                  std::string_view query);

  // "YYYY-MM-DD" of today, UTC (or the fixed today).
  std::string today() const;

  // For the publisher's pages: the `limit` best players of `date` as stored now, hidden names
  // included (and marked). nullopt when `date` is not a date.
  std::optional<std::vector<BoardRow>> moderated_board(const std::string& date, int limit);
  // Hides or shows again a player's name on every board; the boards in memory are read again, so
  // the next public board already has it. False or nullopt when there was nothing to change.
  bool hide(const HiddenPlayer& hide);
  std::optional<HiddenPlayer> unhide(const std::string& player);
  std::vector<HiddenPlayer> hidden_players();
  std::optional<Player> find_player(const std::string& id);

 private:
  void submit(const DailyTarget& target, const std::string& body, const std::string& client,
              Done done);
  // nullopt when `may_read` is false and the day's ranking would have to be read.
  std::optional<Reply> board(const std::string& date, std::string_view query, bool may_read);
  // The 200 answer for a stored run of `player` on `date`.
  Reply accepted(const std::string& date, const std::string& player, std::int64_t score,
                 const std::optional<Player>& created, const std::string& secret);
  // Every player of a day by rank, as read at most board_cache_ms ago (or since a run of that day
  // was stored here); read now when older and `may_read`, else nullptr.
  struct Ranking {
    std::vector<BoardRow> rows;
    std::unordered_map<std::string, std::size_t> at;  // player -> index in rows
    std::chrono::steady_clock::time_point read;
  };
  std::shared_ptr<const Ranking> ranking(const std::string& date, bool may_read);
  void drop_rankings();

  DailyStore& store_;
  ServiceLog& log_;
  const DailyConfig config_;
  VerifierPool& verifiers_;
  RateLimit per_player_;
  RateLimit per_address_;

  std::mutex rankings_mutex_;  // the map
  std::mutex reading_mutex_;   // one reading of a ranking at a time
  std::map<std::string, std::shared_ptr<const Ranking>> rankings_;
};

}  // namespace topbins::publisher
