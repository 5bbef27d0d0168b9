// The admin tables in the service's SQLite file, on a connection of their own (WAL: the service's
// connection and this one wait for each other through the busy timeout).
#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

#include "publisher/admin_store.hpp"
#include "publisher/log_text.hpp"

namespace topbins::publisher {
namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS admins ("
    " name TEXT PRIMARY KEY, password_hash TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions ("
    " token_hash TEXT PRIMARY KEY, name TEXT NOT NULL, csrf TEXT NOT NULL, expires BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS audit ("
    " id INTEGER PRIMARY KEY, at TEXT NOT NULL, who TEXT NOT NULL, what TEXT NOT NULL)",
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail("prepare");
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(const std::string& v) {
    if (sqlite3_bind_text(st_, ++index_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
      fail("bind");
    return *this;
  }
  Statement& bind(std::int64_t v) {
    if (sqlite3_bind_int64(st_, ++index_, v) != SQLITE_OK) fail("bind");
    return *this;
  }
  bool step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(sqlite3_sql(st_));
  }
  std::string text(int col) const {
    const auto* p = sqlite3_column_text(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st_, col)) : "";
  }
  std::int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("sqlite: " + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int index_ = 0;
};

class SqliteAdminStore final : public AdminStore {
 public:
  explicit SqliteAdminStore(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      std::string msg = "cannot open SQLite file \"" + quote(file) +
                        "\": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
      sqlite3_close(db_);
      throw std::runtime_error(msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    try {
      exec("PRAGMA journal_mode=WAL");
      for (const char* sql : kSchema) exec(sql);
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteAdminStore() override { sqlite3_close(db_); }

  bool add_admin(const std::string& name, const std::string& hash) override {
    std::lock_guard lock(mutex_);
    Statement st(db_,
                 "INSERT INTO admins (name, password_hash) VALUES (?, ?) "
                 "ON CONFLICT (name) DO NOTHING");
    st.bind(name).bind(hash).step();
    return sqlite3_changes(db_) == 1;
  }

  std::optional<std::string> password_hash(const std::string& name) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT password_hash FROM admins WHERE name = ?");
    st.bind(name);
    if (!st.step()) return std::nullopt;
    return st.text(0);
  }

  void add_session(const std::string& token_hash, const AdminSession& s,
                   std::int64_t now) override {
    std::lock_guard lock(mutex_);
    Statement(db_, "DELETE FROM sessions WHERE expires <= ?").bind(now).step();
    Statement st(db_, "INSERT INTO sessions (token_hash, name, csrf, expires) VALUES (?, ?, ?, ?)");
    st.bind(token_hash).bind(s.name).bind(s.csrf).bind(s.expires).step();
  }

  std::optional<AdminSession> find_session(const std::string& token_hash,
                                           std::int64_t now) override {
    std::lock_guard lock(mutex_);
    Statement st(db_,
                 "SELECT name, csrf, expires FROM sessions WHERE token_hash = ? AND expires > ?");
    st.bind(token_hash).bind(now);
    if (!st.step()) return std::nullopt;
    return AdminSession{st.text(0), st.text(1), st.integer(2)};
  }

  void remove_session(const std::string& token_hash) override {
    std::lock_guard lock(mutex_);
    Statement(db_, "DELETE FROM sessions WHERE token_hash = ?").bind(token_hash).step();
  }

  void audit(const AuditEntry& e) override {
    std::lock_guard lock(mutex_);
    Statement(db_, "INSERT INTO audit (at, who, what) VALUES (?, ?, ?)")
        .bind(e.at)
        .bind(e.who)
        .bind(e.what)
        .step();
  }

  std::vector<AuditEntry> recent_audit(int limit) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT at, who, what FROM audit ORDER BY id DESC LIMIT ?");
    st.bind(std::int64_t{limit});
    std::vector<AuditEntry> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
    return out;
  }

 private:
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = std::string("sqlite: ") + sql + ": " + (err ? err : "error");
      sqlite3_free(err);
      throw std::runtime_error(msg);
    }
  }

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<AdminStore> open_sqlite_admin_store(const std::string& file) {
  return std::make_unique<SqliteAdminStore>(file);
}

}  // namespace topbins::publisher
