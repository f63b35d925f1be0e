#include "serve/secret_hash.hpp"

#include <sodium.h>

#include <atomic>
#include <stdexcept>

namespace hk::serve {

namespace {

std::atomic<HashLimits> g_limits{HashLimits::interactive};

void Init() {
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

void SetHashLimits(HashLimits limits) {
  g_limits = limits;
}

std::string HashSecret(std::string_view secret) {
  Init();
  const bool minimum = g_limits == HashLimits::minimum;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(
          out, secret.data(), secret.size(),
          minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
          minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("no memory for a password hash");
  return out;
}

bool SecretMatches(std::string_view hash, std::string_view secret) {
  Init();
  // The library reads a NUL-terminated string of at most crypto_pwhash_STRBYTES bytes.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES ||
      hash.find('\0') != std::string_view::npos)
    return false;
  const std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), secret.data(), secret.size()) == 0;
}

}  // namespace hk::serve
