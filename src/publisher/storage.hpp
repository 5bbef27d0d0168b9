// Storage of the publisher service: the catalog, the requests and the clicks. One interface,
// two implementations (an embedded SQLite file and a shared PostgreSQL database) with the same
// schema and the same behaviour. Every value reaches the database as a statement parameter.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publisher/catalog.hpp"

namespace topbins::publisher {

// A request worth a row of its own: a promotion request with the caller's location, a click on
// a promotion, a house ad served, a click on a house ad.
struct Event {
  std::string at;          // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
  std::string day;         // UTC, "YYYY-MM-DD"
  std::string kind;        // see the kEvent* names
  std::string identifier;  // the application that asked (empty when the request does not say)
  std::string promoted;    // the application shown or clicked (empty when none)
  std::string client;      // the caller's address
  std::string city, country, region, platform, lon, lat;  // promotion requests only
};

inline constexpr const char* kEventPromotion = "promotion";      // NewRequest on the cp endpoint
inline constexpr const char* kEventPromotionClick = "cp_click";  // ClickUpdate
inline constexpr const char* kEventHouseAd = "house_ad";         // house-ad details served
inline constexpr const char* kEventHouseAdClick = "house_click";

// Per-day counter too frequent for a row per request (the ads-status requests); the service
// adds them up in memory and writes the sums.
struct CountDelta {
  std::string day;
  std::string identifier;
  std::string counter;
  std::int64_t count = 0;
};
inline constexpr const char* kCounterAdsStatus = "ads_status";

struct DailyCount {
  std::string day, identifier, counter;
  std::int64_t count = 0;
};

// Events grouped by day, kind, identifier and promoted.
struct EventCount {
  std::string day, kind, identifier, promoted;
  std::int64_t count = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // "sqlite" or "postgresql".
  virtual std::string backend() const = 0;

  // Catalog. add throws InvalidInput when the identifier exists; update and remove return
  // false when it does not. Every change raises the catalog version.
  virtual std::vector<App> list_apps() = 0;
  virtual std::optional<App> find_app(const std::string& identifier) = 0;
  virtual void add_app(const App& app) = 0;
  virtual bool update_app(const App& app) = 0;
  virtual bool remove_app(const std::string& identifier) = 0;
  // Adds or replaces every entry in one transaction.
  virtual void import_apps(const std::vector<App>& apps) = 0;
  virtual std::int64_t catalog_version() = 0;

  // Requests and clicks.
  virtual void record_event(const Event& event) = 0;
  virtual void add_counts(const std::vector<CountDelta>& deltas) = 0;
  // Records a click counted against the application last shown to its client by an event of
  // `shown_kind` asked by its identifier (any identifier when empty): `click.promoted` is found
  // in the same statement. `done` is called on a thread of the storage once the click is
  // committed (with nullptr) or failed (with what failed); clicks that arrive together share
  // one commit.
  virtual void record_click(Event click, const char* shown_kind,
                            std::function<void(std::exception_ptr)> done) = 0;
  // The application last shown to `client` by an event of `kind` asked by `identifier`
  // (any identifier when empty); empty when none.
  virtual std::string last_shown(const std::string& kind, const std::string& identifier,
                                 const std::string& client) = 0;

  // Statistics.
  virtual std::vector<EventCount> event_counts() = 0;
  virtual std::vector<DailyCount> daily_counts() = 0;
  // The newest events of one kind first.
  virtual std::vector<Event> recent_events(const std::string& kind, int limit) = 0;
};

// Opens the storage named by `--db`: "sqlite:FILE" or a "postgresql://..." (or "postgres://...")
// connection address, and creates the schema when it is missing.
// Throws std::runtime_error with a clear message when it cannot.
std::unique_ptr<Storage> open_storage(const std::string& db_value);

// The file of a "sqlite:FILE" `--db` value, or nullopt for a PostgreSQL address; throws
// std::runtime_error for anything else. The stores beside the service's open what it names.
std::optional<std::string> sqlite_file_of(const std::string& db_value);

std::unique_ptr<Storage> open_sqlite_storage(const std::string& file);
std::unique_ptr<Storage> open_postgres_storage(const std::string& address);

}  // namespace topbins::publisher
