#pragma once
// What every fuzz target checks beyond "no crash": an error is one line.
#include <cstdlib>
#include <string>

namespace tb::fuzz {

inline void RequireOneLine(const std::string& error) {
    if (error.find('\n') != std::string::npos || error.find('\r') != std::string::npos) std::abort();
}

}  // namespace tb::fuzz
