#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "terminal/utf8.hpp"

namespace hk {

// The character sets a caller's terminal may take. The door's own text is CP437; each
// encoding says how that goes out to the caller, how the caller's typing comes back as
// CP437, and which command-line word names it. Everything else (the output, the
// command line, the start-up's choice, the usage text) takes them from the one table,
// kCallerEncodings in caller_encoding.cpp.
enum class CallerEncoding : uint8_t { Utf8, Cp437 };

// What the translations keep between chunks of bytes, for the encodings that keep anything
// (a sequence or a character split across two sends or two reads).
struct CallerCodecState {
  Utf8Encoder utf8Out;
  Utf8Decoder utf8In;
};

struct CallerEncodingRule {
  CallerEncoding encoding;
  std::string_view word;   // the command-line word that names it (upper case)
  std::string_view usage;  // what the usage text says of that word
  // Appends what the caller is sent for the door's CP437 bytes; none: they go unchanged.
  void (*encode)(CallerCodecState&, std::string_view cp437, std::string& out) = nullptr;
  // The CP437 code of the character the caller's byte completes; nothing while one is
  // incomplete and for one that CP437 has no form for. None: the byte is its own code.
  std::optional<uint8_t> (*decode)(CallerCodecState&, uint8_t byte) = nullptr;
};

// Every encoding, in the usage text's order. When the command line names several, the
// one lower in the table counts.
std::span<const CallerEncodingRule> CallerEncodingRules();
const CallerEncodingRule& RuleOf(CallerEncoding encoding);
// Of two encodings the command line names, the one that counts.
CallerEncoding EncodingThatCounts(CallerEncoding a, CallerEncoding b);
// The encoding an upper-cased command-line word names, if any.
std::optional<CallerEncoding> CallerEncodingNamed(std::string_view word);

}  // namespace hk
