#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hk {

// The Unicode code point that the PC shows for each CP437 byte, including the glyphs of
// the control range (0x03 heart, 0x04 diamond, 0x06 spade, 0x18-0x1B arrows); 0x00 is a
// blank.
char32_t Cp437ToUnicode(uint8_t byte);
// UTF-8 for one CP437 byte as the PC shows it.
std::string Cp437ToUtf8(uint8_t byte);
// The same, appended to `out` (no allocation of its own, for drawing whole screens).
void AppendCp437Utf8(std::string& out, uint8_t byte);
// UTF-8 for a CP437 byte string.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace hk
