#include "publisher/SqliteDb.h"

#include <stdexcept>
#include <utility>

#include "publisher/log_text.hpp"

namespace topbins::publisher {

SqliteDb::SqliteDb(const std::string& file, SqliteOptions options) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string msg = "cannot open SQLite file \"" + quote(file) +
                      "\": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(msg);
  }
  sqlite3_busy_timeout(db_, 10000);
  try {
    exec("PRAGMA journal_mode=WAL");
    if (options.synchronous_normal) exec("PRAGMA synchronous=NORMAL");
    if (options.foreign_keys) exec("PRAGMA foreign_keys=ON");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteDb::~SqliteDb() {
  for (auto& [sql, st] : cache_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

void SqliteDb::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = std::string("sqlite: ") + sql + ": " + (err ? err : "error");
    sqlite3_free(err);
    throw std::runtime_error(msg);
  }
}

void SqliteDb::create(std::span<const char* const> schema) {
  SqliteTransaction tx(*this);
  for (const char* sql : schema) exec(sql);
  tx.commit();
}

SqliteStatement SqliteDb::prepare(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sqlite: prepare: ") + sqlite3_errmsg(db_));
  return SqliteStatement(db_, st, false);
}

SqliteStatement SqliteDb::cached(const char* sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sql + ": " + sqlite3_errmsg(db_));
    it = cache_.emplace(sql, st).first;
  }
  return SqliteStatement(db_, it->second, true);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_),
      st_(std::exchange(other.st_, nullptr)),
      cached_(other.cached_),
      index_(other.index_) {}

SqliteStatement::~SqliteStatement() {
  if (!st_) return;
  if (cached_) {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  } else {
    sqlite3_finalize(st_);
  }
}

SqliteStatement& SqliteStatement::bind(int at, const std::string& v) {
  if (sqlite3_bind_text(st_, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    fail("bind");
  index_ = at;
  return *this;
}

SqliteStatement& SqliteStatement::bind(int at, std::int64_t v) {
  if (sqlite3_bind_int64(st_, at, v) != SQLITE_OK) fail("bind");
  index_ = at;
  return *this;
}

SqliteStatement& SqliteStatement::bind(int at, double v) {
  if (sqlite3_bind_double(st_, at, v) != SQLITE_OK) fail("bind");
  index_ = at;
  return *this;
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(sqlite3_sql(st_));
}

std::string SqliteStatement::text(int col) const {
  const auto* p = sqlite3_column_text(st_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st_, col)) : "";
}

void SqliteStatement::fail(const std::string& what) const {
  throw std::runtime_error("sqlite: " + what + ": " + sqlite3_errmsg(db_));
}

}  // namespace topbins::publisher
