// Where an installed game finds its data: <prefix>/share/topbins next to <prefix>/bin or games.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/DataDir.h"

namespace fs = std::filesystem;

namespace {

struct Prefix {
    fs::path root;
    Prefix() {
        std::string tmpl = (fs::temp_directory_path() / "topbins-prefix.XXXXXX").string();
        root = mkdtemp(tmpl.data());
        fs::create_directories(root / "bin");
        fs::create_directories(root / "games");
        std::ofstream(root / "bin" / "topbins") << "#!";
    }
    ~Prefix() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Data() {
        fs::create_directories(root / "share" / "topbins");
        std::ofstream(root / "share" / "topbins" / "levels.json") << "{}";
    }
};

TEST(DataDir, AnInstalledGameFindsShareTopbinsNextToItsFolder) {
    Prefix p;
    // A build folder: nothing installed next to it, so the build's own paths are used.
    EXPECT_EQ(tb::InstalledDataDirFor((p.root / "bin" / "topbins").string()), "");
    p.Data();
    const std::string want = fs::canonical(p.root / "share" / "topbins").string();
    EXPECT_EQ(tb::InstalledDataDirFor((p.root / "bin" / "topbins").string()), want);
    // Reached through a link from another folder, the data is the real file's.
    fs::create_symlink("../bin/topbins", p.root / "games" / "topbins");
    EXPECT_EQ(tb::InstalledDataDirFor((p.root / "games" / "topbins").string()), want);
    fs::path elsewhere = p.root / "elsewhere" / "bin";
    fs::create_directories(elsewhere);
    fs::create_symlink(p.root / "bin" / "topbins", elsewhere / "topbins");
    EXPECT_EQ(tb::InstalledDataDirFor((elsewhere / "topbins").string()), want);
    // A share/topbins without the levels is not the game's data.
    fs::remove(p.root / "share" / "topbins" / "levels.json");
    EXPECT_EQ(tb::InstalledDataDirFor((p.root / "bin" / "topbins").string()), "");
    EXPECT_EQ(tb::InstalledDataDirFor(""), "");
    EXPECT_EQ(tb::InstalledDataDirFor((p.root / "bin" / "missing").string()), "");
}

TEST(DataDir, TheTestProgramIsNotAnInstalledGame) {
    EXPECT_FALSE(tb::ExecutablePath().empty());
    EXPECT_EQ(tb::InstalledDataDir(), "");
}

}  // namespace
