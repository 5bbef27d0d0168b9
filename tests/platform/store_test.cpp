// The key-value store on SQLite: values survive a reopen only when saved; a broken file is moved aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/store/Store.h"

using namespace tb;
namespace fs = std::filesystem;

namespace {
struct StoreTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("topbins-store-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file() const { return (dir / "prefs.db").string(); }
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
    std::ofstream(dir / "file") << "x";
    KeyValueStore s;
    std::string err;
    EXPECT_FALSE(s.Open((dir / "file" / "sub" / "prefs.db").string(), err));
    EXPECT_NE(err.find("cannot create data folder"), std::string::npos) << err;
}
