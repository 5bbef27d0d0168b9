// The shared storage: one PostgreSQL database for several service processes behind a load
// balancer. Each thread borrows a connection from a small pool; a broken connection is dropped
// and the next request opens a new one. Counters are added with upserts, so processes never
// overwrite each other's sums. Clicks that arrive together go in one prepared statement, which
// finds what each counts against and inserts them all: one round trip and one commit a group.
#include <stdexcept>
#include <string>
#include <vector>

#include "publisher/PostgresDb.h"
#include "publisher/commit_group.hpp"
#include "publisher/storage.hpp"

namespace topbins::publisher {
namespace {

// Runs again at each start, so every statement leaves what it finds alone: IF NOT EXISTS for
// tables and the index, DO NOTHING for the version row. A changed column here therefore does not
// reach a table that exists already. The version row has to be there because bump_version is a
// plain UPDATE and would otherwise change nothing. events_by_client starts with kind and client
// and ends with id, the columns by which a client's last shown event is looked up.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS apps ("
    " identifier TEXT PRIMARY KEY, title TEXT NOT NULL, subtitle TEXT NOT NULL,"
    " platforms TEXT NOT NULL, ads INTEGER NOT NULL, promote INTEGER NOT NULL,"
    " weight DOUBLE PRECISION NOT NULL)",
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BIGINT NOT NULL)",
    "INSERT INTO meta (key, value) VALUES ('catalog_version', 0) ON CONFLICT (key) DO NOTHING",
    "CREATE TABLE IF NOT EXISTS events ("
    " id BIGSERIAL PRIMARY KEY, at TEXT NOT NULL, day TEXT NOT NULL, kind TEXT NOT NULL,"
    " identifier TEXT NOT NULL, promoted TEXT NOT NULL, client TEXT NOT NULL,"
    " city TEXT NOT NULL, country TEXT NOT NULL, region TEXT NOT NULL, platform TEXT NOT NULL,"
    " lon TEXT NOT NULL, lat TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS events_by_client ON events (kind, client, identifier, id)",
    "CREATE TABLE IF NOT EXISTS daily_counts ("
    " day TEXT NOT NULL, identifier TEXT NOT NULL, counter TEXT NOT NULL, count BIGINT NOT NULL,"
    " PRIMARY KEY (day, identifier, counter))",
};

// Any key; only the schema creation of several processes starting at once takes it.
constexpr long long kSchemaLock = 0x7470627368656d61LL;

// Connections one process opens at most (see PgPool).
constexpr std::size_t kMaxConnections = 16;

// Groups of clicks committing at once (each on a connection of its own), and the largest group.
constexpr std::size_t kClickGroups = 2;
constexpr std::size_t kMaxClickGroup = 1000;

// The clicks of a group, one array a column, in arrival order; each one's promoted is the last
// event of its shown kind for the same client and identifier (any identifier when it has none).
constexpr const char* kInsertClicks = "insert_clicks";
// $5 carries the shown kind, not a promoted value; promoted is worked out by the subqueries and
// becomes '' when no event matches. The subqueries see the table as it was when the statement
// began, so a shown event must be committed before then to be found, and clicks of one group never
// see each other. ORDER BY c.n hands out the ids in arrival order, on which every "last event"
// lookup by id relies.
const char* const kInsertClicksSql =
    "INSERT INTO events (at, day, kind, identifier, promoted, client, city, country, region,"
    " platform, lon, lat)"
    " SELECT c.at, c.day, c.kind, c.identifier, COALESCE(CASE WHEN c.identifier = '' THEN"
    " (SELECT e.promoted FROM events e WHERE e.kind = c.shown AND e.client = c.client"
    " ORDER BY e.id DESC LIMIT 1) ELSE"
    " (SELECT e.promoted FROM events e WHERE e.kind = c.shown AND e.client = c.client"
    " AND e.identifier = c.identifier ORDER BY e.id DESC LIMIT 1) END, ''),"
    " c.client, c.city, c.country, c.region, c.platform, c.lon, c.lat"
    " FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[],"
    " $7::text[], $8::text[], $9::text[], $10::text[], $11::text[], $12::text[])"
    " WITH ORDINALITY AS c(at, day, kind, identifier, shown, client, city, country, region,"
    " platform, lon, lat, n)"
    " ORDER BY c.n";

// A text array literal: every element quoted, its quotes and backslashes escaped.
class TextArray {
 public:
  // The first element opens the brace and later ones put a comma before themselves, so an empty
  // text_ means no element yet. Adding a"b and then an empty string gives {"a\"b","" with the
  // brace still open. The quotes matter even for simple values: an unquoted NULL would be read as
  // a null element, and an unquoted empty string is not valid in an array.
  void add(const std::string& v) {
    text_ += text_.empty() ? "{\"" : ",\"";
    for (char ch : v) {
      if (ch == '"' || ch == '\\') text_ += '\\';
      text_ += ch;
    }
    text_ += '"';
  }
  // The closing brace goes on a copy, so elements can still be added afterwards.
  std::string str() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

// Each call takes its own lease and transaction and keeps no other state, apart from clicks, which
// pass through clicks_. The lease is declared before the transaction in every method, so the
// transaction ends before its connection goes back to the pool. A pqxx::work left without
// commit(), by an early return or an exception, rolls back.
class PostgresStorage final : public Storage {
 public:
  // A prepared statement belongs to one database session, so its preparation is handed to the pool
  // as set-up for a connection instead of being done once here.
  explicit PostgresStorage(std::string address)
      : pool_(std::move(address), kMaxConnections,
              [](pqxx::connection& c) { c.prepare(kInsertClicks, kInsertClicksSql); }) {
    pool_.create(kSchemaLock, kSchema);
  }

  std::string backend() const override { return "postgresql"; }

  // COLLATE "C" sorts by bytes, so the order is the same whatever locale the database was created
  // with. The column list must stay in the order read_app expects, here and in find_app.
  std::vector<App> list_apps() override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    auto r = tx.exec(
        "SELECT identifier, title, subtitle, platforms, ads, promote, weight FROM apps "
        "ORDER BY identifier COLLATE \"C\"");
    std::vector<App> apps;
    for (const auto& row : r) apps.push_back(read_app(row));
    return apps;
  }

  std::optional<App> find_app(const std::string& identifier) override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    auto r = tx.exec_params(
        "SELECT identifier, title, subtitle, platforms, ads, promote, weight FROM apps "
        "WHERE identifier = $1",
        identifier);
    if (r.empty()) return std::nullopt;
    return read_app(r[0]);
  }

  void add_app(const App& app) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    auto r = tx.exec_params(
        "INSERT INTO apps (identifier, title, subtitle, platforms, ads, promote, weight) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (identifier) DO NOTHING",
        app.identifier, app.title, app.subtitle, platform_list(app), app.ads ? 1 : 0,
        app.promote ? 1 : 0, app.weight);
    // DO NOTHING turns a taken identifier into zero affected rows instead of a database error.
    // Throwing here leaves the transaction uncommitted and the catalog version as it was.
    if (r.affected_rows() == 0)
      throw InvalidInput("application \"" + app.identifier + "\" exists already");
    bump_version(tx);
    tx.commit();
  }

  // Returns false, with the version untouched, when no row has the identifier. PostgreSQL counts
  // matched rows, not changed ones, so saving an application with the values it already has still
  // returns true and raises the version.
  bool update_app(const App& app) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    auto r = tx.exec_params(
        "UPDATE apps SET title = $1, subtitle = $2, platforms = $3, ads = $4, promote = $5, "
        "weight = $6 WHERE identifier = $7",
        app.title, app.subtitle, platform_list(app), app.ads ? 1 : 0, app.promote ? 1 : 0,
        app.weight, app.identifier);
    if (r.affected_rows() == 0) return false;
    bump_version(tx);
    tx.commit();
    return true;
  }

  bool remove_app(const std::string& identifier) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    auto r = tx.exec_params("DELETE FROM apps WHERE identifier = $1", identifier);
    if (r.affected_rows() == 0) return false;
    bump_version(tx);
    tx.commit();
    return true;
  }

  // All or nothing: an error on one application undoes those before it. Applications missing from
  // the list stay in the table. An identifier listed twice is no error, since each has its own
  // statement, and the later entry wins. The version goes up once for the whole import, even for
  // an empty list.
  void import_apps(const std::vector<App>& apps) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    for (const auto& app : apps) {
      tx.exec_params(
          "INSERT INTO apps (identifier, title, subtitle, platforms, ads, promote, weight) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (identifier) DO UPDATE SET "
          "title = excluded.title, subtitle = excluded.subtitle, platforms = excluded.platforms,"
          " ads = excluded.ads, promote = excluded.promote, weight = excluded.weight",
          app.identifier, app.title, app.subtitle, platform_list(app), app.ads ? 1 : 0,
          app.promote ? 1 : 0, app.weight);
    }
    bump_version(tx);
    tx.commit();
  }

  // Grows by one with each committed catalog change, so comparing it with a remembered value tells
  // whether the catalog has to be read again. 0 also stands for a missing row.
  std::int64_t catalog_version() override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    auto r = tx.exec("SELECT value FROM meta WHERE key = 'catalog_version'");
    return r.empty() ? 0 : r[0][0].as<std::int64_t>();
  }

  void record_event(const Event& e) override {
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    tx.exec_params(
        "INSERT INTO events (at, day, kind, identifier, promoted, client, city, country, region,"
        " platform, lon, lat) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
        e.at, e.day, e.kind, e.identifier, e.promoted, e.client, e.city, e.country, e.region,
        e.platform, e.lon, e.lat);
    tx.commit();
  }

  // The addition happens in the database: a row holding 5 with a delta of 3 becomes 8, and a
  // missing row starts at 3. All deltas commit together, so after a failure none of them has been
  // counted. Calling again with deltas that were committed would count them twice.
  void add_counts(const std::vector<CountDelta>& deltas) override {
    if (deltas.empty()) return;
    PgPool::Lease c(pool_);
    pqxx::work tx(*c);
    for (const auto& d : deltas) {
      tx.exec_params(
          "INSERT INTO daily_counts (day, identifier, counter, count) VALUES ($1, $2, $3, $4) "
          "ON CONFLICT (day, identifier, counter) DO UPDATE SET count = daily_counts.count + "
          "excluded.count",
          d.day, d.identifier, d.counter, d.count);
    }
    tx.commit();
  }

  // The click is written as part of a group, and the outcome goes to done rather than to the
  // caller. Only the pointer shown_kind is kept, so its text must live until the group is written,
  // as a string literal does. The promoted value in click is ignored; the insert finds its own.
  void record_click(Event click, const char* shown_kind,
                    std::function<void(std::exception_ptr)> done) override {
    clicks_.submit({std::move(click), shown_kind}, std::move(done));
  }

  // An empty identifier matches any, and "" comes back when nothing matches. kInsertClicksSql
  // applies the same rule to clicks, so a change to one belongs in the other.
  std::string last_shown(const std::string& kind, const std::string& identifier,
                         const std::string& client) override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    auto r = tx.exec_params(
        "SELECT promoted FROM events WHERE kind = $1 AND client = $2 AND ($3 = '' OR identifier = "
        "$3) "
        "ORDER BY id DESC LIMIT 1",
        kind, client, identifier);
    return r.empty() ? "" : r[0][0].as<std::string>();
  }

  std::vector<EventCount> event_counts() override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    auto r = tx.exec(
        "SELECT day, kind, identifier, promoted, COUNT(*) FROM events "
        "GROUP BY day, kind, identifier, promoted "
        "ORDER BY day, kind COLLATE \"C\", identifier COLLATE \"C\", promoted COLLATE \"C\"");
    std::vector<EventCount> out;
    for (const auto& row : r) {
      out.push_back({row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>(),
                     row[3].as<std::string>(), row[4].as<std::int64_t>()});
    }
    return out;
  }

  std::vector<DailyCount> daily_counts() override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    auto r = tx.exec(
        "SELECT day, identifier, counter, count FROM daily_counts "
        "ORDER BY day, identifier COLLATE \"C\", counter COLLATE \"C\"");
    std::vector<DailyCount> out;
    for (const auto& row : r) {
      out.push_back({row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>(),
                     row[3].as<std::int64_t>()});
    }
    return out;
  }

  // Newest first, by id rather than by the at text.
  std::vector<Event> recent_events(const std::string& kind, int limit) override {
    PgPool::Lease c(pool_);
    pqxx::read_transaction tx(*c);
    auto r = tx.exec_params(
        "SELECT at, day, kind, identifier, promoted, client, city, country, region, platform, lon, "
        "lat "
        "FROM events WHERE kind = $1 ORDER BY id DESC LIMIT $2",
        kind, limit);
    std::vector<Event> out;
    for (const auto& row : r) {
      Event e;
      // Pointers in the order of the SELECT's columns, so one loop fills the event. A new column
      // needs its place in the query, in this table and in the loop's count.
      std::string* fields[] = {&e.at,       &e.day,      &e.kind, &e.identifier,
                               &e.promoted, &e.client,   &e.city, &e.country,
                               &e.region,   &e.platform, &e.lon,  &e.lat};
      for (int i = 0; i < 12; ++i) *fields[i] = row[i].as<std::string>();
      out.push_back(std::move(e));
    }
    return out;
  }

 private:
  // Reads by position: identifier, title, subtitle, platforms, ads, promote, weight. A platform
  // list that does not parse costs only this application its platforms, so one bad row cannot make
  // list_apps fail for the whole catalog.
  static App read_app(const pqxx::row& row) {
    App app;
    app.identifier = row[0].as<std::string>();
    app.title = row[1].as<std::string>();
    app.subtitle = row[2].as<std::string>();
    try {
      parse_platform_list(row[3].as<std::string>(), app.android, app.ios);
    } catch (const InvalidInput&) {
      app.android = app.ios = false;  // a hand-edited row; never a candidate
    }
    app.ads = row[4].as<int>() != 0;
    app.promote = row[5].as<int>() != 0;
    app.weight = row[6].as<double>();
    return app;
  }

  // Must run in the transaction that changes the catalog, so readers see the new version and the
  // change together. The updated row stays locked until commit, so a second writer waits and then
  // adds to the committed value: two changes at 7 end at 9.
  static void bump_version(pqxx::work& tx) {
    tx.exec("UPDATE meta SET value = value + 1 WHERE key = 'catalog_version'");
  }

  struct Click {
    Event event;
    const char* shown_kind;
  };

  // One statement, so one round trip and one commit, for the whole group.
  void commit_clicks(const std::vector<Click>& group) {
    TextArray col[12];
    for (const Click& c : group) {
      const Event& e = c.event;
      // Index i becomes parameter $i+1 of kInsertClicksSql. The nullptr at index 4 marks the place
      // of promoted, where the loop puts the shown kind as $5.
      const std::string* fields[] = {&e.at,     &e.day,      &e.kind, &e.identifier,
                                     nullptr,   &e.client,   &e.city, &e.country,
                                     &e.region, &e.platform, &e.lon,  &e.lat};
      for (int i = 0; i < 12; ++i) col[i].add(fields[i] ? *fields[i] : std::string(c.shown_kind));
    }
    // Taken only once the arrays are built, so the connection is not held during that work.
    PgPool::Lease c(pool_);
    // A single statement is atomic by itself, so no BEGIN and COMMIT round trips are needed. If it
    // fails, no click of the group is stored and the exception leaves through the group's
    // callback.
    pqxx::nontransaction tx(*c);
    tx.exec_prepared(kInsertClicks, col[0].str(), col[1].str(), col[2].str(), col[3].str(),
                     col[4].str(), col[5].str(), col[6].str(), col[7].str(), col[8].str(),
                     col[9].str(), col[10].str(), col[11].str());
  }

  PgPool pool_;
  // Declared last: stopped (its last groups committed) before the pool goes.
  CommitGroups<Click> clicks_{kClickGroups, kMaxClickGroup,
                              [this](const std::vector<Click>& g) { commit_clicks(g); }};
};

}  // namespace

// The schema step is part of construction, so a storage that is returned has already been through
// it.
std::unique_ptr<Storage> open_postgres_storage(const std::string& address) {
  return std::make_unique<PostgresStorage>(with_connect_timeout(address));
}

}  // namespace topbins::publisher
