#include "terminal/caller_encoding.hpp"

namespace hk {

namespace {

constexpr CallerEncodingRule kCallerEncodings[] = {
    {.encoding = CallerEncoding::Utf8,
     .word = "UTF8",
     .usage = "the caller's terminal takes UTF-8 (else the door measures it)",
     .encode = [](CallerCodecState& s, std::string_view cp437,
                  std::string& out) { s.utf8Out.Encode(cp437, out); },
     .decode = [](CallerCodecState& s, uint8_t byte) -> std::optional<uint8_t> {
       const char c = static_cast<char>(byte);
       std::string cp437;  // one byte gives at most one character
       s.utf8In.Decode(std::string_view(&c, 1), cp437);
       if (cp437.empty()) return std::nullopt;
       return static_cast<uint8_t>(cp437[0]);
     }},
    // The door's own bytes, as they are: wins over any other word beside it.
    {.encoding = CallerEncoding::Cp437,
     .word = "CP437",
     .usage = "the caller's terminal takes CP437, the IBM PC character set"},
};

}  // namespace

std::span<const CallerEncodingRule> CallerEncodingRules() {
  return kCallerEncodings;
}

const CallerEncodingRule& RuleOf(CallerEncoding encoding) {
  for (const CallerEncodingRule& r : kCallerEncodings)
    if (r.encoding == encoding) return r;
  return kCallerEncodings[0];  // not reached: every encoding has its row
}

CallerEncoding EncodingThatCounts(CallerEncoding a, CallerEncoding b) {
  return &RuleOf(a) > &RuleOf(b) ? a : b;
}

std::optional<CallerEncoding> CallerEncodingNamed(std::string_view word) {
  for (const CallerEncodingRule& r : kCallerEncodings)
    if (r.word == word) return r.encoding;
  return std::nullopt;
}

}  // namespace hk
