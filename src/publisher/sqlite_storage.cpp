// The embedded storage: one SQLite file in WAL mode. The service's threads share one connection
// behind a mutex (writes are short; reads are rare because the service caches the catalog);
// other processes on the same file (the command line) wait through the busy timeout. Clicks that
// arrive together are committed in one transaction. The WAL is copied back into the database
// (checkpointed) on a thread and a connection of its own, not by the commit that fills it.
#include <sqlite3.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "publisher/commit_group.hpp"
#include "publisher/log_text.hpp"
#include "publisher/storage.hpp"

namespace topbins::publisher {
namespace {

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

class SqliteError : public std::runtime_error {
 public:
  SqliteError(sqlite3* db, const std::string& what)
      : std::runtime_error("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory")) {
  }
};

// A prepared statement with bound parameters; reset on destruction so the cached statement can
// be used again.
class Stmt {
 public:
  Stmt(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
  ~Stmt() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(const std::string& v) {
    check(sqlite3_bind_text(st_, ++index_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Stmt& bind(const char* v) { return bind(std::string(v)); }
  Stmt& bind(std::int64_t v) {
    check(sqlite3_bind_int64(st_, ++index_, v));
    return *this;
  }
  Stmt& bind(int v) { return bind(static_cast<std::int64_t>(v)); }
  Stmt& bind(bool v) { return bind(static_cast<std::int64_t>(v ? 1 : 0)); }
  Stmt& bind(double v) {
    check(sqlite3_bind_double(st_, ++index_, v));
    return *this;
  }

  // True while a row is there.
  bool step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqliteError(db_, sqlite3_sql(st_));
  }
  void run() {
    while (step()) {}
  }

  std::string text(int col) const {
    const auto* p = sqlite3_column_text(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st_, col)) : "";
  }
  std::int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
  double real(int col) const { return sqlite3_column_double(st_, col); }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) throw SqliteError(db_, "bind");
  }
  sqlite3* db_;
  sqlite3_stmt* st_;
  int index_ = 0;
};

class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(const std::string& file) : file_(file) {
    int rc =
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = "cannot open SQLite file \"" + quote(file) +
                        "\": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
      sqlite3_close(db_);
      db_ = nullptr;
      throw std::runtime_error(msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    try {
      exec("PRAGMA journal_mode=WAL");
      exec("PRAGMA synchronous=NORMAL");
      exec("BEGIN IMMEDIATE");
      for (const char* sql : kSchema) exec(sql);
      exec("COMMIT");
    } catch (...) {
      close();
      throw;
    }
    // Replaces the automatic checkpoint, which would run inside the commit that fills the WAL.
    sqlite3_wal_hook(db_, &SqliteStorage::on_wal_commit, this);
  }
  ~SqliteStorage() override {
    clicks_.stop();
    {
      std::lock_guard lock(checkpoint_mutex_);
      checkpoint_quit_ = true;
    }
    checkpoint_wake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    close();
  }

  std::string backend() const override { return "sqlite"; }

  std::vector<App> list_apps() override {
    std::lock_guard lock(mutex_);
    auto st = prepare(
        "SELECT identifier, title, subtitle, platforms, ads, promote, weight FROM apps "
        "ORDER BY identifier");
    std::vector<App> apps;
    while (st.step()) apps.push_back(read_app(st));
    return apps;
  }

  std::optional<App> find_app(const std::string& identifier) override {
    std::lock_guard lock(mutex_);
    auto st = prepare(
        "SELECT identifier, title, subtitle, platforms, ads, promote, weight FROM apps "
        "WHERE identifier = ?");
    st.bind(identifier);
    if (!st.step()) return std::nullopt;
    return read_app(st);
  }

  void add_app(const App& app) override {
    std::lock_guard lock(mutex_);
    Transaction tx(*this);
    {
      auto st = prepare("SELECT 1 FROM apps WHERE identifier = ?");
      st.bind(app.identifier);
      if (st.step()) throw InvalidInput("application \"" + app.identifier + "\" exists already");
    }
    upsert(app);
    bump_version();
    tx.commit();
  }

  bool update_app(const App& app) override {
    std::lock_guard lock(mutex_);
    Transaction tx(*this);
    auto st = prepare(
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
    if (sqlite3_changes(db_) == 0) return false;
    bump_version();
    tx.commit();
    return true;
  }

  bool remove_app(const std::string& identifier) override {
    std::lock_guard lock(mutex_);
    Transaction tx(*this);
    auto st = prepare("DELETE FROM apps WHERE identifier = ?");
    st.bind(identifier);
    st.run();
    if (sqlite3_changes(db_) == 0) return false;
    bump_version();
    tx.commit();
    return true;
  }

  void import_apps(const std::vector<App>& apps) override {
    std::lock_guard lock(mutex_);
    Transaction tx(*this);
    for (const auto& app : apps) upsert(app);
    bump_version();
    tx.commit();
  }

  std::int64_t catalog_version() override {
    std::lock_guard lock(mutex_);
    auto st = prepare("SELECT value FROM meta WHERE key = 'catalog_version'");
    return st.step() ? st.integer(0) : 0;
  }

  void record_event(const Event& e) override {
    std::lock_guard lock(mutex_);
    auto st = prepare(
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
    Transaction tx(*this);
    for (const auto& d : deltas) {
      auto st = prepare(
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
    auto st = prepare(
        "SELECT promoted FROM events WHERE kind = ? AND client = ? AND (? = '' OR identifier = ?) "
        "ORDER BY id DESC LIMIT 1");
    st.bind(kind).bind(client).bind(identifier).bind(identifier);
    return st.step() ? st.text(0) : "";
  }

  std::vector<EventCount> event_counts() override {
    std::lock_guard lock(mutex_);
    auto st = prepare(
        "SELECT day, kind, identifier, promoted, COUNT(*) FROM events "
        "GROUP BY day, kind, identifier, promoted ORDER BY day, kind, identifier, promoted");
    std::vector<EventCount> out;
    while (st.step())
      out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4)});
    return out;
  }

  std::vector<DailyCount> daily_counts() override {
    std::lock_guard lock(mutex_);
    auto st = prepare(
        "SELECT day, identifier, counter, count FROM daily_counts ORDER BY day, identifier, "
        "counter");
    std::vector<DailyCount> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.integer(3)});
    return out;
  }

  std::vector<Event> recent_events(const std::string& kind, int limit) override {
    std::lock_guard lock(mutex_);
    auto st = prepare(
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
  // BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit.
  class Transaction {
   public:
    explicit Transaction(SqliteStorage& s) : s_(s) { s_.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      if (!done_) sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
      s_.exec("COMMIT");
      done_ = true;
    }

   private:
    SqliteStorage& s_;
    bool done_ = false;
  };

  void close() {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    cache_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = std::string("sqlite: ") + sql + ": " + (err ? err : "error");
      sqlite3_free(err);
      throw std::runtime_error(msg);
    }
  }

  Stmt prepare(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) throw SqliteError(db_, sql);
      it = cache_.emplace(sql, st).first;
    }
    return Stmt(db_, it->second);
  }

  static App read_app(const Stmt& st) {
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
    auto st = prepare(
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
    auto st = prepare("UPDATE meta SET value = value + 1 WHERE key = 'catalog_version'");
    st.run();
  }

  struct Click {
    Event event;
    const char* shown_kind;
  };

  void commit_clicks(const std::vector<Click>& group) {
    std::lock_guard lock(mutex_);
    Transaction tx(*this);
    for (const Click& c : group) insert_click(c.event, c.shown_kind);
    tx.commit();
  }

  void insert_click(const Event& e, const char* shown_kind) {
    const bool any = e.identifier.empty();
    auto st = prepare(any ? kInsertClickAnyIdentifier : kInsertClick);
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
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> cache_;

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

std::unique_ptr<Storage> open_storage(const std::string& db_value) {
  if (db_value.rfind("sqlite:", 0) == 0) {
    std::string file = db_value.substr(7);
    if (file.empty()) throw std::runtime_error("--db sqlite: needs a file name (sqlite:FILE)");
    return open_sqlite_storage(file);
  }
  if (db_value.rfind("postgresql://", 0) == 0 || db_value.rfind("postgres://", 0) == 0)
    return open_postgres_storage(db_value);
  throw std::runtime_error("--db must be sqlite:FILE or postgresql://... (got \"" +
                           quote(db_value) + "\")");
}

}  // namespace topbins::publisher
