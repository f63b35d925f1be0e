#pragma once

#include <string>
#include <string_view>

namespace hk::serve {

// Secrets (board secrets, players' passwords) are kept only as memory-hard hashes: the
// hash string of libsodium's crypto_pwhash_str (Argon2id, its salt and limits inside),
// made at the library's interactive limits.
std::string HashSecret(std::string_view secret);
// True when `secret` is the one `hash` was made from (libsodium's constant-time check).
// A malformed hash matches nothing.
bool SecretMatches(std::string_view hash, std::string_view secret);

// The limits new hashes are made at: the library's interactive ones, or its minimum ones
// (tests, which make many hashes). Hashes made at either are checked alike.
enum class HashLimits { interactive, minimum };
void SetHashLimits(HashLimits limits);

}  // namespace hk::serve
