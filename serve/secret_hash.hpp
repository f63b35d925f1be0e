#pragma once

#include <string>
#include <string_view>

namespace hk::serve {

// The strength of the memory-hard hashes HashSecret makes: the interactive limits, or the
// smallest ones (only for tests, where a hash must cost nothing).
enum class HashLimits { interactive, minimum };

// Sets the limits HashSecret uses from now on (the interactive ones unless told).
void SetHashLimits(HashLimits limits);

// A memory-hard hash of `secret` in the library's self-describing text form ("$argon2id$..."),
// with a salt of its own; empty when the hash could not be made (out of memory).
std::string HashSecret(std::string_view secret);
// True when `secret` is the one `hash` (a HashSecret text) was made from; the comparison
// takes the same time wherever the two differ. False for a text that is no such hash.
bool SecretMatches(std::string_view hash, std::string_view secret);
// True when `text` has the form of a HashSecret text (it may still fail to match anything).
bool LooksLikeSecretHash(std::string_view text);
// Compares two plain secrets in time that depends only on their lengths.
bool PlainSecretMatches(std::string_view expected, std::string_view given);
// Overwrites the bytes of `text` (a secret, or what held one) and empties it.
void WipeSecret(std::string& text);

}  // namespace hk::serve
