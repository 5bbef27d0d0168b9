#pragma once
// The persistent key-value store: integers and texts in one SQLite file. Writes stay in memory until Save,
// which writes them in one transaction, so a crash never leaves a half-written store.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

struct sqlite3;

namespace tb {

class KeyValueStore {
public:
    KeyValueStore() = default;
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Opens (creating) the store file. A file that is not a valid store is moved aside to
    // "<file>.broken-<n>" and a fresh store is started; the log says so. False with `error` set when the
    // folder cannot be created or written.
    bool Open(const std::string& path, std::string& error);
    // A store that lives only in memory (tests, or when no file can be used).
    void OpenInMemory();
    bool isOpen() const { return open_; }
    const std::string& path() const { return path_; }

    int GetInt(const std::string& key, int defaultValue = 0) const;
    void SetInt(const std::string& key, int value);
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes every change since the last save in one transaction. False (and a log line) on failure.
    bool Save();

private:
    using Value = std::variant<int, std::string>;
    bool LoadAll(std::string& error);
    bool Prepare(std::string& error);
    void Close();

    sqlite3* db_ = nullptr;
    bool open_ = false;
    std::string path_;
    std::map<std::string, Value> values_;
    std::set<std::string> dirty_;
    std::set<std::string> deleted_;
    bool clearAll_ = false;
};

// The game's store, as the components reach it.
class PlayerPrefs {
public:
    static KeyValueStore& Store();
    static int GetInt(const std::string& key, int defaultValue = 0) { return Store().GetInt(key, defaultValue); }
    static void SetInt(const std::string& key, int value) { Store().SetInt(key, value); }
    static std::string GetString(const std::string& key, const std::string& d = "") { return Store().GetString(key, d); }
    static void SetString(const std::string& key, const std::string& value) { Store().SetString(key, value); }
    static bool HasKey(const std::string& key) { return Store().HasKey(key); }
    static void DeleteKey(const std::string& key) { Store().DeleteKey(key); }
    static bool Save() { return Store().Save(); }
};

}  // namespace tb
