// The admin tables in the service's PostgreSQL database. Their traffic is a few people's clicks,
// so one connection behind a mutex is enough; a broken one is opened again on the next call.
#include <pqxx/pqxx>

#include <mutex>

#include "publisher/admin_store.hpp"

namespace topbins::publisher {
namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS admins ("
    " name TEXT PRIMARY KEY, password_hash TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions ("
    " token_hash TEXT PRIMARY KEY, name TEXT NOT NULL, csrf TEXT NOT NULL, expires BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS audit ("
    " id BIGSERIAL PRIMARY KEY, at TEXT NOT NULL, who TEXT NOT NULL, what TEXT NOT NULL)",
};

// Any key; only the table creation of several processes starting at once takes it.
constexpr long long kSchemaLock = 0x74706261646d696eLL;

class PostgresAdminStore final : public AdminStore {
 public:
  explicit PostgresAdminStore(std::string address) : address_(std::move(address)) {
    run([](pqxx::work& tx) {
      tx.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLock);
      for (const char* sql : kSchema) tx.exec(sql);
    });
  }

  bool add_admin(const std::string& name, const std::string& hash) override {
    bool added = false;
    run([&](pqxx::work& tx) {
      added = tx.exec_params("INSERT INTO admins (name, password_hash) VALUES ($1, $2) "
                             "ON CONFLICT (name) DO NOTHING",
                             name, hash)
                  .affected_rows() == 1;
    });
    return added;
  }

  std::optional<std::string> password_hash(const std::string& name) override {
    std::optional<std::string> out;
    run([&](pqxx::work& tx) {
      auto r = tx.exec_params("SELECT password_hash FROM admins WHERE name = $1", name);
      if (!r.empty()) out = r[0][0].as<std::string>();
    });
    return out;
  }

  void add_session(const std::string& token_hash, const AdminSession& s,
                   std::int64_t now) override {
    run([&](pqxx::work& tx) {
      tx.exec_params("DELETE FROM sessions WHERE expires <= $1", now);
      tx.exec_params(
          "INSERT INTO sessions (token_hash, name, csrf, expires) VALUES ($1, $2, $3, $4)",
          token_hash, s.name, s.csrf, s.expires);
    });
  }

  std::optional<AdminSession> find_session(const std::string& token_hash,
                                           std::int64_t now) override {
    std::optional<AdminSession> out;
    run([&](pqxx::work& tx) {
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
    run([&](pqxx::work& tx) {
      tx.exec_params("DELETE FROM sessions WHERE token_hash = $1", token_hash);
    });
  }

  void audit(const AuditEntry& e) override {
    run([&](pqxx::work& tx) {
      tx.exec_params("INSERT INTO audit (at, who, what) VALUES ($1, $2, $3)", e.at, e.who, e.what);
    });
  }

  std::vector<AuditEntry> recent_audit(int limit) override {
    std::vector<AuditEntry> out;
    run([&](pqxx::work& tx) {
      for (const auto& row :
           tx.exec_params("SELECT at, who, what FROM audit ORDER BY id DESC LIMIT $1", limit))
        out.push_back(
            {row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>()});
    });
    return out;
  }

 private:
  // One transaction on the connection, opened (again) when there is none or it broke.
  template <class Work>
  void run(Work work) {
    std::lock_guard lock(mutex_);
    if (!connection_ || !connection_->is_open())
      connection_ = std::make_unique<pqxx::connection>(address_);
    try {
      pqxx::work tx(*connection_);
      work(tx);
      tx.commit();
    } catch (const pqxx::broken_connection&) {
      connection_.reset();
      throw;
    }
  }

  const std::string address_;
  std::mutex mutex_;
  std::unique_ptr<pqxx::connection> connection_;
};

}  // namespace

std::unique_ptr<AdminStore> open_postgres_admin_store(const std::string& address) {
  return std::make_unique<PostgresAdminStore>(address);
}

}  // namespace topbins::publisher
