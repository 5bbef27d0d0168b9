#pragma once
// Where an installed game keeps its data: <prefix>/share/topbins next to <prefix>/bin/topbins.
#include <string>

namespace tb {

// The running executable's file (from /proc/self/exe), or empty when it cannot be read.
std::string ExecutablePath();

// <dir of exe>/../share/topbins when that folder holds the game's levels.json (an installed game),
// else empty (a game run from its build folder, which uses the paths the build baked in).
std::string InstalledDataDirFor(const std::string& exe);

// InstalledDataDirFor(ExecutablePath()), looked up once.
const std::string& InstalledDataDir();

}  // namespace tb
