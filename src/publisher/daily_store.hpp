// Storage of the daily challenge's board: the players (a random id, a hash of their secret, the
// name of their latest accepted run) and the accepted runs. Beside the service's own storage, on
// the same database (`--db`) through a connection of its own; SQLite and PostgreSQL have the same
// schema and the same answers. A run's record is stored once: its hash is unique.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace topbins::publisher {

struct Player {
  std::string id;           // hex, random
  std::string secret_hash;  // hex SHA-256 of the secret; the secret itself is never stored
  std::string name;         // the name of the latest accepted run
  std::string created;      // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
};

struct DailyRun {
  std::string date;    // the challenge's UTC date, "YYYY-MM-DD"
  std::string player;  // Player::id
  std::int64_t score = 0;
  std::string record_hash;   // hex SHA-256 of `record`
  std::string record;        // the run record as the service serializes it
  std::string submitted_at;  // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
  std::string address;       // the caller's address
};

// One line of a day's board: a player's best run. Ranks by score, the earlier run first on a tie.
struct BoardRow {
  std::int64_t rank = 0;
  std::string player, name;
  std::int64_t score = 0;
  std::string at;       // when the best run was submitted
  bool hidden = false;  // the publisher hid the player's name (see HiddenPlayer)
};

// A player whose name the publisher's people hid from the public board (a name that breaks the
// naming rule or offends), on every day until it is shown again.
struct HiddenPlayer {
  std::string player;
  std::string name;    // the player's name when it was hidden
  std::string reason;  // as the moderator wrote it
  std::string by;      // the account that hid it
  std::string at;      // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
};

class DailyStore {
 public:
  virtual ~DailyStore() = default;
  virtual std::string backend() const = 0;

  virtual std::optional<Player> find_player(const std::string& id) = 0;
  // The stored run of a record hash, when there is one.
  virtual std::optional<DailyRun> find_run(const std::string& record_hash) = 0;
  // Stores `run` in one transaction with its player: `new_player` is inserted first when given,
  // and the player's name becomes `name`. False (and nothing changed) when a run of the same
  // record hash is stored already.
  virtual bool add_run(const DailyRun& run, const std::optional<Player>& new_player,
                       const std::string& name) = 0;

  // The `limit` best players of `date`.
  virtual std::vector<BoardRow> top(const std::string& date, int limit) = 0;
  // The player's row on `date` with `reach` rows above and below; empty when the player has no
  // run that day.
  virtual std::vector<BoardRow> around(const std::string& date, const std::string& player,
                                       int reach) = 0;
  // Every stored run of `date`, the oldest first.
  virtual std::vector<DailyRun> runs(const std::string& date) = 0;

  // Hides `hide.player`'s name (its name and reason replace an earlier hide's). False when there
  // is no such player.
  virtual bool hide(const HiddenPlayer& hide) = 0;
  // Shows the player's name again: its hide as it was, or nullopt when it was not hidden.
  virtual std::optional<HiddenPlayer> unhide(const std::string& player) = 0;
  // Every hidden player, the latest hidden first.
  virtual std::vector<HiddenPlayer> hidden_players() = 0;
};

// Opens the daily store on the database of a `--db` value ("sqlite:FILE", "postgresql://...")
// and creates its tables when they are missing. Throws std::runtime_error when it cannot.
std::unique_ptr<DailyStore> open_daily_store(const std::string& db_value);

std::unique_ptr<DailyStore> open_daily_sqlite(const std::string& file);
std::unique_ptr<DailyStore> open_daily_postgres(const std::string& address);

// The board's queries, one text for both databases: parameters are written $1, $2...
namespace daily_sql {

inline constexpr const char* kRanked =
    "WITH best AS ("
    " SELECT player, score, submitted_at, id,"
    "  ROW_NUMBER() OVER (PARTITION BY player ORDER BY score DESC, submitted_at, id) AS k"
    " FROM runs WHERE date = $1),"
    " ranked AS ("
    " SELECT b.player AS player, p.name AS name, b.score AS score, b.submitted_at AS at,"
    "  CASE WHEN h.player IS NULL THEN 0 ELSE 1 END AS hidden,"
    "  ROW_NUMBER() OVER (ORDER BY b.score DESC, b.submitted_at, b.id) AS rank"
    " FROM best b JOIN players p ON p.id = b.player"
    " LEFT JOIN hidden_players h ON h.player = b.player WHERE b.k = 1) ";

inline const std::string kTop =
    std::string(kRanked) +
    "SELECT rank, player, name, score, at, hidden FROM ranked WHERE rank <= $2 ORDER BY rank";

inline const std::string kAround =
    std::string(kRanked) +
    "SELECT r.rank, r.player, r.name, r.score, r.at, r.hidden FROM ranked r,"
    " (SELECT rank FROM ranked WHERE player = $2) me"
    " WHERE r.rank BETWEEN me.rank - $3 AND me.rank + $3 ORDER BY r.rank";

inline constexpr const char* kHiddenColumns =
    "SELECT player, name, reason, hidden_by, hidden_at FROM hidden_players";

inline constexpr const char* kRunColumns =
    "SELECT date, player, score, record_hash, record, submitted_at, address FROM runs";
inline constexpr const char* kRuns =
    "SELECT date, player, score, record_hash, record, submitted_at, address FROM runs"
    " WHERE date = $1 ORDER BY id";

}  // namespace daily_sql

}  // namespace topbins::publisher
