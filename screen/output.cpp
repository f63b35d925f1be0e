#include "screen/output.hpp"

#include <string>

namespace hk {

void Output::SendToCaller(std::string_view bytes) {
  if (!ToCaller()) return;
  if (!term.utf8) {
    line.ComSend(bytes);
    return;
  }
  std::string utf8;
  toCaller_.Encode(bytes, utf8);
  line.ComSend(utf8);
}

std::optional<uint8_t> Output::ReadFromCaller() {
  const std::optional<uint8_t> c = line.ComReadChar();
  if (!term.utf8 || !c || *c == 0) return c;
  const char byte = static_cast<char>(*c);
  std::string cp437;  // one byte gives at most one character
  fromCaller_.Decode(std::string_view(&byte, 1), cp437);
  if (cp437.empty()) return std::nullopt;
  return static_cast<uint8_t>(cp437[0]);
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
