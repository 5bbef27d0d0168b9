// The embedded storage: one SQLite file in WAL mode. The service's threads share one connection
// behind a mutex (writes are short; reads are rare because the service caches the catalog);
// other processes on the same file (the command line) wait through the busy timeout. Clicks that
// arrive together are committed in one transaction. The WAL is copied back into the database
// (checkpointed) on a thread and a connection of its own, not by the commit that fills it.
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "publisher/SqliteDb.h"
#include "publisher/commit_group.hpp"
#include "publisher/log_text.hpp"
#include "publisher/storage.hpp"

namespace topbins::publisher {
namespace {

// Run in this order at each open, inside one transaction. The INSERT needs the meta table created
// just before it, and its DO NOTHING keeps the current catalog_version of an existing file. That
// row must exist because bump_version only updates it. The events index leads with kind and
// client, the two columns last_shown compares by plain equality.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS apps ("
    " identifier TEXT PRIMARY KEY, title TEXT NOT NULL, subtitle TEXT NOT NULL,"
    " platforms TEXT NOT NULL, ads INTEGER NOT NULL, promote INTEGER NOT NULL,"
    " weight DOUBLE PRECISION NOT NULL)",
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BIGINT NOT NULL)",
    "INSERT INTO meta (key, value) VALUES ('catalog_version', 0) ON CONFLICT (key) DO NOTHING",
    "CREATE TABLE IF NOT EXISTS events ("
    " id INTEGER PRIMARY KEY, at TEXT NOT NULL, day TEXT NOT NULL, kind TEXT NOT NULL,"
    " identifier TEXT NOT NULL, promoted TEXT NOT NULL, client TEXT NOT NULL,"
    " city TEXT NOT NULL, country TEXT NOT NULL, region TEXT NOT NULL, platform TEXT NOT NULL,"
    " lon TEXT NOT NULL, lat TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS events_by_client ON events (kind, client, identifier, id)",
    "CREATE TABLE IF NOT EXISTS daily_counts ("
    " day TEXT NOT NULL, identifier TEXT NOT NULL, counter TEXT NOT NULL, count BIGINT NOT NULL,"
    " PRIMARY KEY (day, identifier, counter))",
};

// A checkpoint is started once the WAL has this many pages (4 KiB each).
constexpr int kCheckpointPages = 4000;
// The largest group of clicks in one transaction.
constexpr std::size_t kMaxClickGroup = 512;

// A click; `promoted` is the last `shown_kind` event's for the same client and identifier. A
// VALUES row, not INSERT ... SELECT: SQLite copies a SELECT that reads the table it fills into a
// temporary table first, once a click.
const char* const kInsertClick =
    "INSERT INTO events (at, day, kind, identifier, promoted, client, city, country, region,"
    " platform, lon, lat) VALUES (?, ?, ?, ?, COALESCE((SELECT promoted FROM events"
    " WHERE kind = ? AND client = ? AND identifier = ? ORDER BY id DESC LIMIT 1), ''),"
    " ?, ?, ?, ?, ?, ?, ?)";
// The same for a click that names no identifier: the last one shown to the client by anyone.
const char* const kInsertClickAnyIdentifier =
    "INSERT INTO events (at, day, kind, identifier, promoted, client, city, country, region,"
    " platform, lon, lat) VALUES (?, ?, ?, ?, COALESCE((SELECT promoted FROM events"
    " WHERE kind = ? AND client = ? ORDER BY id DESC LIMIT 1), ''), ?, ?, ?, ?, ?, ?, ?)";

class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(const std::string& file) : file_(file), db_(file, {}) {
    db_.create(kSchema);
    // Replaces the automatic checkpoint, which would run inside the commit that fills the WAL.
    sqlite3_wal_hook(db_.handle(), &SqliteStorage::on_wal_commit, this);
  }
  ~SqliteStorage() override {
    clicks_.stop();
    {
      std::lock_guard lock(checkpoint_mutex_);
      checkpoint_quit_ = true;
    }
    checkpoint_wake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
  }

  std::string backend() const override { return "sqlite"; }

  std::vector<App> list_apps() override {
    std::lock_guard lock(mutex_);
    auto st = db_.cached(
        "SELECT identifier, title, subtitle, platforms, ads, promote, weight FROM apps "
        "ORDER BY identifier");
    std::vector<App> apps;
    while (st.step()) apps.push_back(read_app(st));
    return apps;
  }

  std::optional<App> find_app(const std::string& identifier) override {
    std::lock_guard lock(mutex_);
    auto st = db_.cached(
        "SELECT identifier, title, subtitle, platforms, ads, promote, weight FROM apps "
        "WHERE identifier = ?");
    st.bind(identifier);
    if (!st.step()) return std::nullopt;
    return read_app(st);
  }

  void add_app(const App& app) override {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    {
      auto st = db_.cached("SELECT 1 FROM apps WHERE identifier = ?");
      st.bind(app.identifier);
      if (st.step()) throw InvalidInput("application \"" + app.identifier + "\" exists already");
    }
    upsert(app);
    bump_version();
    tx.commit();
  }

  bool update_app(const App& app) override {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    auto st = db_.cached(
        "UPDATE apps SET title = ?, subtitle = ?, platforms = ?, ads = ?, promote = ?, weight = ? "
        "WHERE identifier = ?");
    st.bind(app.title)
        .bind(app.subtitle)
        .bind(platform_list(app))
        .bind(app.ads)
        .bind(app.promote)
        .bind(app.weight)
        .bind(app.identifier);
    st.run();
    if (db_.changes() == 0) return false;
    bump_version();
    tx.commit();
    return true;
  }

  bool remove_app(const std::string& identifier) override {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    auto st = db_.cached("DELETE FROM apps WHERE identifier = ?");
    st.bind(identifier);
    st.run();
    if (db_.changes() == 0) return false;
    bump_version();
    tx.commit();
    return true;
  }

  void import_apps(const std::vector<App>& apps) override {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    for (const auto& app : apps) upsert(app);
    bump_version();
    tx.commit();
  }

  std::int64_t catalog_version() override {
    std::lock_guard lock(mutex_);
    auto st = db_.cached("SELECT value FROM meta WHERE key = 'catalog_version'");
    return st.step() ? st.integer(0) : 0;
  }

  void record_event(const Event& e) override {
    std::lock_guard lock(mutex_);
    auto st = db_.cached(
        "INSERT INTO events (at, day, kind, identifier, promoted, client, city, country, region,"
        " platform, lon, lat) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(e.at)
        .bind(e.day)
        .bind(e.kind)
        .bind(e.identifier)
        .bind(e.promoted)
        .bind(e.client)
        .bind(e.city)
        .bind(e.country)
        .bind(e.region)
        .bind(e.platform)
        .bind(e.lon)
        .bind(e.lat);
    st.run();
  }

  void add_counts(const std::vector<CountDelta>& deltas) override {
    if (deltas.empty()) return;
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    for (const auto& d : deltas) {
      auto st = db_.cached(
          "INSERT INTO daily_counts (day, identifier, counter, count) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (day, identifier, counter) DO UPDATE SET count = daily_counts.count + "
          "excluded.count");
      st.bind(d.day).bind(d.identifier).bind(d.counter).bind(d.count);
      st.run();
    }
    tx.commit();
  }

  void record_click(Event click, const char* shown_kind,
                    std::function<void(std::exception_ptr)> done) override {
    clicks_.submit({std::move(click), shown_kind}, std::move(done));
  }

  std::string last_shown(const std::string& kind, const std::string& identifier,
                         const std::string& client) override {
    std::lock_guard lock(mutex_);
    auto st = db_.cached(
        "SELECT promoted FROM events WHERE kind = ? AND client = ? AND (? = '' OR identifier = ?) "
        "ORDER BY id DESC LIMIT 1");
    st.bind(kind).bind(client).bind(identifier).bind(identifier);
    return st.step() ? st.text(0) : "";
  }

  std::vector<EventCount> event_counts() override {
    std::lock_guard lock(mutex_);
    auto st = db_.cached(
        "SELECT day, kind, identifier, promoted, COUNT(*) FROM events "
        "GROUP BY day, kind, identifier, promoted ORDER BY day, kind, identifier, promoted");
    std::vector<EventCount> out;
    while (st.step())
      out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4)});
    return out;
  }

  std::vector<DailyCount> daily_counts() override {
    std::lock_guard lock(mutex_);
    auto st = db_.cached(
        "SELECT day, identifier, counter, count FROM daily_counts ORDER BY day, identifier, "
        "counter");
    std::vector<DailyCount> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.integer(3)});
    return out;
  }

  std::vector<Event> recent_events(const std::string& kind, int limit) override {
    std::lock_guard lock(mutex_);
    auto st = db_.cached(
        "SELECT at, day, kind, identifier, promoted, client, city, country, region, platform, lon, "
        "lat "
        "FROM events WHERE kind = ? ORDER BY id DESC LIMIT ?");
    st.bind(kind).bind(limit);
    std::vector<Event> out;
    while (st.step()) {
      out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                     st.text(6), st.text(7), st.text(8), st.text(9), st.text(10), st.text(11)});
    }
    return out;
  }

 private:
  static App read_app(const SqliteStatement& st) {
    App app;
    app.identifier = st.text(0);
    app.title = st.text(1);
    app.subtitle = st.text(2);
    try {
      parse_platform_list(st.text(3), app.android, app.ios);
    } catch (const InvalidInput&) {
      app.android = app.ios = false;  // a hand-edited row; never a candidate
    }
    app.ads = st.integer(4) != 0;
    app.promote = st.integer(5) != 0;
    app.weight = st.real(6);
    return app;
  }

  void upsert(const App& app) {
    auto st = db_.cached(
        "INSERT INTO apps (identifier, title, subtitle, platforms, ads, promote, weight) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (identifier) DO UPDATE SET title = "
        "excluded.title,"
        " subtitle = excluded.subtitle, platforms = excluded.platforms, ads = excluded.ads,"
        " promote = excluded.promote, weight = excluded.weight");
    st.bind(app.identifier)
        .bind(app.title)
        .bind(app.subtitle)
        .bind(platform_list(app))
        .bind(app.ads)
        .bind(app.promote)
        .bind(app.weight);
    st.run();
  }

  void bump_version() {
    auto st = db_.cached("UPDATE meta SET value = value + 1 WHERE key = 'catalog_version'");
    st.run();
  }

  struct Click {
    Event event;
    const char* shown_kind;
  };

  void commit_clicks(const std::vector<Click>& group) {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    for (const Click& c : group) insert_click(c.event, c.shown_kind);
    tx.commit();
  }

  void insert_click(const Event& e, const char* shown_kind) {
    const bool any = e.identifier.empty();
    auto st = db_.cached(any ? kInsertClickAnyIdentifier : kInsertClick);
    st.bind(e.at).bind(e.day).bind(e.kind).bind(e.identifier).bind(shown_kind).bind(e.client);
    if (!any) st.bind(e.identifier);
    st.bind(e.client)
        .bind(e.city)
        .bind(e.country)
        .bind(e.region)
        .bind(e.platform)
        .bind(e.lon)
        .bind(e.lat);
    st.run();
  }

  // After each commit, with the mutex held: wakes the checkpointer once the WAL is long.
  static int on_wal_commit(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) static_cast<SqliteStorage*>(self)->checkpoint_soon();
    return SQLITE_OK;
  }

  void checkpoint_soon() {
    {
      std::lock_guard lock(checkpoint_mutex_);
      if (checkpoint_quit_) return;
      checkpoint_due_ = true;
      if (!checkpointer_.joinable()) checkpointer_ = std::thread([this] { checkpoint_loop(); });
    }
    checkpoint_wake_.notify_one();
  }

  // Copies the WAL back into the database while the commits go on, then the few pages they
  // added meanwhile with the commits held, so that the checkpoint completes and the next commit
  // writes the WAL from its start again instead of making it longer. A failed checkpoint is
  // tried again at the next long WAL; the commits never wait for one.
  void checkpoint_loop() {
    sqlite3* ck = nullptr;
    if (sqlite3_open_v2(file_.c_str(), &ck, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      sqlite3_close(ck);
      return;  // the commits' own connection goes on; the WAL is checkpointed at the close
    }
    sqlite3_busy_timeout(ck, 1000);
    // A checkpoint needs the file open in WAL mode, which the first statement does.
    sqlite3_exec(ck, "PRAGMA journal_mode", nullptr, nullptr, nullptr);
    std::unique_lock lock(checkpoint_mutex_);
    while (true) {
      checkpoint_wake_.wait(lock, [&] { return checkpoint_due_ || checkpoint_quit_; });
      if (checkpoint_quit_) break;
      checkpoint_due_ = false;
      lock.unlock();
      int log = 0, done = 0;
      if (sqlite3_wal_checkpoint_v2(ck, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done) ==
              SQLITE_OK &&
          done < log) {
        std::lock_guard commits(mutex_);
        sqlite3_wal_checkpoint_v2(ck, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
      }
      lock.lock();
    }
    lock.unlock();
    sqlite3_close(ck);
  }

  const std::string file_;
  std::mutex mutex_;
  SqliteDb db_;

  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_wake_;
  bool checkpoint_due_ = false, checkpoint_quit_ = false;
  std::thread checkpointer_;

  // One commit thread: the connection is one.
  CommitGroups<Click> clicks_{1, kMaxClickGroup,
                              [this](const std::vector<Click>& g) { commit_clicks(g); }};
};

}  // namespace

std::unique_ptr<Storage> open_sqlite_storage(const std::string& file) {
  return std::make_unique<SqliteStorage>(file);
}

std::optional<std::string> sqlite_file_of(const std::string& db_value) {
  if (db_value.rfind("sqlite:", 0) == 0) {
    std::string file = db_value.substr(7);
    if (file.empty()) throw std::runtime_error("--db sqlite: needs a file name (sqlite:FILE)");
    return file;
  }
  if (db_value.rfind("postgresql://", 0) == 0 || db_value.rfind("postgres://", 0) == 0)
    return std::nullopt;
  throw std::runtime_error("--db must be sqlite:FILE or postgresql://... (got \"" +
                           quote(db_value) + "\")");
}

std::unique_ptr<Storage> open_storage(const std::string& db_value) {
  if (auto file = sqlite_file_of(db_value)) return open_sqlite_storage(*file);
  return open_postgres_storage(db_value);
}

}  // namespace topbins::publisher
