// The admin tables in the service's PostgreSQL database. Their traffic is a few people's clicks,
// so one connection behind a mutex is enough; a broken one is opened again on the next call.
#include "publisher/PostgresDb.h"
#include "publisher/admin_store.hpp"

namespace topbins::publisher {
namespace {

// Run whenever a store is opened, so each statement must do nothing when its table exists. For the
// same reason a column added here does not reach a database that already has the table.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS admins ("
    " name TEXT PRIMARY KEY, password_hash TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions ("
    " token_hash TEXT PRIMARY KEY, name TEXT NOT NULL, csrf TEXT NOT NULL, expires BIGINT NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS audit ("
    " id BIGSERIAL PRIMARY KEY, at TEXT NOT NULL, who TEXT NOT NULL, what TEXT NOT NULL)",
};

// Any key; only the table creation of several processes starting at once takes it.
constexpr long long kSchemaLock = 0x74706261646d696eLL;

// Each method does its database work in one callback given to connection_.run and carries the
// result out through a captured local, since the pqxx result does not outlive the callback.
class PostgresAdminStore final : public AdminStore {
 public:
  explicit PostgresAdminStore(std::string address) : connection_(std::move(address)) {
    connection_.run([](pqxx::work& tx) { create_schema(tx, kSchemaLock, kSchema); });
  }

  bool add_admin(const std::string& name, const std::string& hash) override {
    bool added = false;
    connection_.run([&](pqxx::work& tx) {
      // A taken name inserts nothing and raises no error: zero affected rows become false and the
      // stored hash stays as it was. The database decides this in one statement, so of two
      // processes adding the same name only one gets true.
      added = tx.exec_params(
                    "INSERT INTO admins (name, password_hash) VALUES ($1, $2) "
                    "ON CONFLICT (name) DO NOTHING",
                    name, hash)
                  .affected_rows() == 1;
    });
    return added;
  }

  std::optional<std::string> password_hash(const std::string& name) override {
    std::optional<std::string> out;
    connection_.run([&](pqxx::work& tx) {
      auto r = tx.exec_params("SELECT password_hash FROM admins WHERE name = $1", name);
      if (!r.empty()) out = r[0][0].as<std::string>();
    });
    return out;
  }

  void add_session(const std::string& token_hash, const AdminSession& s,
                   std::int64_t now) override {
    connection_.run([&](pqxx::work& tx) {
      // Expired rows are cleared only here, so they may stay until the next login. A session is
      // over at the very second of `expires`: one with 1000 is still found at 999, but at 1000
      // this deletes it and find_session passes it over.
      tx.exec_params("DELETE FROM sessions WHERE expires <= $1", now);
      tx.exec_params(
          "INSERT INTO sessions (token_hash, name, csrf, expires) VALUES ($1, $2, $3, $4)",
          token_hash, s.name, s.csrf, s.expires);
    });
  }

  std::optional<AdminSession> find_session(const std::string& token_hash,
                                           std::int64_t now) override {
    std::optional<AdminSession> out;
    connection_.run([&](pqxx::work& tx) {
      auto r = tx.exec_params(
          "SELECT name, csrf, expires FROM sessions WHERE token_hash = $1 AND expires > $2",
          token_hash, now);
      if (!r.empty())
        out = AdminSession{r[0][0].as<std::string>(), r[0][1].as<std::string>(),
                           r[0][2].as<std::int64_t>()};
    });
    return out;
  }

  void remove_session(const std::string& token_hash) override {
    connection_.run([&](pqxx::work& tx) {
      // A hash that is not there deletes nothing and is no error, so ending a session twice does
      // no harm.
      tx.exec_params("DELETE FROM sessions WHERE token_hash = $1", token_hash);
    });
  }

  void audit(const AuditEntry& e) override {
    connection_.run([&](pqxx::work& tx) {
      tx.exec_params("INSERT INTO audit (at, who, what) VALUES ($1, $2, $3)", e.at, e.who, e.what);
    });
  }

  std::vector<AuditEntry> recent_audit(int limit) override {
    std::vector<AuditEntry> out;
    connection_.run([&](pqxx::work& tx) {
      // The id decides what is newest, not the text in `at`, so entries written in the same
      // millisecond still have a fixed order.
      for (const auto& row :
           tx.exec_params("SELECT at, who, what FROM audit ORDER BY id DESC LIMIT $1", limit))
        out.push_back(
            {row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>()});
    });
    return out;
  }

 private:
  PgConnection connection_;
};

}  // namespace

// admin_store.cpp declares this function itself and no header shares it, so both signatures must
// be changed together.
std::unique_ptr<AdminStore> open_postgres_admin_store(const std::string& address) {
  return std::make_unique<PostgresAdminStore>(address);
}

}  // namespace topbins::publisher
