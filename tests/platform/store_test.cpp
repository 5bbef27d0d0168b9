// The key-value store on SQLite: values survive a reopen only when saved; a broken or damaged file is moved
// aside; a failed save keeps its values; saves run off the caller's thread in order.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/store/Store.h"

using namespace tb;
namespace fs = std::filesystem;

namespace {
// Puts KeyValueStore through open, set, save, flush and reopen on a real SQLite file, in a folder
// that belongs to one test. A second store opened on the same file shows what reached the disk,
// not what the first still holds in memory. Plain SQLite connections play the outside world: they
// lock the file, write a foreign table, find the page to damage or read a commit back. Log lines
// and trace events are gathered by small helpers whose hooks last as long as the helper. Flush
// comes before a reopen wherever the test needs the queued saves finished while the first store is
// still open.
struct StoreTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("topbins-store-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left. The folder is not
        // made here: Open creates it, so a test that writes the file by hand first calls
        // create_directories itself.
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file() const { return (dir / "prefs.db").string(); }
    // Another connection holding the file's write lock, as another program would; null when it could not.
    sqlite3* Hold() const {
        sqlite3* other = nullptr;
        // BEGIN EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
        // read or write. The store must have been opened before, since its Open makes the folder.
        if (sqlite3_open(file().c_str(), &other) != SQLITE_OK ||
            sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, so it is closed on this
            // path too; closing null does nothing.
            sqlite3_close(other);
            return nullptr;
        }
        // The caller owns the connection: COMMIT gives the lock back, then sqlite3_close frees it.
        return other;
    }
};
}  // namespace

TEST_F(StoreTest, SavedValuesSurviveAReopenUnsavedOnesDoNot) {
    std::string err;
    {
        KeyValueStore s;
        ASSERT_TRUE(s.Open(file(), err)) << err;
        EXPECT_EQ(s.GetInt("Missing"), 0);
        EXPECT_FALSE(s.HasKey("Missing"));
        s.SetInt("TotalEarning", 345);
        s.SetString("oldDateTime", "2026-12-23T10:00:00Z");
        s.SetInt("Gone", 1);
        ASSERT_TRUE(s.Save());
        // Both changes touch rows of the first save, so the second save has to remove a row and
        // overwrite one, 345 becoming 999.
        s.DeleteKey("Gone");
        s.SetInt("TotalEarning", 999);
        ASSERT_TRUE(s.Save());
        s.SetInt("Unsaved", 5);  // never saved: lost with the process
    }
    KeyValueStore s;
    ASSERT_TRUE(s.Open(file(), err)) << err;
    EXPECT_EQ(s.GetInt("TotalEarning"), 999);
    EXPECT_EQ(s.GetString("oldDateTime"), "2026-12-23T10:00:00Z");
    EXPECT_FALSE(s.HasKey("Gone"));
    EXPECT_FALSE(s.HasKey("Unsaved"));
    EXPECT_EQ(s.GetInt("oldDateTime"), 0) << "a text read as an integer gives the default";
}

TEST_F(StoreTest, ABrokenFileIsMovedAsideAndAFreshStoreStarts) {
    fs::create_directories(dir);
    {
        std::ofstream f(file(), std::ios::binary);
        f << "this is not a database, just some bytes that a crash or a bad copy left behind........";
    }
    KeyValueStore s;
    std::string err;
    ASSERT_TRUE(s.Open(file(), err)) << err;
    EXPECT_FALSE(s.HasKey("Level1Locked"));
    EXPECT_TRUE(fs::exists(file() + ".broken-1"));
    s.SetInt("Level1Locked", 0);
    EXPECT_TRUE(s.Save());
}

TEST_F(StoreTest, AnUncreatableFolderIsAnError) {
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so a plain file stands where Open
    // needs a folder. That fails for every user, while a folder without write permission would not
    // stop root.
    std::ofstream(dir / "file") << "x";
    KeyValueStore s;
    std::string err;
    EXPECT_FALSE(s.Open((dir / "file" / "sub" / "prefs.db").string(), err));
    EXPECT_NE(err.find("cannot create data folder"), std::string::npos) << err;
}

namespace {
// Runs one SQL text on the file through a connection of its own.
void Sql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    // SQLite sets msg only on an error, and streaming a null char pointer is not allowed, hence
    // the empty text in its place.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
}

// Collects the log lines of a test.
struct LogLines {
    std::vector<std::string> lines;
    // The hook captures this, so the object must stay where it was built, and lines is declared
    // first so that it exists before a line can arrive.
    int hook = Debug::AddHook([this](LogLevel, const std::string& t) { lines.push_back(t); });
    ~LogLines() { Debug::RemoveHook(hook); }
    int Count(const std::string& part) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

// The trace events of a test, as names.
struct TraceEvents {
    std::vector<std::string> events;
    TraceEvents() {
        Trace::SetSink([this](const std::string& e, const Json&) { events.push_back(e); });
    }
    ~TraceEvents() { Trace::SetSink(nullptr); }
};
}  // namespace

// SQLite lets a TEXT primary key be NULL unless the column forbids it, and counts NULLs as
// distinct, so the table can hold two rows without a key.
TEST_F(StoreTest, ARowWithoutAKeyIsSkippedAndTheRestIsRead) {
    fs::create_directories(dir);
    // A file written by something else: the same table without the NOT NULL rule on the key.
    Sql(file(),
        "CREATE TABLE prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, int_value INTEGER, text_value TEXT);"
        "INSERT INTO prefs VALUES (NULL, 0, 7, NULL), ('TotalEarning', 0, 345, NULL), (NULL, 1, NULL, 'x'),"
        "('Big', 0, 99999999999, NULL);");
    LogLines log;
    KeyValueStore s;
    std::string err;
    ASSERT_TRUE(s.Open(file(), err)) << err;
    EXPECT_EQ(s.GetInt("TotalEarning"), 345);
    EXPECT_EQ(s.GetInt("Big"), INT_MAX) << "a stored number beyond an int reads as the limit";
    EXPECT_EQ(log.Count("skipped 2 entries without a key"), 1);
    s.SetInt("TotalEarning", 360);
    ASSERT_TRUE(s.Save());
    s.Flush();
    KeyValueStore again;
    ASSERT_TRUE(again.Open(file(), err)) << err;
    EXPECT_EQ(again.GetInt("TotalEarning"), 360);
}

TEST_F(StoreTest, AStoreThatOpensButFailsItsIntegrityCheckIsMovedAside) {
    fs::create_directories(dir);
    {
        KeyValueStore s;
        std::string err;
        ASSERT_TRUE(s.Open(file(), err)) << err;
        // The values alone take 300 x 40 = 12,000 bytes, so the table spreads over several pages
        // of 4096 bytes.
        for (int i = 0; i < 300; ++i) s.SetString("key" + std::to_string(i), std::string(40, 'v'));
        ASSERT_TRUE(s.Save());
    }
    // Damage the key index only: reading every value still works, every later write would fail.
    int root = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'index'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) root = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // Root stays 0 when no index was found, which would give a negative offset below; page 1 holds
    // the file header and the schema, not an index.
    ASSERT_GT(root, 1);
    {
        std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
        // SQLite counts pages from 1, so root page 3 would start at byte 8192. Opening for both in
        // and out keeps the other pages; out alone would empty the file.
        f.seekp(static_cast<std::streamoff>(root - 1) * 4096);
        std::string junk(64, '\x7f');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    LogLines log;
    KeyValueStore s;
    std::string err;
    ASSERT_TRUE(s.Open(file(), err)) << err;
    EXPECT_TRUE(fs::exists(file() + ".broken-1"));
    EXPECT_FALSE(s.HasKey("key1"));
    EXPECT_EQ(log.Count("integrity check"), 1);
    s.SetInt("TotalEarning", 15);
    ASSERT_TRUE(s.Save());
    s.Flush();
    EXPECT_EQ(log.Count("save failed"), 0);
}

TEST_F(StoreTest, AFailedSaveSaysSoOnceAndKeepsItsValuesForTheNextSave) {
    std::string err;
    KeyValueStore s;
    ASSERT_TRUE(s.Open(file(), err)) << err;
    LogLines log;
    // Another program holds the file: saves fail until it lets go.
    sqlite3* other = Hold();
    ASSERT_NE(other, nullptr);
    s.SetInt("TotalEarning", 45);
    s.SetString("oldDateTime", "then");
    s.Save();
    // Waits until the first attempt has failed, so that the next save is a second failure and not
    // part of the first.
    s.Flush();
    s.SetInt("Level2Locked", 0);
    s.Save();
    s.Flush();
    EXPECT_EQ(log.Count("Store save failed"), 1) << "one line for a run of failures";
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Nothing was set since the failures, so what this save writes can only be the values kept
    // from them.
    ASSERT_TRUE(s.Save());
    s.Flush();
    KeyValueStore again;
    ASSERT_TRUE(again.Open(file(), err)) << err;
    EXPECT_EQ(again.GetInt("TotalEarning"), 45);
    EXPECT_EQ(again.GetString("oldDateTime"), "then");
    EXPECT_TRUE(again.HasKey("Level2Locked"));
    // The default of 1 tells a stored 0 from a missing key.
    EXPECT_EQ(again.GetInt("Level2Locked", 1), 0);
}

TEST_F(StoreTest, TheTraceAcknowledgesOnlyASaveThatIsOnDisk) {
    std::string err;
    KeyValueStore s;
    ASSERT_TRUE(s.Open(file(), err)) << err;
    sqlite3* other = Hold();
    ASSERT_NE(other, nullptr);
    LogLines log;
    {
        TraceEvents trace;
        s.SetInt("TotalEarning", 15);
        // With a trace sink set, Save answers with the result of the commit. Without one it
        // returns true while the file is still held, as the next test expects.
        EXPECT_FALSE(s.Save());
        EXPECT_EQ(trace.events, (std::vector<std::string>{"store"})) << "no save line for a failed save";
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        EXPECT_TRUE(s.Save());
        EXPECT_EQ(trace.events, (std::vector<std::string>{"store", "save"}));
        // The save line came after the commit: another reader sees the value now.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(other, "SELECT int_value FROM prefs WHERE key = 'TotalEarning'", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 15);
        // An unfinished statement would make sqlite3_close refuse to close the connection.
        sqlite3_finalize(st);
    }
    sqlite3_close(other);
}

TEST_F(StoreTest, SavesDoNotWaitForTheDiskAndLandInTheOrderAsked) {
    std::string err;
    KeyValueStore s;
    ASSERT_TRUE(s.Open(file(), err)) << err;
    sqlite3* other = Hold();
    ASSERT_NE(other, nullptr);
    // The file is held: a save that waited for its commit could not return yet.
    s.SetInt("TotalEarning", 1);
    EXPECT_TRUE(s.Save());
    EXPECT_GE(s.PendingSaves(), 1u);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Saves 50, 100, 150 and 200 delete the key and the others write it. Save 199 leaves 199 there
    // and save 200 removes it, so any later landing of an earlier save would bring it back.
    for (int v = 2; v <= 200; ++v) {
        s.SetInt("TotalEarning", v);
        if (v % 50 == 0) s.DeleteKey("Gone");
        else s.SetInt("Gone", v);
        s.Save();
    }
    s.Flush();
    EXPECT_EQ(s.PendingSaves(), 0u);
    KeyValueStore again;
    ASSERT_TRUE(again.Open(file(), err)) << err;
    EXPECT_EQ(again.GetInt("TotalEarning"), 200);
    EXPECT_FALSE(again.HasKey("Gone")) << "the delete of the last save wins over earlier writes";
}

TEST_F(StoreTest, TextsThatAreNotUtf8OrHoldZerosReadBackByteForByte) {
    std::string err;
    KeyValueStore s;
    ASSERT_TRUE(s.Open(file(), err)) << err;
    // The length is given because a plain char pointer would end at the first zero. The literal
    // has 16 characters and 17 takes in its terminator, so one zero stands inside the text and one
    // at its end.
    const std::string bytes = std::string("caf\xe9 \xff\xfe end\0zero", 17);
    s.SetString("oldDateTime", bytes);
    ASSERT_TRUE(s.Save());
    s.Flush();
    KeyValueStore again;
    ASSERT_TRUE(again.Open(file(), err)) << err;
    EXPECT_EQ(again.GetString("oldDateTime"), bytes);
}
