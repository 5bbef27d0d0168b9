// The duel store on the embedded SQLite file: a connection of its own to the service's file (WAL
// mode), its threads behind one mutex.
#include <mutex>
#include <string>

#include "publisher/SqliteDb.h"
#include "publisher/duel_store.hpp"
#include "publisher/storage.hpp"

namespace topbins::publisher {
namespace {

// Without AUTOINCREMENT a new id is the highest one plus one, and no method here deletes steps, so
// ORDER BY id gives the order of storing.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS duels ("
    " code TEXT PRIMARY KEY, short_code TEXT NOT NULL UNIQUE, seed BIGINT NOT NULL,"
    " name_a TEXT NOT NULL, name_b TEXT NOT NULL, secret_a_hash TEXT NOT NULL,"
    " secret_b_hash TEXT NOT NULL, created TEXT NOT NULL, state TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS duel_steps ("
    " id INTEGER PRIMARY KEY, duel TEXT NOT NULL REFERENCES duels (code), role TEXT NOT NULL,"
    " kind TEXT NOT NULL, idx INTEGER NOT NULL, body TEXT NOT NULL, body_hash TEXT NOT NULL,"
    " outcome TEXT NOT NULL, at TEXT NOT NULL, UNIQUE (duel, role, kind, idx))",
};

// All methods share one connection, and changes() reports its latest write, so the mutex is held
// from the write until the count is read; otherwise another thread's write could be counted
// instead.
class DuelSqlite final : public DuelStore {
 public:
  // By default SQLite ignores REFERENCES unless the connection asks for it, hence foreign_keys.
  explicit DuelSqlite(const std::string& file) : db_(file, {.foreign_keys = true}) {
    db_.create(kSchema);
  }

  std::string backend() const override { return "sqlite"; }

  bool create(const DuelRecord& d) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare(
        "INSERT INTO duels (code, short_code, seed, name_a, name_b, secret_a_hash,"
        " secret_b_hash, created, state) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
        " ON CONFLICT DO NOTHING");
    st.bind(1, d.code).bind(2, d.short_code).bind(3, d.seed).bind(4, d.name_a).bind(5, d.name_b);
    st.bind(6, d.secret_a_hash).bind(7, d.secret_b_hash).bind(8, d.created).bind(9, d.state);
    st.step();
    // A conflict on code or short_code skips the row without an error, so the count is 0; a stored
    // row makes it 1.
    return db_.changes() == 1;
  }

  std::optional<DuelRecord> find(const std::string& code) override { return find_by("code", code); }
  std::optional<DuelRecord> find_short(const std::string& short_code) override {
    return find_by("short_code", short_code);
  }

  // One UPDATE is atomic by itself, so no transaction is opened. A second join finds secret_b_hash
  // filled and changes 0 rows, as does an unknown code.
  bool join(const std::string& code, const std::string& name,
            const std::string& secret_hash) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare(
        "UPDATE duels SET name_b = ?1, secret_b_hash = ?2"
        " WHERE code = ?3 AND secret_b_hash = ''");
    st.bind(1, name).bind(2, secret_hash).bind(3, code).step();
    return db_.changes() == 1;
  }

  std::vector<DuelStep> steps(const std::string& code) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare(std::string(duel_sql::kStepColumns) + " WHERE duel = ?1 ORDER BY id");
    st.bind(1, code);
    std::vector<DuelStep> out;
    while (st.step())
      out.push_back({st.text(0), st.text(1), st.text(2), st.integer(3), st.text(4), st.text(5),
                     st.text(6), st.text(7)});
    return out;
  }

  bool add_step(const DuelStep& s, const std::string& from, const std::string& to) override {
    std::lock_guard lock(mutex_);
    // Declared after the lock, so on an early return it rolls back while the mutex is still held.
    SqliteTransaction tx(db_);
    auto move = db_.prepare("UPDATE duels SET state = ?1 WHERE code = ?2 AND state = ?3");
    move.bind(1, to).bind(2, s.duel).bind(3, from).step();
    // SQLite counts a matched row even when the new state equals the old one, so a step with
    // `from` equal to `to` passes here; 0 means another state or an unknown duel.
    if (db_.changes() != 1) return false;
    auto st = db_.prepare(
        "INSERT INTO duel_steps (duel, role, kind, idx, body, body_hash, outcome, at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT DO NOTHING");
    st.bind(1, s.duel).bind(2, s.role).bind(3, s.kind).bind(4, s.index).bind(5, s.body);
    st.bind(6, s.body_hash).bind(7, s.outcome).bind(8, s.at).step();
    if (db_.changes() != 1) return false;  // rolled back: the state's change too
    tx.commit();
    return true;
  }

 private:
  // Takes the mutex itself, and std::mutex is not recursive: a method that already holds the lock
  // must not call this.
  std::optional<DuelRecord> find_by(const char* column, const std::string& value) {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare(std::string(duel_sql::kDuelColumns) + " WHERE " + column + " = ?1");
    st.bind(1, value);
    if (!st.step()) return std::nullopt;
    return DuelRecord{st.text(0), st.text(1), st.integer(2), st.text(3), st.text(4),
                      st.text(5), st.text(6), st.text(7),    st.text(8)};
  }

  std::mutex mutex_;
  SqliteDb db_;
};

}  // namespace

std::unique_ptr<DuelStore> open_duel_sqlite(const std::string& file) {
  return std::make_unique<DuelSqlite>(file);
}

std::unique_ptr<DuelStore> open_duel_store(const std::string& db_value) {
  // What sqlite_file_of does not recognize goes to PostgreSQL as it stands; no prefix is checked
  // here.
  if (auto file = sqlite_file_of(db_value)) return open_duel_sqlite(*file);
  return open_duel_postgres(db_value);
}

}  // namespace topbins::publisher
