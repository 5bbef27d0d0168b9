#pragma once
// Where an installed game keeps its data: <prefix>/share/topbins next to <prefix>/bin/topbins; and the hold
// one running game takes on the player's data folder.
#include <string>

namespace tb {

// The running executable's file (from /proc/self/exe), or empty when it cannot be read.
std::string ExecutablePath();

// <dir of exe>/../share/topbins when that folder holds the game's levels.json (an installed game),
// else empty (a game run from its build folder, which uses the paths the build baked in).
std::string InstalledDataDirFor(const std::string& exe);

// InstalledDataDirFor(ExecutablePath()), looked up once.
const std::string& InstalledDataDir();

// One copy of the game per data folder: the first holds an advisory lock on "<dir>/topbins.lock" for as long as
// it runs. The operating system lets go of it when the process ends, however it ends, so a kill -9 never
// leaves the folder blocked. (The browser has one page per store and nothing to hold.)
class DataFolderLock {
public:
    DataFolderLock() = default;
    ~DataFolderLock() { Release(); }
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // False with `error` when another process holds the folder (`inUse` set) or the lock file cannot be made.
    bool Acquire(const std::string& dir, std::string& error, bool& inUse);
    void Release();

private:
    int fd_ = -1;
};

}  // namespace tb
