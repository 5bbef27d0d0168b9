// The service's SQLite connections: every store (catalog and clicks, daily board, duels, admin
// tables) opens its own connection to the one file, in WAL mode so that they do not block each
// other's reads, and waits for the others' writes through a busy timeout. A store serialises its
// own calls on its connection; these classes add no locking of their own. Errors are thrown as
// std::runtime_error: "sqlite: " and what failed (the statement, "prepare" or "bind"), then
// SQLite's message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace topbins::publisher {

// How a store's connection is set up.
struct SqliteOptions {
  bool foreign_keys = false;       // PRAGMA foreign_keys=ON
  bool synchronous_normal = true;  // PRAGMA synchronous=NORMAL: a WAL commit is not synced
};

class SqliteStatement;

class SqliteDb {
 public:
  // Opens (or creates) `file` in WAL mode with a 10 s busy timeout, without SQLite's own mutex
  // (the store's is the one). Throws with "cannot open SQLite file ..." when it cannot.
  SqliteDb(const std::string& file, SqliteOptions options);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs statements without parameters, one after the other.
  void exec(const char* sql);
  // Runs `schema` in one BEGIN IMMEDIATE transaction.
  void create(std::span<const char* const> schema);

  // A statement of its own, finalized with it: for statements run now and then.
  SqliteStatement prepare(const std::string& sql);
  // The connection's prepared statement of `sql`, kept for the next call: for the frequent ones.
  // `sql` must outlive the connection (a literal).
  SqliteStatement cached(const char* sql);

  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const { return sqlite3_changes(db_); }
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> cache_;
};

// A prepared statement with its parameters bound in order (`bind(v)`) or by number
// (`bind(at, v)`, for a parameter named in several places). A cached statement is reset on
// destruction so that it can be used again; an own one is finalized.
class SqliteStatement {
 public:
  SqliteStatement(SqliteStatement&& other) noexcept;
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  SqliteStatement& operator=(SqliteStatement&&) = delete;

  SqliteStatement& bind(int at, const std::string& v);
  SqliteStatement& bind(int at, std::int64_t v);
  SqliteStatement& bind(int at, double v);

  // The parameter after the last one bound.
  SqliteStatement& bind(const std::string& v) { return bind(index_ + 1, v); }
  SqliteStatement& bind(const char* v) { return bind(index_ + 1, std::string(v)); }
  SqliteStatement& bind(std::int64_t v) { return bind(index_ + 1, v); }
  SqliteStatement& bind(int v) { return bind(index_ + 1, static_cast<std::int64_t>(v)); }
  SqliteStatement& bind(bool v) { return bind(index_ + 1, static_cast<std::int64_t>(v ? 1 : 0)); }
  SqliteStatement& bind(double v) { return bind(index_ + 1, v); }

  // True while a row is there.
  bool step();
  // Steps through every row.
  void run() {
    while (step()) {}
  }

  std::string text(int col) const;
  std::int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
  double real(int col) const { return sqlite3_column_double(st_, col); }

 private:
  friend class SqliteDb;
  SqliteStatement(sqlite3* db, sqlite3_stmt* st, bool cached) : db_(db), st_(st), cached_(cached) {}
  [[noreturn]] void fail(const std::string& what) const;

  sqlite3* db_;
  sqlite3_stmt* st_;
  bool cached_;
  int index_ = 0;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
  ~SqliteTransaction() {
    if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void commit() {
    db_.exec("COMMIT");
    done_ = true;
  }

 private:
  SqliteDb& db_;
  bool done_ = false;
};

}  // namespace topbins::publisher
