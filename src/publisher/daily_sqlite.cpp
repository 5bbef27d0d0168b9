// The daily store on the embedded SQLite file: a connection of its own to the service's file
// (WAL mode, so the service's other connection and this one do not block each other's reads),
// its threads behind one mutex.
#include <mutex>
#include <string>

#include "publisher/SqliteDb.h"
#include "publisher/daily_store.hpp"
#include "publisher/storage.hpp"

namespace topbins::publisher {
namespace {

// Runs at each open, and IF NOT EXISTS leaves a table that is already there as it is, so a column
// edited here does not reach an existing file. runs.id is SQLite's rowid, assigned on insert; the
// ranking uses it as the last tie-breaker and runs() as its order.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    " id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL, name TEXT NOT NULL, created TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY, date TEXT NOT NULL, player TEXT NOT NULL REFERENCES players (id),"
    " score BIGINT NOT NULL, record_hash TEXT NOT NULL UNIQUE, record TEXT NOT NULL,"
    " submitted_at TEXT NOT NULL, address TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS runs_by_date ON runs (date, player, score)",
    "CREATE TABLE IF NOT EXISTS hidden_players ("
    " player TEXT PRIMARY KEY REFERENCES players (id), name TEXT NOT NULL, reason TEXT NOT NULL,"
    " hidden_by TEXT NOT NULL, hidden_at TEXT NOT NULL)",
};

// "$1" -> "?1": SQLite's numbered parameters.
std::string numbered(std::string sql) {
  // Replaces each '$' in the text, so a query passed here must hold none outside its parameters,
  // not even in a literal. "date = $1" becomes "date = ?1", which ties the parameter to bind index
  // 1.
  for (char& c : sql)
    if (c == '$') c = '?';
  return sql;
}

// The public methods that touch db_ hold mutex_ from start to end and copy their rows out before
// they release it. The mutex is not recursive, so none of them may call another; the private
// helpers take no lock and rely on the caller's.
class DailySqlite final : public DailyStore {
 public:
  explicit DailySqlite(const std::string& file) : db_(file, {.foreign_keys = true}) {
    db_.create(kSchema);
  }

  std::string backend() const override { return "sqlite"; }

  std::optional<Player> find_player(const std::string& id) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare("SELECT id, secret_hash, name, created FROM players WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return Player{st.text(0), st.text(1), st.text(2), st.text(3)};
  }

  std::optional<DailyRun> find_run(const std::string& record_hash) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare(std::string(daily_sql::kRunColumns) + " WHERE record_hash = ?1");
    st.bind(1, record_hash);
    if (!st.step()) return std::nullopt;
    return read_run(st);
  }

  bool add_run(const DailyRun& run, const std::optional<Player>& new_player,
               const std::string& name) override {
    std::lock_guard lock(mutex_);
    // The duplicate check, the player and the run share one transaction, so a player is not added
    // or renamed without the run.
    SqliteTransaction tx(db_);
    {
      auto st = db_.prepare("SELECT 1 FROM runs WHERE record_hash = ?1");
      st.bind(1, run.record_hash);
      if (st.step()) return false;
    }
    // The player's row has to come first: runs.player references it and foreign keys are on. Both
    // branches store `name`; new_player->name is not read.
    if (new_player) {
      auto st = db_.prepare(
          "INSERT INTO players (id, secret_hash, name, created) VALUES (?1, ?2, ?3, ?4)");
      st.bind(1, new_player->id).bind(2, new_player->secret_hash).bind(3, name);
      st.bind(4, new_player->created).step();
    } else {
      // An unknown id updates no row here, and the foreign key then rejects the run.
      auto st = db_.prepare("UPDATE players SET name = ?1 WHERE id = ?2");
      st.bind(1, name).bind(2, run.player).step();
    }
    auto st = db_.prepare(
        "INSERT INTO runs (date, player, score, record_hash, record, submitted_at,"
        " address) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.bind(1, run.date).bind(2, run.player).bind(3, run.score).bind(4, run.record_hash);
    st.bind(5, run.record).bind(6, run.submitted_at).bind(7, run.address).step();
    tx.commit();
    return true;
  }

  std::vector<BoardRow> top(const std::string& date, int limit) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare(numbered(daily_sql::kTop));
    st.bind(1, date).bind(2, std::int64_t{limit});
    return rows(st);
  }

  std::vector<BoardRow> around(const std::string& date, const std::string& player,
                               int reach) override {
    std::lock_guard lock(mutex_);
    // A player at rank 7 with a reach of 2 gets ranks 5 to 9; at rank 1 the range starts above the
    // board and gives ranks 1 to 3. Without a run that day the query's `me` part has no row, so
    // the join gives none.
    auto st = db_.prepare(numbered(daily_sql::kAround));
    st.bind(1, date).bind(2, player).bind(3, std::int64_t{reach});
    return rows(st);
  }

  std::vector<DailyRun> runs(const std::string& date) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare(numbered(daily_sql::kRuns));
    st.bind(1, date);
    std::vector<DailyRun> out;
    while (st.step()) out.push_back(read_run(st));
    return out;
  }

  bool hide(const HiddenPlayer& h) override {
    std::lock_guard lock(mutex_);
    // The SELECT yields no row for an unknown player, so nothing is inserted. Its WHERE also lets
    // SQLite's parser tell ON CONFLICT from the ON of a join.
    auto st = db_.prepare(
        "INSERT INTO hidden_players (player, name, reason, hidden_by, hidden_at)"
        " SELECT id, ?2, ?3, ?4, ?5 FROM players WHERE id = ?1"
        " ON CONFLICT (player) DO UPDATE SET name = excluded.name,"
        " reason = excluded.reason, hidden_by = excluded.hidden_by,"
        " hidden_at = excluded.hidden_at");
    st.bind(1, h.player).bind(2, h.name).bind(3, h.reason).bind(4, h.by).bind(5, h.at).step();
    // A new hide and an overwritten one both count as 1; 0 means there is no such player. The
    // lock, still held, keeps another thread's statement from changing the count first.
    return db_.changes() > 0;
  }

  std::optional<HiddenPlayer> unhide(const std::string& player) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare(
        "DELETE FROM hidden_players WHERE player = ?1"
        " RETURNING player, name, reason, hidden_by, hidden_at");
    st.bind(1, player);
    if (!st.step()) return std::nullopt;
    // Copied out before the next step, which moves the statement off this row.
    HiddenPlayer h = read_hidden(st);
    // Steps the statement to its end so that the delete completes. The player is the primary key,
    // so there is no second row to lose.
    while (st.step()) {}
    return h;
  }

  std::vector<HiddenPlayer> hidden_players() override {
    std::lock_guard lock(mutex_);
    // Times in one fixed UTC format sort as text in time order; the player id settles equal times.
    auto st =
        db_.prepare(std::string(daily_sql::kHiddenColumns) + " ORDER BY hidden_at DESC, player");
    std::vector<HiddenPlayer> out;
    while (st.step()) out.push_back(read_hidden(st));
    return out;
  }

 private:
  // Filled by position: kHiddenColumns and the RETURNING list of unhide() must keep the order of
  // HiddenPlayer's fields.
  static HiddenPlayer read_hidden(const SqliteStatement& st) {
    return {st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)};
  }

  // Also by position: kRunColumns and kRuns must both select in the order of DailyRun's fields.
  static DailyRun read_run(const SqliteStatement& st) {
    return {st.text(0), st.text(1), st.integer(2), st.text(3), st.text(4), st.text(5), st.text(6)};
  }

  static std::vector<BoardRow> rows(SqliteStatement& st) {
    std::vector<BoardRow> out;
    // Expects the column order that kTop and kAround share; `hidden` arrives as the number 0 or 1.
    while (st.step())
      out.push_back(
          {st.integer(0), st.text(1), st.text(2), st.integer(3), st.text(4), st.integer(5) != 0});
    return out;
  }

  std::mutex mutex_;
  SqliteDb db_;
};

}  // namespace

std::unique_ptr<DailyStore> open_daily_sqlite(const std::string& file) {
  return std::make_unique<DailySqlite>(file);
}

std::unique_ptr<DailyStore> open_daily_store(const std::string& db_value) {
  // A value that sqlite_file_of does not take as SQLite goes whole to the PostgreSQL opener.
  if (auto file = sqlite_file_of(db_value)) return open_daily_sqlite(*file);
  return open_daily_postgres(db_value);
}

}  // namespace topbins::publisher
