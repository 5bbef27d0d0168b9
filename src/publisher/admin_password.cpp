/*
 * Turns passwords and session tokens into what the database may hold, and checks them again.
 * Kernel random bytes feed both the password salts and the random tokens. Passwords go through
 * Argon2id at the full costs below; a session token goes through one cheap pass with a fixed salt,
 * so the same token gives the same text each time and can be looked up by it. A failure while
 * hashing or drawing random bytes is thrown, whereas a failed check just answers false.
 */
#include "publisher/admin_password.hpp"

#include <argon2.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace topbins::publisher {
namespace {

// OWASP's first Argon2id choice: 19 MiB, two passes, one lane (about 20 ms here).
constexpr std::uint32_t kTimeCost = 2;
constexpr std::uint32_t kMemoryKiB = 19 * 1024;
constexpr std::uint32_t kLanes = 1;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop runs
// until n is 0. Any other error throws, so no caller goes on with a half-filled buffer.
void fill_random(unsigned char* out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  }
}

std::string hex(const unsigned char* p, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

}  // namespace

std::string hash_password(const std::string& password) {
  unsigned char salt[kSaltBytes];
  fill_random(salt, sizeof salt);
  // The length includes the closing zero, hence the result is read back as a C string.
  const std::size_t len =
      argon2_encodedlen(kTimeCost, kMemoryKiB, kLanes, kSaltBytes, kHashBytes, Argon2_id);
  std::vector<char> encoded(len);
  const int rc = argon2id_hash_encoded(kTimeCost, kMemoryKiB, kLanes, password.data(),
                                       password.size(), salt, sizeof salt, kHashBytes,
                                       encoded.data(), encoded.size());
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2: ") + argon2_error_message(rc));
  return std::string(encoded.data());
}

// Salt and costs are read from `encoded`, so changing the constants above leaves older hashes
// usable.
bool verify_password(const std::string& encoded, const std::string& password) {
  return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> b(bytes);
  fill_random(b.data(), b.size());
  return hex(b.data(), b.size());
}

std::string token_hash(const std::string& token) {
  // The token is 256 random bits: one cheap pass is enough to make the stored value useless as
  // a cookie, and keeps every page view fast.
  static const unsigned char kSalt[] = "topbins-session";
  unsigned char out[kHashBytes];
  // Changing the salt or these costs changes every token's hash, so the stored sessions would no
  // longer be found.
  const int rc = argon2id_hash_raw(1, 8, 1, token.data(), token.size(), kSalt, sizeof kSalt - 1,
                                   out, sizeof out);
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2: ") + argon2_error_message(rc));
  return hex(out, sizeof out);
}

bool same_secret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace topbins::publisher
