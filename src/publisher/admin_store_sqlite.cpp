// The admin tables in the service's SQLite file, on a connection of their own (WAL: the service's
// connection and this one wait for each other through the busy timeout).
#include <mutex>

#include "publisher/SqliteDb.h"
#include "publisher/admin_store.hpp"

namespace topbins::publisher {
namespace {

// The columns match the PostgreSQL tables. An INTEGER PRIMARY KEY is SQLite's own row number and
// is filled in on insert, which is why audit() never names it.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS admins ("
    " name TEXT PRIMARY KEY, password_hash TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions ("
    " token_hash TEXT PRIMARY KEY, name TEXT NOT NULL, csrf TEXT NOT NULL, expires BIGINT NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS audit ("
    " id INTEGER PRIMARY KEY, at TEXT NOT NULL, who TEXT NOT NULL, what TEXT NOT NULL)",
};

// All callers share one connection, so each method holds the mutex from preparing its statement to
// reading the last column.
class SqliteAdminStore final : public AdminStore {
 public:
  // Each commit synced (SQLite's default): the admin tables' writes are few.
  explicit SqliteAdminStore(const std::string& file) : db_(file, {.synchronous_normal = false}) {
    for (const char* sql : kSchema) db_.exec(sql);
  }

  bool add_admin(const std::string& name, const std::string& hash) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare(
        "INSERT INTO admins (name, password_hash) VALUES (?, ?) "
        "ON CONFLICT (name) DO NOTHING");
    st.bind(name).bind(hash).step();
    // changes() speaks of the connection's latest write, so it has to be read before the lock is
    // released. It is 0 when the name was taken.
    return db_.changes() == 1;
  }

  std::optional<std::string> password_hash(const std::string& name) override {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare("SELECT password_hash FROM admins WHERE name = ?");
    st.bind(name);
    if (!st.step()) return std::nullopt;
    return st.text(0);
  }

  void add_session(const std::string& token_hash, const AdminSession& s,
                   std::int64_t now) override {
    std::lock_guard lock(mutex_);
    // No transaction joins this delete to the insert below. If the insert fails, the expired rows
    // are gone all the same, which loses nothing because find_session would not return them.
    db_.prepare("DELETE FROM sessions WHERE expires <= ?").bind(now).step();
    auto st =
        db_.prepare("INSERT INTO sessions (token_hash, name, csrf, expires) VALUES (?, ?, ?, ?)");
    st.bind(token_hash).bind(s.name).bind(s.csrf).bind(s.expires).step();
  }

  std::optional<AdminSession> find_session(const std::string& token_hash,
                                           std::int64_t now) override {
    std::lock_guard lock(mutex_);
    // The query tests the expiry itself, as an expired row stays in the table until the next
    // add_session.
    auto st = db_.prepare(
        "SELECT name, csrf, expires FROM sessions WHERE token_hash = ? AND expires > ?");
    st.bind(token_hash).bind(now);
    if (!st.step()) return std::nullopt;
    return AdminSession{st.text(0), st.text(1), st.integer(2)};
  }

  void remove_session(const std::string& token_hash) override {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM sessions WHERE token_hash = ?").bind(token_hash).step();
  }

  void audit(const AuditEntry& e) override {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO audit (at, who, what) VALUES (?, ?, ?)")
        .bind(e.at)
        .bind(e.who)
        .bind(e.what)
        .step();
  }

  std::vector<AuditEntry> recent_audit(int limit) override {
    std::lock_guard lock(mutex_);
    // SQLite reads a negative LIMIT as no limit while PostgreSQL refuses it, so callers should
    // pass zero or more.
    auto st = db_.prepare("SELECT at, who, what FROM audit ORDER BY id DESC LIMIT ?");
    st.bind(std::int64_t{limit});
    std::vector<AuditEntry> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
    return out;
  }

 private:
  // Guards db_. It is not recursive: a method that called another one of this class while holding
  // it would lock itself out.
  std::mutex mutex_;
  SqliteDb db_;
};

}  // namespace

std::unique_ptr<AdminStore> open_sqlite_admin_store(const std::string& file) {
  return std::make_unique<SqliteAdminStore>(file);
}

}  // namespace topbins::publisher
