// Storage of the online duels: a duel (its long and short codes, seed, the two names, hashes of
// the two secrets, when it was made, its state) and its steps (a side's five shots, one keep
// against one shot, with the outcome the verifier decided). Beside the service's own storage, on
// the same database (`--db`) through a connection of its own; SQLite and PostgreSQL have the same
// schema and the same answers. A step is stored once: (duel, role, kind, index) is unique.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace topbins::publisher {

struct DuelRecord {
  std::string code;        // base64url, 128 random bits
  std::string short_code;  // 6 characters for typing
  std::int64_t seed = 0;
  std::string name_a, name_b;                // name_b empty until the friend joins
  std::string secret_a_hash, secret_b_hash;  // hex SHA-256; secret_b_hash empty until the join
  std::string created;                       // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
  std::string state;  // "a_shoots", "b_keeps", "b_shoots", "a_keeps", "finished"
};

struct DuelStep {
  std::string duel;        // DuelRecord::code
  std::string role;        // "a" or "b"
  std::string kind;        // "shots" or "keep"
  std::int64_t index = 0;  // 0 for shots; the shot kept for keep
  std::string body;        // the step's input as the service serializes it
  std::string body_hash;   // hex SHA-256 of `body`
  std::string outcome;     // keep: "goal" or "no goal"; shots: empty
  std::string at;          // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
};

class DuelStore {
 public:
  virtual ~DuelStore() = default;
  virtual std::string backend() const = 0;

  // False (and nothing stored) when the code or the short code is taken already.
  virtual bool create(const DuelRecord& duel) = 0;
  virtual std::optional<DuelRecord> find(const std::string& code) = 0;
  virtual std::optional<DuelRecord> find_short(const std::string& short_code) = 0;
  // Sets the friend's name and secret hash; false when somebody joined already.
  virtual bool join(const std::string& code, const std::string& name,
                    const std::string& secret_hash) = 0;
  // The duel's steps in the order they were stored.
  virtual std::vector<DuelStep> steps(const std::string& code) = 0;
  // Stores `step` and moves the duel from `from` to `to` in one transaction. False (and nothing
  // changed) when the duel is no longer in `from` or the step is stored already.
  virtual bool add_step(const DuelStep& step, const std::string& from, const std::string& to) = 0;
};

// Opens the duel store on the database of a `--db` value ("sqlite:FILE", "postgresql://...")
// and creates its tables when they are missing. Throws std::runtime_error when it cannot.
std::unique_ptr<DuelStore> open_duel_store(const std::string& db_value);

std::unique_ptr<DuelStore> open_duel_sqlite(const std::string& file);
std::unique_ptr<DuelStore> open_duel_postgres(const std::string& address);

namespace duel_sql {

inline constexpr const char* kDuelColumns =
    "SELECT code, short_code, seed, name_a, name_b, secret_a_hash, secret_b_hash, created, state"
    " FROM duels";
inline constexpr const char* kStepColumns =
    "SELECT duel, role, kind, idx, body, body_hash, outcome, at FROM duel_steps";

}  // namespace duel_sql

}  // namespace topbins::publisher
