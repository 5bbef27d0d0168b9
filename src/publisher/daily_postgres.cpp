// The daily store on the shared PostgreSQL database: a small pool of connections of its own. A
// record sent at once to two service processes is stored once: the unique record hash decides.
#include <stdexcept>
#include <string>
#include <vector>

#include "publisher/PostgresDb.h"
#include "publisher/daily_store.hpp"

namespace topbins::publisher {
namespace {

// The order matters: runs and hidden_players refer to players, so that table comes first. IF NOT
// EXISTS lets each start run the whole list again. add_run depends on the UNIQUE on record_hash,
// which its ON CONFLICT names.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    " id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL, name TEXT NOT NULL, created TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS runs ("
    " id BIGSERIAL PRIMARY KEY, date TEXT NOT NULL, player TEXT NOT NULL REFERENCES players (id),"
    " score BIGINT NOT NULL, record_hash TEXT NOT NULL UNIQUE, record TEXT NOT NULL,"
    " submitted_at TEXT NOT NULL, address TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS runs_by_date ON runs (date, player, score)",
    "CREATE TABLE IF NOT EXISTS hidden_players ("
    " player TEXT PRIMARY KEY REFERENCES players (id), name TEXT NOT NULL, reason TEXT NOT NULL,"
    " hidden_by TEXT NOT NULL, hidden_at TEXT NOT NULL)",
};

// Taken while several processes starting at once create the tables.
constexpr long long kSchemaLock = 0x7470626461696c79LL;
constexpr std::size_t kMaxConnections = 8;

// Each call leases a connection and runs one transaction on it. The lease is declared before the
// transaction, so the transaction ends first and the connection goes back with none open.
class DailyPostgres final : public DailyStore {
 public:
  explicit DailyPostgres(std::string address) : pool_(std::move(address), kMaxConnections) {
    // The tables are made during construction, so a store that exists can be queried at once.
    pool_.create(kSchemaLock, kSchema);
  }

  std::string backend() const override { return "postgresql"; }

  std::optional<Player> find_player(const std::string& id) override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    auto r = tx.exec_params("SELECT id, secret_hash, name, created FROM players WHERE id = $1", id);
    if (r.empty()) return std::nullopt;
    return Player{r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<std::string>(),
                  r[0][3].as<std::string>()};
  }

  std::optional<DailyRun> find_run(const std::string& record_hash) override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    // read_run takes the columns by position, so kRunColumns and that function must change
    // together.
    auto r = tx.exec_params(std::string(daily_sql::kRunColumns) + " WHERE record_hash = $1",
                            record_hash);
    if (r.empty()) return std::nullopt;
    return read_run(r[0]);
  }

  // Stores the player's change and the run in one transaction: both are kept or neither. Returns
  // false when the record hash is already there.
  bool add_run(const DailyRun& run, const std::optional<Player>& new_player,
               const std::string& name) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    // The player goes in before the run, whose foreign key needs that row. The name comes from the
    // argument, not from new_player->name.
    if (new_player) {
      tx.exec_params("INSERT INTO players (id, secret_hash, name, created) VALUES ($1, $2, $3, $4)",
                     new_player->id, new_player->secret_hash, name, new_player->created);
    } else {
      // A known player takes the name sent with the latest stored run.
      tx.exec_params("UPDATE players SET name = $1 WHERE id = $2", name, run.player);
    }
    // RETURNING gives a row only when one was inserted. If another transaction is just inserting
    // the same hash, PostgreSQL makes this one wait for its outcome: after a commit there is no
    // row here, after a rollback the insert goes ahead.
    auto r = tx.exec_params(
        "INSERT INTO runs (date, player, score, record_hash, record, submitted_at, address)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (record_hash) DO NOTHING RETURNING id",
        run.date, run.player, run.score, run.record_hash, run.record, run.submitted_at,
        run.address);
    if (r.empty()) return false;  // the transaction ends unfinished: the player's change too
    tx.commit();
    return true;
  }

  std::vector<BoardRow> top(const std::string& date, int limit) override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    // The limit goes to the query as given; Daily passes the largest int to get a whole day.
    return rows(tx.exec_params(daily_sql::kTop, date, limit));
  }

  std::vector<BoardRow> around(const std::string& date, const std::string& player,
                               int reach) override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    return rows(tx.exec_params(daily_sql::kAround, date, player, reach));
  }

  std::vector<DailyRun> runs(const std::string& date) override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    std::vector<DailyRun> out;
    for (const auto& row : tx.exec_params(daily_sql::kRuns, date)) out.push_back(read_run(row));
    return out;
  }

  // Selects the id from players instead of inserting it directly, so an unknown player gives no
  // row and false, not a foreign key error. Hiding a player already hidden replaces the name,
  // reason and the rest, and returns true.
  bool hide(const HiddenPlayer& h) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    auto r = tx.exec_params(
        "INSERT INTO hidden_players (player, name, reason, hidden_by, hidden_at)"
        " SELECT id, $2, $3, $4, $5 FROM players WHERE id = $1"
        " ON CONFLICT (player) DO UPDATE SET name = excluded.name, reason = excluded.reason,"
        " hidden_by = excluded.hidden_by, hidden_at = excluded.hidden_at RETURNING player",
        h.player, h.name, h.reason, h.by, h.at);
    tx.commit();
    return !r.empty();
  }

  std::optional<HiddenPlayer> unhide(const std::string& player) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    // Deletes and reads the row in one statement, so of two calls at once only one gets the entry;
    // the other gets nullopt.
    auto r = tx.exec_params(
        "DELETE FROM hidden_players WHERE player = $1"
        " RETURNING player, name, reason, hidden_by, hidden_at",
        player);
    tx.commit();
    if (r.empty()) return std::nullopt;
    // The result holds its own data, so it can still be read after the commit.
    return read_hidden(r[0]);
  }

  std::vector<HiddenPlayer> hidden_players() override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    std::vector<HiddenPlayer> out;
    // hidden_at is text, so newest first depends on a time format that sorts as text; the player
    // id settles equal times.
    for (const auto& row :
         tx.exec(std::string(daily_sql::kHiddenColumns) + " ORDER BY hidden_at DESC, player"))
      out.push_back(read_hidden(row));
    return out;
  }

 private:
  static HiddenPlayer read_hidden(const pqxx::row& row) {
    return {row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>(),
            row[3].as<std::string>(), row[4].as<std::string>()};
  }

  static DailyRun read_run(const pqxx::row& row) {
    return {row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::int64_t>(),
            row[3].as<std::string>(), row[4].as<std::string>(), row[5].as<std::string>(),
            row[6].as<std::string>()};
  }

  // Shared by top and around, whose queries must therefore give the same six columns in the same
  // order. The last comes as an integer, and any value but 0 means true.
  static std::vector<BoardRow> rows(const pqxx::result& r) {
    std::vector<BoardRow> out;
    for (const auto& row : r)
      out.push_back({row[0].as<std::int64_t>(), row[1].as<std::string>(), row[2].as<std::string>(),
                     row[3].as<std::int64_t>(), row[4].as<std::string>(), row[5].as<int>() != 0});
    return out;
  }

  PgPool pool_;
};

}  // namespace

std::unique_ptr<DailyStore> open_daily_postgres(const std::string& address) {
  return std::make_unique<DailyPostgres>(with_connect_timeout(address));
}

}  // namespace topbins::publisher
