/*
 * Chooses the database behind the admin store by the prefix of the --db value, and checks account
 * names.
 */
#include "publisher/admin_store.hpp"

#include <stdexcept>

#include "publisher/log_text.hpp"

namespace topbins::publisher {

std::unique_ptr<AdminStore> open_sqlite_admin_store(const std::string& file);
std::unique_ptr<AdminStore> open_postgres_admin_store(const std::string& address);

std::unique_ptr<AdminStore> open_admin_store(const std::string& db_value) {
  // The prefix is 7 characters long: "sqlite:a.db" opens "a.db", while a bare "sqlite:" falls
  // through to the error.
  if (db_value.rfind("sqlite:", 0) == 0 && db_value.size() > 7)
    return open_sqlite_admin_store(db_value.substr(7));
  if (db_value.rfind("postgresql://", 0) == 0 || db_value.rfind("postgres://", 0) == 0)
    return open_postgres_admin_store(db_value);
  throw std::runtime_error("--db must be sqlite:FILE or postgresql://... (got \"" +
                           quote(db_value) + "\")");
}

bool is_valid_admin_name(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  // Plain ASCII ranges, so the locale has no say and bytes of accented letters are refused.
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace topbins::publisher
