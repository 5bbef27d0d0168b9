#include "platform/core/DataDir.h"

#include <filesystem>

namespace tb {

namespace fs = std::filesystem;

std::string ExecutablePath() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string InstalledDataDirFor(const std::string& exe) {
    if (exe.empty()) return {};
    std::error_code ec;
    // The executable may be reached through a symbolic link (/usr/games/topbins -> ../bin/topbins):
    // the data lies next to the real file.
    fs::path real = fs::canonical(exe, ec);
    if (ec) return {};
    fs::path share = real.parent_path().parent_path() / "share" / "topbins";
    if (!fs::is_regular_file(share / "levels.json", ec)) return {};
    return share.lexically_normal().string();
}

const std::string& InstalledDataDir() {
    static const std::string dir = InstalledDataDirFor(ExecutablePath());
    return dir;
}

}  // namespace tb
