// The store's reading of a file: the input is either the bytes of the file itself (first byte even) or
// rows of the key table with any SQLite types in any column (first byte odd). Opening never crashes,
// and a store that opened takes a write and a save.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Log.h"
#include "platform/store/Store.h"

namespace fs = std::filesystem;

namespace {
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    std::string Text() {
        size_t len = Byte() % 24;
        std::string s;
        while (len-- && n) s += static_cast<char>(Byte());
        return s;
    }
};

// Binds one column value of a type chosen by the input.
void BindAny(sqlite3_stmt* st, int col, Bytes& in) {
    switch (in.Byte() % 5) {
        case 0: sqlite3_bind_null(st, col); break;
        case 1: sqlite3_bind_int64(st, col, static_cast<sqlite3_int64>(in.Byte()) << (in.Byte() % 56)); break;
        case 2: sqlite3_bind_double(st, col, static_cast<double>(in.Byte()) * 1e300); break;
        case 3: {
            std::string t = in.Text();
            sqlite3_bind_text(st, col, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            std::string t = in.Text();
            sqlite3_bind_blob(st, col, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
    }
}

void WriteRows(const std::string& file, Bytes in) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return;
    // The table as a foreign or older writer may have left it: no types, no rules.
    sqlite3_exec(db, "CREATE TABLE prefs (key, kind, int_value, text_value)", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO prefs VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr);
    for (int rows = 0; in.n && rows < 64; ++rows) {
        for (int c = 1; c <= 4; ++c) BindAny(st, c, in);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tb::Debug::SetEcho(false, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A memory-backed folder where there is one: every save syncs the file, and the disk would set the pace.
    static const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    static const fs::path dir = base / ("topbins-fuzz-store-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    const std::string file = (dir / "prefs.db").string();
    Bytes in{data, size};
    if (in.Byte() % 2 == 0) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(in.p), static_cast<std::streamsize>(in.n));
    } else {
        WriteRows(file, in);
    }
    {
        tb::KeyValueStore store;
        std::string error;
        if (store.Open(file, error)) {
            (void)store.GetInt("TotalEarning");
            (void)store.GetString("oldDateTime");
            store.SetInt("TotalEarning", 15);
            store.SetString("oldDateTime", std::string(reinterpret_cast<const char*>(data), size > 16 ? 16 : size));
            store.Save();
            store.Flush();
        }
    }
    fs::remove_all(dir, ec);
    return 0;
}
