/*
 * Keeps up to max_connections_ PostgreSQL connections and lends them out through acquire and
 * release. open_ counts idle, lent and still connecting ones alike, and mutex_ guards it together
 * with idle_. Whatever frees a place signals returned_, on which acquire waits.
 */
#include "publisher/PostgresDb.h"

#include <stdexcept>

namespace topbins::publisher {

namespace {
constexpr auto kWaitForConnection = std::chrono::seconds(10);
}  // namespace

// Appends with ? or, when the address already has a query, with &; a timeout already given is
// kept.
std::string with_connect_timeout(const std::string& address) {
  if (address.find("connect_timeout=") != std::string::npos) return address;
  return address + (address.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=5";
}

void create_schema(pqxx::transaction_base& tx, long long lock_key,
                   std::span<const char* const> schema) {
  // Held until the transaction ends, so processes sharing a key run the schema one after another.
  tx.exec_params("SELECT pg_advisory_xact_lock($1)", lock_key);
  for (const char* sql : schema) tx.exec(sql);
}

PgPool::PgPool(std::string address, std::size_t max_connections, Setup setup)
    : address_(std::move(address)), max_connections_(max_connections), setup_(std::move(setup)) {}

void PgPool::create(long long lock_key, std::span<const char* const> schema) {
  Lease c(*this);
  pqxx::work tx(*c);
  create_schema(tx, lock_key, schema);
  tx.commit();
}

std::unique_ptr<pqxx::connection> PgPool::acquire() {
  {
    std::unique_lock lock(mutex_);
    if (!returned_.wait_for(lock, kWaitForConnection,
                            [&] { return !idle_.empty() || open_ < max_connections_; }))
      throw std::runtime_error("postgresql: no free connection within 10 s");
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    ++open_;  // counted before connecting, so others wait rather than open more
  }
  // Connecting happens outside the lock, so a slow server does not hold up release. setup_ runs
  // once per new connection, not per loan.
  try {
    auto c = std::make_unique<pqxx::connection>(address_);
    if (setup_) setup_(*c);
    return c;
  } catch (const std::exception& e) {
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    // The place is free again; without this a waiter could sleep until its timeout.
    returned_.notify_one();
    throw std::runtime_error(std::string("postgresql: cannot connect: ") + e.what());
  }
}

void PgPool::release(std::unique_ptr<pqxx::connection> c) {
  {
    std::lock_guard lock(mutex_);
    if (c && c->is_open()) idle_.push_back(std::move(c));
    else --open_;  // broken: the next call opens a new one
  }
  returned_.notify_one();
}

}  // namespace topbins::publisher
