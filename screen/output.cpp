/*
 * Routes bytes by the two routing flags and translates between CP437 and the caller's character
 * set, with one codec state serving both directions.
 */
#include "screen/output.hpp"

#include <string>

namespace hk {

void Output::SendToCaller(std::string_view bytes) {
  if (!ToCaller()) return;
  const CallerEncodingRule& rule = RuleOf(term.encoding);
  if (rule.encode == nullptr) {
    line.ComSend(bytes);
    return;
  }
  std::string sent;
  rule.encode(codec_, bytes, sent);
  line.ComSend(sent);
}

std::optional<uint8_t> Output::ReadFromCaller() {
  const std::optional<uint8_t> c = line.ComReadChar();
  const CallerEncodingRule& rule = RuleOf(term.encoding);
  // A NUL skips the decoder, so it leaves the codec state of a half-received character untouched.
  if (rule.decode == nullptr || !c || *c == 0) return c;
  return rule.decode(codec_, *c);
}

void Output::WriteLocal(std::string_view text) {
  if (ToLocal()) console.Write(text);
}

void Output::WriteLocalAt(int row, int column, std::string_view text) {
  if (!ToLocal()) return;
  console.SetCursor(row, column);
  console.Write(text);
}

}  // namespace hk
