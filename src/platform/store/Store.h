#pragma once
// The persistent key-value store: integers and texts in one SQLite file. Writes stay in memory until Save,
// which writes them in one transaction, so a crash never leaves a half-written store.
//
// Saves of a file store are committed on a writer thread of their own, in the order they were asked for,
// so the frame never waits for the disk (in the browser, which has no threads here, they are committed at
// once on the main loop). While the trace is on, Save waits for its commit and only then
// writes the `save` event: a save the trace acknowledges is on disk (SQLite's full sync) and survives a
// kill -9. A save that fails keeps its values in memory for the next save and says so once in the log.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>

struct sqlite3;

namespace tb {

class KeyValueStore {
public:
    KeyValueStore() = default;
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Opens (creating) the store file. Only a file SQLite calls damaged (not a database, corrupt, or failing
    // its quick check) is moved aside to "<file>.broken-<n>", and a fresh store is started; the log says so.
    // A file another program holds is waited for. False with `error` set (one line; the file left as it is)
    // when the file cannot be opened or read for any other reason: locked for too long, an I/O error, no
    // permission. A store that can be read but not written (a full disk) opens, and every save tries again.
    bool Open(const std::string& path, std::string& error);
    // Opens an existing store file only to read it: never created, written, moved or held for long; Save
    // does nothing and says false.
    bool OpenReadOnly(const std::string& path, std::string& error);
    // A store that lives only in memory (tests, or when no file can be used).
    void OpenInMemory();
    bool isOpen() const { return open_; }
    const std::string& path() const { return path_; }

    int GetInt(const std::string& key, int defaultValue = 0) const;
    void SetInt(const std::string& key, int value);
    // Keys whose values the trace never shows in the clear (a player's secret): it shows "***".
    std::set<std::string> secretKeys;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Hands every change since the last save to the writer as one transaction. False when the store is
    // closed or (while the trace is on, when the commit is waited for) when the commit failed.
    bool Save();
    // Takes the writer's results (failed saves put their values back for the next save); once a frame.
    void Poll();
    // Waits until every save asked for so far is committed or has failed, then polls.
    void Flush();
    // Saves asked for whose commit has not finished yet.
    size_t PendingSaves();

private:
    using Value = std::variant<int, std::string>;
    // One save: the values to write, the keys to delete, and whether everything goes first.
    struct Batch {
        long id = 0;
        std::map<std::string, Value> put;
        std::set<std::string> del;
        bool clearAll = false;
    };
    struct Result {
        Batch batch;
        bool ok = false;
        std::string error;
    };
    // These return SQLite's result code, with `error` set to its message when it is not SQLITE_OK.
    void Reset(const std::string& path, bool readOnly);  // closed, nothing pending, for `path`
    int TryOpen(std::string& error);
    int LoadAll(std::string& error);
    int Prepare(std::string& error);
    int CheckIntegrity(std::string& error, bool& damaged);
    int Fail(std::string& error, int rc);
    void Close();
    bool Commit(const Batch& b, std::string& error);
    void WriterLoop();
    void StartWriter();
    void StopWriter();
    void Settle(Result r);

    sqlite3* db_ = nullptr;
    bool open_ = false;
    bool inMemory_ = false;
    bool readOnly_ = false;
    bool hasTable_ = false;  // false until a save makes the table in a store that could not be written at open
    std::string path_;
    std::map<std::string, Value> values_;
    std::set<std::string> dirty_;
    std::set<std::string> deleted_;
    bool clearAll_ = false;
    bool failing_ = false;  // the last save failed and was logged; the next failure stays quiet

    // Writer thread: batches in, results out, both in order.
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Batch> queue_;
    std::deque<Result> results_;
    bool busy_ = false;
    bool stop_ = false;
    long nextBatch_ = 0;
    long lastSettledId_ = 0;
    bool lastSettledOk_ = false;
};

// After each committed save of a store file: nothing more on a desktop (SQLite's full sync is the end of
// it); in the browser the data folder is copied to IndexedDB, whole, so that the save outlives the page.
void StoreFileCommitted(const std::string& path);

// The game's store, as the components reach it.
class PlayerPrefs {
public:
    static KeyValueStore& Store();
    static int GetInt(const std::string& key, int defaultValue = 0) { return Store().GetInt(key, defaultValue); }
    static void SetInt(const std::string& key, int value) { Store().SetInt(key, value); }
    static std::string GetString(const std::string& key, const std::string& d = "") {
        return Store().GetString(key, d);
    }
    static void SetString(const std::string& key, const std::string& value) { Store().SetString(key, value); }
    static bool HasKey(const std::string& key) { return Store().HasKey(key); }
    static void DeleteKey(const std::string& key) { Store().DeleteKey(key); }
    static bool Save() { return Store().Save(); }
};

}  // namespace tb
