/*
 * Keeps every value in a map in memory that answers all reads, and writes changes to a SQLite
 * table in batches. Setters alter the map and mark keys as changed or deleted; Save turns those
 * marks into a numbered batch, Commit runs it as one transaction, and Settle clears the failure
 * state or puts the marks back. With a writer thread running, batches pass through queue_ and
 * outcomes return through results_, both under mutex_, while the map and its marks have no lock
 * and belong to the calling thread. Opening runs Prepare, CheckIntegrity and LoadAll in that order
 * before the writer starts, so the connection is not used from two threads at once.
 */
#include "platform/store/Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/core/JsonInput.h"
#include "platform/core/Log.h"
#include "platform/core/Trace.h"

namespace tb {

namespace fs = std::filesystem;

KeyValueStore::~KeyValueStore() {
    // At exit the log may already be gone: finish the writer's work, report nothing.
    StopWriter();
    // The writer has been joined by now, so results_ can be touched without the mutex. Dropping
    // the results instead of polling them keeps Settle, which logs and traces, from running here.
    results_.clear();
    if (db_) sqlite3_close(db_);
}

// The order matters: joining the writer lets it finish the queued batches on db_, Poll then
// settles their results, and only then is the connection freed. It also serves a half-finished
// open, where no writer is running yet.
void KeyValueStore::Close() {
    StopWriter();
    Poll();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    open_ = false;
    inMemory_ = false;
}

namespace {
// Only these say the file itself is damaged; busy, locked, full, read-only and I/O errors are not the file's
// fault, and the file is never moved aside for them.
bool IsCorruption(int rc) {
    // Extended result codes carry the primary code in their low byte. A disk read error, 266,
    // gives 266 & 0xff = 10, which is SQLITE_IOERR and so not corruption.
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}
// Another program holding the file (a backup, the notifications listing) is waited for, from the first
// statement on; a save on the writer thread waits less and is retried with the next save.
constexpr int kOpenWaitMs = 10000;
constexpr int kSaveWaitMs = 200;
// The one table; made at open, or by the first save that can write when the open could not.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, int_value INTEGER, "
    "text_value TEXT);";
}  // namespace

// Takes the message from the connection, so it must run before another call on db_ replaces that
// message and before Close frees the handle. Without a handle it falls back to the generic text
// for the code.
int KeyValueStore::Fail(std::string& error, int rc) {
    error = OneLine(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    return rc;
}

int KeyValueStore::Prepare(std::string& error) {
    int rc = SQLITE_OK;
    if (!readOnly_ && (rc = sqlite3_exec(db_, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr,
                                         nullptr)) != SQLITE_OK)
        return Fail(error, rc);
    // Looking the table up first means that a store which already has it needs no CREATE statement
    // at open.
    sqlite3_stmt* st = nullptr;
    if ((rc = sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", -1, &st,
                                 nullptr)) != SQLITE_OK)
        return Fail(error, rc);
    rc = sqlite3_step(st);
    hasTable_ = rc == SQLITE_ROW;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(error, rc);
    if (hasTable_ || readOnly_) return SQLITE_OK;
    rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        hasTable_ = true;
        return SQLITE_OK;
    }
    // A new store on a full disk or a read-only file: the table is made by the first save that can write.
    const int primary = rc & 0xff;
    // Success is returned with hasTable_ still false: LoadAll then yields an empty map, and Commit
    // creates the table inside its own transaction.
    if (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) {
        Debug::LogWarning("Store " + path_ + " cannot be written yet (" + OneLine(sqlite3_errmsg(db_)) +
                          "); playing on, every save tries again");
        return SQLITE_OK;
    }
    return Fail(error, rc);
}

// The check reports damage as rows of text while the step itself succeeds, so the result code
// alone would not show it. A first row other than "ok" is therefore turned into SQLITE_CORRUPT,
// which lets Open move the file aside.
int KeyValueStore::CheckIntegrity(std::string& error, bool& damaged) {
    damaged = false;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &st, nullptr);
    if (rc != SQLITE_OK) return Fail(error, rc);
    rc = sqlite3_step(st);
    std::string first;
    if (rc == SQLITE_ROW) {
        // The text belongs to the statement and dies with sqlite3_finalize, so it is copied into
        // first before that.
        const unsigned char* t = sqlite3_column_text(st, 0);
        first = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_ROW && first == "ok") return SQLITE_OK;
    if (rc != SQLITE_ROW) return Fail(error, rc);
    damaged = true;
    error = "integrity check: " + QuoteInput(first, 120);
    return SQLITE_CORRUPT;
}

namespace {
// The bytes of a text column, embedded zeros included; empty for NULL.
std::string ColumnText(sqlite3_stmt* st, int col) {
    // The text is fetched before its length, because fetching may convert the column and the byte
    // count must describe the converted form.
    const unsigned char* t = sqlite3_column_text(st, col);
    if (!t) return {};
    return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, col)));
}
}  // namespace

int KeyValueStore::LoadAll(std::string& error) {
    values_.clear();
    if (!hasTable_) return SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, kind, int_value, text_value FROM prefs", -1, &st, nullptr);
    if (rc != SQLITE_OK) return Fail(error, rc);
    int skipped = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // A row without a key (a file written by something else) cannot be reached by any reader: skip it.
        if (sqlite3_column_type(st, 0) == SQLITE_NULL) {
            ++skipped;
            continue;
        }
        std::string key = ColumnText(st, 0);
        if (sqlite3_column_int(st, 1) == 0) {
            sqlite3_int64 v = sqlite3_column_int64(st, 2);
            // The column holds 64 bits but the map holds an int, so values outside the range stick
            // to the nearest limit: a stored 3000000000 is read as 2147483647.
            values_[key] = static_cast<int>(std::clamp<sqlite3_int64>(v, INT_MIN, INT_MAX));
        } else {
            values_[key] = ColumnText(st, 3);
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return Fail(error, rc);
    if (skipped > 0)
        Debug::LogWarning("Store " + path_ + ": skipped " + std::to_string(skipped) + " entries without a key");
    return SQLITE_OK;
}

// Leaves either a loaded store or a closed one. The callers set open_ themselves after success,
// and Open starts the writer only then.
int KeyValueStore::TryOpen(std::string& error) {
    const int flags = readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        rc = Fail(error, rc);
        // SQLite normally hands back a handle even when opening fails, so it has to be closed
        // here. Fail has already copied its message.
        Close();
        return rc;
    }
    sqlite3_extended_result_codes(db_, 1);
    // Set before the first statement: a file held by another program is waited for, not taken as broken.
    sqlite3_busy_timeout(db_, kOpenWaitMs);
    bool damaged = false;
    // Each step runs only if the one before succeeded, and error holds the message of the step
    // that stopped the chain. A read-only store skips the integrity check.
    if ((rc = Prepare(error)) != SQLITE_OK || (!readOnly_ && (rc = CheckIntegrity(error, damaged)) != SQLITE_OK) ||
        (rc = LoadAll(error)) != SQLITE_OK) {
        Close();
        return damaged ? SQLITE_CORRUPT : rc;
    }
    sqlite3_busy_timeout(db_, kSaveWaitMs);
    return SQLITE_OK;
}

void KeyValueStore::Reset(const std::string& path, bool readOnly) {
    // Closing comes first because its Poll can put the keys of a failed save back into dirty_ and
    // deleted_. Clearing them afterwards keeps the old file's changes out of the new one.
    Close();
    path_ = path;
    dirty_.clear();
    deleted_.clear();
    clearAll_ = false;
    failing_ = false;
    readOnly_ = readOnly;
}

bool KeyValueStore::OpenReadOnly(const std::string& path, std::string& error) {
    Reset(path, true);
    std::string err;
    if (TryOpen(err) != SQLITE_OK) {
        error = "cannot read store " + path + " (" + err + ")";
        return false;
    }
    open_ = true;
    return true;
}

bool KeyValueStore::Open(const std::string& path, std::string& error) {
    Reset(path, false);
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) {
        fs::create_directories(p.parent_path(), ec);
        if (ec) {
            error = "cannot create data folder " + p.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    std::string err;
    int rc = TryOpen(err);
    if (rc == SQLITE_OK) {
        open_ = true;
        StartWriter();
        return true;
    }
    // Busy, locked, full, read-only or failing disks are reported as they are and the file is left alone:
    // only a file SQLite itself calls damaged is moved aside.
    if (!IsCorruption(rc) || !fs::exists(p, ec)) {
        error = "cannot open store " + path + " (" + err + "); the file is kept as it is";
        return false;
    }
    // Not a store we can read: keep the file for inspection, start afresh.
    fs::path aside;
    // Takes the first free number, so earlier damaged copies are kept: if ".broken-1" exists, this
    // one becomes ".broken-2".
    for (int n = 1;; ++n) {
        aside = p;
        aside += ".broken-" + std::to_string(n);
        if (!fs::exists(aside, ec)) break;
    }
    fs::rename(p, aside, ec);
    if (ec) {
        error = "store " + path + " is damaged (" + err + ") and cannot be moved aside: " + ec.message();
        return false;
    }
    // These side files belong to the damaged database. Left under the old name, a journal could be
    // applied to the fresh store, so they follow the file and keep matching its new name.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::path side = p;
        side += suffix;
        if (fs::exists(side, ec)) fs::rename(side, fs::path(aside.string() + suffix), ec);
    }
    Debug::LogWarning("Store " + path + " was damaged (" + err + "); moved it to " + aside.string() +
                      " and started a fresh store");
    std::string err2;
    if (TryOpen(err2) == SQLITE_OK) {
        open_ = true;
        StartWriter();
        return true;
    }
    error = "cannot create store " + path + " (" + err2 + ")";
    return false;
}

// No writer is started here, so Save commits on the calling thread, and Settle does not call
// StoreFileCommitted.
void KeyValueStore::OpenInMemory() {
    Close();
    std::string err;
    sqlite3_open(":memory:", &db_);
    path_ = ":memory:";
    readOnly_ = false;
    Prepare(err);
    values_.clear();
    dirty_.clear();
    deleted_.clear();
    clearAll_ = false;
    failing_ = false;
    open_ = true;
    inMemory_ = true;
}

int KeyValueStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    // A key that holds the other type counts as absent: GetInt on a stored text returns the
    // default, without converting it. GetString does the same with a stored integer.
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return defaultValue;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return defaultValue;
}

void KeyValueStore::SetInt(const std::string& key, int value) {
    values_[key] = value;
    dirty_.insert(key);
    // A key is never in both dirty_ and deleted_, so the last operation before a save wins.
    // DeleteKey does the reverse.
    deleted_.erase(key);
    if (Trace::Active()) Trace::Emit("store", {{"key", key}, {"value", value}});
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
    dirty_.insert(key);
    deleted_.erase(key);
    if (Trace::Active()) Trace::Emit("store", {{"key", key}, {"value", secretKeys.count(key) ? "***" : value}});
}

bool KeyValueStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

void KeyValueStore::DeleteKey(const std::string& key) {
    values_.erase(key);
    dirty_.erase(key);
    // Recorded even if the map has no such key; deleting a row that does not exist is harmless.
    deleted_.insert(key);
}

void KeyValueStore::DeleteAll() {
    values_.clear();
    dirty_.clear();
    deleted_.clear();
    // The single flag replaces the individual marks. Keys set after this are marked dirty again
    // and survive, because Commit clears the table before it writes them.
    clearAll_ = true;
}

// Runs on the writer thread, or inside Save when there is none. It reads only the batch and not
// the live map, which the caller may be changing meanwhile.
bool KeyValueStore::Commit(const Batch& b, std::string& error) {
    auto fail = [&](const char* what) {
        // The message is copied before the rollback, which would replace it.
        error = std::string(what) + ": " + OneLine(sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    // IMMEDIATE takes the write lock at the start, so a file held by another program fails here
    // and not halfway through the writes.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("begin");
    if (!hasTable_ && sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return fail("create");
    if (b.clearAll && sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("clear");
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* put = nullptr;
    if (sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &del, nullptr) != SQLITE_OK)
        return fail("prepare");
    if (sqlite3_prepare_v2(db_,
                           "INSERT OR REPLACE INTO prefs (key, kind, int_value, text_value) VALUES (?1, ?2, ?3, ?4)",
                           -1, &put, nullptr) != SQLITE_OK) {
        sqlite3_finalize(del);
        return fail("prepare");
    }
    bool ok = true;
    for (auto& key : b.del) {
        sqlite3_bind_text(del, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        // After one failure the remaining steps are skipped, since the whole transaction will be
        // rolled back.
        ok = ok && sqlite3_step(del) == SQLITE_DONE;
        sqlite3_reset(del);
    }
    for (auto& [key, value] : b.put) {
        sqlite3_bind_text(put, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (auto* v = std::get_if<int>(&value)) {
            // Kind 0 puts the number in int_value and kind 1 puts the text in text_value, with the
            // unused column NULL. LoadAll depends on this same layout.
            sqlite3_bind_int(put, 2, 0);
            sqlite3_bind_int(put, 3, *v);
            sqlite3_bind_null(put, 4);
        } else {
            auto& text = std::get<std::string>(value);
            sqlite3_bind_int(put, 2, 1);
            sqlite3_bind_null(put, 3);
            sqlite3_bind_text(put, 4, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        ok = ok && sqlite3_step(put) == SQLITE_DONE;
        sqlite3_reset(put);
    }
    // Both statements are finalized before the transaction ends, on success and on failure alike.
    sqlite3_finalize(del);
    sqlite3_finalize(put);
    if (!ok) return fail("write");
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("commit");
    // Set only after COMMIT, because a rollback also undoes the table's creation and the next save
    // must then try it again.
    hasTable_ = true;
    return true;
}

bool KeyValueStore::Save() {
    if (!db_ || readOnly_) return false;
    // Collects earlier failures first, so their keys are marked again and travel in this batch.
    Poll();
    Batch b;
    b.id = ++nextBatch_;
    // Values are copied into the batch, so later calls to SetInt or SetString cannot alter what
    // the writer is saving.
    for (auto& key : dirty_)
        if (auto it = values_.find(key); it != values_.end()) b.put.emplace(key, it->second);
    b.del = std::move(deleted_);
    b.clearAll = clearAll_;
    dirty_.clear();
    deleted_.clear();
    clearAll_ = false;
    if (inMemory_ || !writer_.joinable()) {
        Result r{std::move(b), false, {}};
        r.ok = Commit(r.batch, r.error);
        // Kept aside because r is moved into Settle on the next line.
        bool ok = r.ok;
        Settle(std::move(r));
        return ok;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(b));
    }
    wake_.notify_one();
    if (!Trace::Active()) return true;
    // Traced: the `save` line follows the commit, so the trace never claims more than the disk holds.
    long id = nextBatch_;
    lastSettledOk_ = false;
    // Batch ids start at 1, so 0 cannot match a real batch. Flush settles results in order, which
    // leaves this batch's id and outcome in the two fields.
    lastSettledId_ = 0;
    Flush();
    return lastSettledId_ == id && lastSettledOk_;
}

// Called by Poll or directly by Save, not by the writer thread, so it can change the map's marks
// without a lock.
void KeyValueStore::Settle(Result r) {
    lastSettledId_ = r.batch.id;
    lastSettledOk_ = r.ok;
    if (r.ok) {
        failing_ = false;
        if (!inMemory_) StoreFileCommitted(path_);
        if (Trace::Active()) Trace::Emit("save");
        return;
    }
    if (!failing_) Debug::LogError("Store save failed (" + r.error + "); the values are kept for the next save");
    failing_ = true;
    // Put back what has not changed since, so the next save writes it again.
    if (r.batch.clearAll) {
        // The next save will empty the table again, which would also remove rows committed since.
        // Marking every current value dirty makes that save write them all back.
        clearAll_ = true;
        for (auto& [key, value] : values_) dirty_.insert(key);
    }
    // Only the key is restored, not the batch's old value. If a save of 5 failed and the key has
    // since been set to 7, the next save writes 7; if it has been deleted, the deletion stands.
    for (auto& [key, value] : r.batch.put)
        if (values_.count(key) && !deleted_.count(key)) dirty_.insert(key);
    for (auto& key : r.batch.del)
        if (!values_.count(key)) deleted_.insert(key);
}

void KeyValueStore::Poll() {
    std::deque<Result> done;
    {
        // Results are swapped out under the lock and settled outside it, so logging and tracing do
        // not hold up the writer.
        std::lock_guard lock(mutex_);
        done.swap(results_);
    }
    for (auto& r : done) Settle(std::move(r));
}

void KeyValueStore::Flush() {
    {
        std::unique_lock lock(mutex_);
        // An empty queue is not enough, because the writer takes a batch off before committing it;
        // busy_ covers that gap.
        done_.wait(lock, [&] { return queue_.empty() && !busy_; });
    }
    Poll();
}

size_t KeyValueStore::PendingSaves() {
    std::lock_guard lock(mutex_);
    return queue_.size() + (busy_ ? 1 : 0);
}

void KeyValueStore::WriterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A stop request does not end the loop while batches remain, so StopWriter waits for their
        // commits.
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) break;  // stopping, and everything asked for is written
        Batch b = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // The mutex is free during the commit, so Save and Poll do not wait for the disk.
        lock.unlock();
        Result r{std::move(b), false, {}};
        r.ok = Commit(r.batch, r.error);
        lock.lock();
        // The result is stored and busy_ cleared under one lock, so a woken Flush finds the result
        // when it polls.
        results_.push_back(std::move(r));
        busy_ = false;
        done_.notify_all();
    }
}

void KeyValueStore::StopWriter() {
    // Makes repeated calls harmless, and calls for stores that never had a writer.
    if (!writer_.joinable()) return;
    {
        // Setting the flag under the mutex keeps the writer from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

KeyValueStore& PlayerPrefs::Store() {
    static KeyValueStore store;
    // Until a file has been opened, or after opening one failed, the first access falls back to a
    // store in memory, so callers can read and write but nothing is kept after exit.
    if (!store.isOpen()) store.OpenInMemory();
    return store;
}

}  // namespace tb
