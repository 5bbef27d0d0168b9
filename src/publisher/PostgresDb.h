// The service's PostgreSQL connections: each store (catalog and clicks, daily board, duels, admin
// tables) has connections of its own to the shared database. A busy store borrows them from a
// small pool (PgPool), the admin tables keep one (PgConnection); a broken connection is dropped
// and the next call opens a new one. Errors are pqxx's exceptions; a pool that cannot lend a
// connection throws std::runtime_error with "postgresql: ...".
#pragma once

#include <pqxx/pqxx>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace topbins::publisher {

// `address` with connect_timeout=5 when it names none: libpq waits for a connection without limit
// unless told, and a database that does not answer must not hold the service's threads.
std::string with_connect_timeout(const std::string& address);

// Creates the tables of `schema` in `tx` under the advisory lock `lock_key` (a number of the
// store's own), so that several processes starting at once do not race at creating them.
void create_schema(pqxx::transaction_base& tx, long long lock_key,
                   std::span<const char* const> schema);

class PgPool {
 public:
  // Called on each new connection, before its first use (to prepare statements on it).
  using Setup = std::function<void(pqxx::connection&)>;

  // At most `max_connections` open at once: a call beyond them waits up to 10 s for one to come
  // back, so that several processes on one database stay well inside its connection limit.
  PgPool(std::string address, std::size_t max_connections, Setup setup = {});
  PgPool(const PgPool&) = delete;
  PgPool& operator=(const PgPool&) = delete;

  // A pooled connection, given back on destruction unless it broke.
  class Lease {
   public:
    explicit Lease(PgPool& pool) : pool_(pool), c_(pool.acquire()) {}
    ~Lease() { pool_.release(std::move(c_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    pqxx::connection& operator*() { return *c_; }

   private:
    PgPool& pool_;
    std::unique_ptr<pqxx::connection> c_;
  };

  // Runs `schema` in one transaction (see create_schema).
  void create(long long lock_key, std::span<const char* const> schema);

 private:
  std::unique_ptr<pqxx::connection> acquire();
  void release(std::unique_ptr<pqxx::connection> c);

  const std::string address_;
  const std::size_t max_connections_;
  const Setup setup_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::size_t open_ = 0;  // lent and idle
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

// One connection behind a mutex, for a store whose traffic is a few people's clicks.
class PgConnection {
 public:
  explicit PgConnection(std::string address) : address_(std::move(address)) {}

  // Runs `work(tx)` in one transaction and commits it; the connection is opened (again) when
  // there is none or it broke.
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

 private:
  const std::string address_;
  std::mutex mutex_;
  std::unique_ptr<pqxx::connection> connection_;
};

}  // namespace topbins::publisher
