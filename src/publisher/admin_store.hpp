// What the publisher's pages keep: their accounts (a name and an Argon2id hash, never the
// password), the login sessions and the audit of every change made through them. The same tables
// (admins, sessions, audit) in the SQLite file or the PostgreSQL database of the service's --db,
// on a connection of their own, so that several service processes on one PostgreSQL database
// share the sessions. Every value reaches the database as a statement parameter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace topbins::publisher {

struct AdminSession {
  std::string name;     // the account
  std::string csrf;     // the token every form of this session carries
  std::int64_t expires = 0;  // Unix seconds
};

struct AuditEntry {
  std::string at;  // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
  std::string who;
  std::string what;
};

class AdminStore {
 public:
  virtual ~AdminStore() = default;

  // False when the name is taken.
  virtual bool add_admin(const std::string& name, const std::string& password_hash) = 0;
  virtual std::optional<std::string> password_hash(const std::string& name) = 0;

  // Sessions by the hash of their cookie's token; expired ones are removed as new ones come.
  virtual void add_session(const std::string& token_hash, const AdminSession& session,
                           std::int64_t now) = 0;
  // The session while it has not expired at `now`.
  virtual std::optional<AdminSession> find_session(const std::string& token_hash,
                                                   std::int64_t now) = 0;
  virtual void remove_session(const std::string& token_hash) = 0;

  virtual void audit(const AuditEntry& entry) = 0;
  // The newest first.
  virtual std::vector<AuditEntry> recent_audit(int limit) = 0;
};

// Opens the admin tables of a `--db` value ("sqlite:FILE" or "postgresql://..."), creating them when
// missing. Throws std::runtime_error with a clear message when it cannot.
std::unique_ptr<AdminStore> open_admin_store(const std::string& db_value);

// An account name: 1 to 64 letters, digits, '.', '_', '-'.
bool is_valid_admin_name(const std::string& name);

}  // namespace topbins::publisher
