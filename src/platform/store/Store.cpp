#include "platform/store/Store.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/core/Trace.h"

namespace tb {

namespace fs = std::filesystem;

KeyValueStore::~KeyValueStore() { Close(); }

void KeyValueStore::Close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    open_ = false;
}

bool KeyValueStore::Prepare(std::string& error) {
    const char* schema =
        "PRAGMA journal_mode=DELETE;"
        "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
        "int_value INTEGER, text_value TEXT);";
    char* msg = nullptr;
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : "unknown error";
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool KeyValueStore::LoadAll(std::string& error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, int_value, text_value FROM prefs", -1, &st, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    values_.clear();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (sqlite3_column_int(st, 1) == 0) {
            values_[key] = sqlite3_column_int(st, 2);
        } else {
            const unsigned char* t = sqlite3_column_text(st, 3);
            values_[key] = std::string(t ? reinterpret_cast<const char*>(t) : "");
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool KeyValueStore::Open(const std::string& path, std::string& error) {
    Close();
    path_ = path;
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) {
        fs::create_directories(p.parent_path(), ec);
        if (ec) {
            error = "cannot create data folder " + p.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    auto tryOpen = [&](std::string& err) -> bool {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            err = db_ ? sqlite3_errmsg(db_) : "cannot open";
            Close();
            return false;
        }
        if (!Prepare(err) || !LoadAll(err)) {
            Close();
            return false;
        }
        return true;
    };
    std::string err;
    if (tryOpen(err)) {
        open_ = true;
        return true;
    }
    // Not a store we can read: keep the file for inspection, start afresh.
    if (fs::exists(p, ec)) {
        fs::path aside;
        for (int n = 1;; ++n) {
            aside = p;
            aside += ".broken-" + std::to_string(n);
            if (!fs::exists(aside, ec)) break;
        }
        fs::rename(p, aside, ec);
        if (ec) {
            error = "store " + path + " is unreadable (" + err + ") and cannot be moved aside: " + ec.message();
            return false;
        }
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            fs::path side = p;
            side += suffix;
            if (fs::exists(side, ec)) fs::rename(side, fs::path(aside.string() + suffix), ec);
        }
        Debug::LogWarning("Store " + path + " was not a valid store (" + err + "); moved it to " + aside.string() +
                          " and started a fresh store");
        std::string err2;
        if (tryOpen(err2)) {
            open_ = true;
            return true;
        }
        error = "cannot create store " + path + ": " + err2;
        return false;
    }
    error = "cannot open store " + path + ": " + err;
    return false;
}

void KeyValueStore::OpenInMemory() {
    Close();
    std::string err;
    sqlite3_open(":memory:", &db_);
    Prepare(err);
    path_ = ":memory:";
    values_.clear();
    open_ = true;
}

int KeyValueStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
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
    deleted_.erase(key);
    if (Trace::Active()) Trace::Emit("store", {{"key", key}, {"value", value}});
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
    dirty_.insert(key);
    deleted_.erase(key);
    if (Trace::Active()) Trace::Emit("store", {{"key", key}, {"value", value}});
}

bool KeyValueStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

void KeyValueStore::DeleteKey(const std::string& key) {
    values_.erase(key);
    dirty_.erase(key);
    deleted_.insert(key);
}

void KeyValueStore::DeleteAll() {
    values_.clear();
    dirty_.clear();
    deleted_.clear();
    clearAll_ = true;
}

bool KeyValueStore::Save() {
    if (Trace::Active()) Trace::Emit("save");
    if (!db_) return false;
    auto fail = [&](const char* what) {
        Debug::LogError(std::string("Store save failed (") + what + "): " + sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("begin");
    if (clearAll_ && sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("clear");
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* put = nullptr;
    if (sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &del, nullptr) != SQLITE_OK) return fail("prepare");
    if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO prefs (key, kind, int_value, text_value) VALUES (?1, ?2, ?3, ?4)",
                           -1, &put, nullptr) != SQLITE_OK) {
        sqlite3_finalize(del);
        return fail("prepare");
    }
    bool ok = true;
    for (auto& key : deleted_) {
        sqlite3_bind_text(del, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(del) == SQLITE_DONE;
        sqlite3_reset(del);
    }
    for (auto& key : dirty_) {
        auto it = values_.find(key);
        if (it == values_.end()) continue;
        sqlite3_bind_text(put, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (auto* v = std::get_if<int>(&it->second)) {
            sqlite3_bind_int(put, 2, 0);
            sqlite3_bind_int(put, 3, *v);
            sqlite3_bind_null(put, 4);
        } else {
            sqlite3_bind_int(put, 2, 1);
            sqlite3_bind_null(put, 3);
            sqlite3_bind_text(put, 4, std::get<std::string>(it->second).c_str(), -1, SQLITE_TRANSIENT);
        }
        ok = ok && sqlite3_step(put) == SQLITE_DONE;
        sqlite3_reset(put);
    }
    sqlite3_finalize(del);
    sqlite3_finalize(put);
    if (!ok) return fail("write");
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("commit");
    dirty_.clear();
    deleted_.clear();
    clearAll_ = false;
    return true;
}

KeyValueStore& PlayerPrefs::Store() {
    static KeyValueStore store;
    if (!store.isOpen()) store.OpenInMemory();
    return store;
}

}  // namespace tb
