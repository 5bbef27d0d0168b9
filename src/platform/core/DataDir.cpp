/*
 * Works out the shared data folder from the real place of the running binary, and keeps other
 * processes off the player's folder with an exclusive flock. The path functions chain from
 * /proc/self/exe to a check for levels.json and answer failure with an empty string. The lock
 * lives exactly as long as the descriptor in fd_, so Acquire and Release meet in that one field.
 */
#include "platform/core/DataDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    // For /usr/bin/topbins the two parent steps give /usr, hence /usr/share/topbins.
    fs::path share = real.parent_path().parent_path() / "share" / "topbins";
    if (!fs::is_regular_file(share / "levels.json", ec)) return {};
    return share.lexically_normal().string();
}

const std::string& InstalledDataDir() {
    static const std::string dir = InstalledDataDirFor(ExecutablePath());
    return dir;
}

bool DataFolderLock::Acquire(const std::string& dir, std::string& error, bool& inUse) {
    inUse = false;
    // Any folder held before is let go first, so a failed call leaves nothing held.
    Release();
#if defined(__EMSCRIPTEN__)
    (void)dir;
    (void)error;
    return true;
#else
    const std::string path = dir + "/topbins.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot make the lock file " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        const int why = errno;
        ::close(fd);
        inUse = why == EWOULDBLOCK;
        error = inUse ? "the data folder " + dir + " is in use by another copy of the game"
                      : "cannot lock the data folder " + dir + ": " + std::strerror(why);
        return false;
    }
    fd_ = fd;
    return true;
#endif
}

void DataFolderLock::Release() {
#if !defined(__EMSCRIPTEN__)
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor lets go of the lock
#endif
    fd_ = -1;
}

}  // namespace tb
