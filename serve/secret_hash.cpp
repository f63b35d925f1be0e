/*
 * Makes and checks secret hashes with libsodium, and compares and wipes plain secrets. The calls
 * that hash or compare go through Ready first and fail closed when the library cannot start. A
 * hash text carries its own limits and salt, so changing the limits leaves earlier hashes
 * verifiable.
 */
#include "serve/secret_hash.hpp"

#include <sodium.h>

#include <atomic>
#include <string>

namespace hk::serve {

namespace {

std::atomic<HashLimits> g_limits{HashLimits::interactive};

bool Ready() {
  // The static is initialized once even with several threads; sodium_init returns 1 when it had
  // already run, hence >= 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

void SetHashLimits(HashLimits limits) {
  g_limits = limits;
}

std::string HashSecret(std::string_view secret) {
  if (!Ready()) return {};
  const bool interactive = g_limits == HashLimits::interactive;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(
          out, secret.data(), secret.size(),
          interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN,
          interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN) != 0)
    return {};
  return out;
}

bool SecretMatches(std::string_view hash, std::string_view secret) {
  if (!Ready() || !LooksLikeSecretHash(hash)) return false;
  // The library wants the hash as a terminated text of at most its own size.
  char text[crypto_pwhash_STRBYTES] = {};
  // LooksLikeSecretHash has bounded the size below the array's, so the copy fits and a terminating
  // zero remains.
  hash.copy(text, hash.size());
  return crypto_pwhash_str_verify(text, secret.data(), secret.size()) == 0;
}

bool LooksLikeSecretHash(std::string_view text) {
  return text.size() < crypto_pwhash_STRBYTES &&
         (text.starts_with("$argon2id$") || text.starts_with("$argon2i$"));
}

bool PlainSecretMatches(std::string_view expected, std::string_view given) {
  if (!Ready()) return false;
  // The lengths are compared openly; the bytes in constant time.
  if (expected.size() != given.size()) return false;
  // A comparison of zero bytes would succeed, so an unset secret is turned away here.
  if (expected.empty()) return false;
  return sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

void WipeSecret(std::string& text) {
  // Wiped before clear(), which would set the size to 0 and leave nothing to overwrite.
  sodium_memzero(text.data(), text.size());
  text.clear();
}

}  // namespace hk::serve
