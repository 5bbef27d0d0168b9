// The secrets of the publisher's pages: passwords kept as Argon2id hashes (Debian's libargon2, in
// its encoded form, which carries the salt and the costs), random tokens from the kernel, and the
// hash under which a session's token is stored, so that a copy of the database opens no session.
#pragma once

#include <string>

namespace topbins::publisher {

inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 1024;

// "$argon2id$v=19$m=...,t=...,p=...$salt$hash" with a fresh random salt.
std::string hash_password(const std::string& password);
// True when `password` matches `encoded`; false for any malformed hash too.
bool verify_password(const std::string& encoded, const std::string& password);

// `bytes` random bytes from getrandom(2), as lower-case hex.
std::string random_hex(std::size_t bytes);

// The stored form of a session token (hex).
std::string token_hash(const std::string& token);

// Compares in a time that does not depend on where the texts differ.
bool same_secret(const std::string& a, const std::string& b);

}  // namespace topbins::publisher
