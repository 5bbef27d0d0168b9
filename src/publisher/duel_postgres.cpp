// The duel store on the shared PostgreSQL database: a small pool of connections of its own. A
// step sent at once to two service processes is stored once: the unique (duel, role, kind, index)
// and the state the duel must still be in decide.
#include <stdexcept>
#include <string>
#include <vector>

#include "publisher/PostgresDb.h"
#include "publisher/duel_store.hpp"

namespace topbins::publisher {
namespace {

// IF NOT EXISTS leaves an existing table as it is, so a column changed here does not reach a
// database already in use. The UNIQUE constraints are what the ON CONFLICT clauses below act on.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS duels ("
    " code TEXT PRIMARY KEY, short_code TEXT NOT NULL UNIQUE, seed BIGINT NOT NULL,"
    " name_a TEXT NOT NULL, name_b TEXT NOT NULL, secret_a_hash TEXT NOT NULL,"
    " secret_b_hash TEXT NOT NULL, created TEXT NOT NULL, state TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS duel_steps ("
    " id BIGSERIAL PRIMARY KEY, duel TEXT NOT NULL REFERENCES duels (code), role TEXT NOT NULL,"
    " kind TEXT NOT NULL, idx INTEGER NOT NULL, body TEXT NOT NULL, body_hash TEXT NOT NULL,"
    " outcome TEXT NOT NULL, at TEXT NOT NULL, UNIQUE (duel, role, kind, idx))",
};

// Taken while several processes starting at once create the tables.
constexpr long long kSchemaLock = 0x7470626475656c73LL;
constexpr std::size_t kMaxConnections = 8;

// Holds no lock: conditions inside the SQL settle races, between processes as well as threads. In
// each method the transaction is declared after the lease, so it ends before the connection is
// given up.
class DuelPostgres final : public DuelStore {
 public:
  explicit DuelPostgres(std::string address) : pool_(std::move(address), kMaxConnections) {
    pool_.create(kSchemaLock, kSchema);
  }

  std::string backend() const override { return "postgresql"; }

  // ON CONFLICT without a target covers both unique columns, so a taken code and a taken short
  // code alike give no row instead of an exception; the caller cannot tell which it was.
  bool create(const DuelRecord& d) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    auto r = tx.exec_params(
        "INSERT INTO duels (code, short_code, seed, name_a, name_b, secret_a_hash, secret_b_hash,"
        " created, state) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT DO NOTHING"
        " RETURNING code",
        d.code, d.short_code, d.seed, d.name_a, d.name_b, d.secret_a_hash, d.secret_b_hash,
        d.created, d.state);
    if (r.empty()) return false;
    tx.commit();
    return true;
  }

  std::optional<DuelRecord> find(const std::string& code) override { return find_by("code", code); }
  std::optional<DuelRecord> find_short(const std::string& short_code) override {
    return find_by("short_code", short_code);
  }

  // The test for an empty hash sits in the UPDATE itself, so of two friends joining at once the
  // second waits for the first's row lock, then matches nothing and gets false. An unknown code
  // gives false too.
  bool join(const std::string& code, const std::string& name,
            const std::string& secret_hash) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    auto r = tx.exec_params(
        "UPDATE duels SET name_b = $1, secret_b_hash = $2 WHERE code = $3 AND secret_b_hash = ''"
        " RETURNING code",
        name, secret_hash, code);
    if (r.empty()) return false;
    tx.commit();
    return true;
  }

  std::vector<DuelStep> steps(const std::string& code) override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    std::vector<DuelStep> out;
    // The row numbers follow the column order of kStepColumns and the field order of DuelStep, so
    // all three change together. An unknown code gives an empty list.
    for (const auto& row :
         tx.exec_params(std::string(duel_sql::kStepColumns) + " WHERE duel = $1 ORDER BY id", code))
      out.push_back({row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>(),
                     row[3].as<std::int64_t>(), row[4].as<std::string>(), row[5].as<std::string>(),
                     row[6].as<std::string>(), row[7].as<std::string>()});
    return out;
  }

  bool add_step(const DuelStep& s, const std::string& from, const std::string& to) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    // The UPDATE comes first because it locks the duel's row: a rival step waits here and then
    // tests the state the winner left. When `from` equals `to` the state test passes for both, and
    // the unique key of the INSERT below refuses the repeat.
    auto moved =
        tx.exec_params("UPDATE duels SET state = $1 WHERE code = $2 AND state = $3 RETURNING code",
                       to, s.duel, from);
    if (moved.empty()) return false;
    auto r = tx.exec_params(
        "INSERT INTO duel_steps (duel, role, kind, idx, body, body_hash, outcome, at)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT DO NOTHING RETURNING id",
        s.duel, s.role, s.kind, s.index, s.body, s.body_hash, s.outcome, s.at);
    if (r.empty()) return false;  // the transaction ends unfinished: the state's change too
    tx.commit();
    return true;
  }

 private:
  std::optional<DuelRecord> find_by(const char* column, const std::string& value) {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    // A parameter cannot stand for a column name, so it is pasted into the text: pass only
    // literals, as find and find_short do.
    auto r =
        tx.exec_params(std::string(duel_sql::kDuelColumns) + " WHERE " + column + " = $1", value);
    if (r.empty()) return std::nullopt;
    const auto& row = r[0];
    return DuelRecord{row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::int64_t>(),
                      row[3].as<std::string>(), row[4].as<std::string>(), row[5].as<std::string>(),
                      row[6].as<std::string>(), row[7].as<std::string>(), row[8].as<std::string>()};
  }

  PgPool pool_;
};

}  // namespace

std::unique_ptr<DuelStore> open_duel_postgres(const std::string& address) {
  return std::make_unique<DuelPostgres>(with_connect_timeout(address));
}

}  // namespace topbins::publisher
