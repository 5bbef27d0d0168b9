// SHA-256 (FIPS 180-4), for the run records' hashes and the players' secrets.
#pragma once

#include <string>
#include <string_view>

namespace topbins::publisher {

// The digest of `data` as 64 lower-case hex digits.
std::string sha256_hex(std::string_view data);

}  // namespace topbins::publisher
