#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hk {

// A number as text: one blank before a number of 0 or more, "-" before a negative one,
// nothing after the digits (" 150", "-7").
std::string NumberText(int64_t n);
// The leading decimal number of a text (leading blanks skipped; sign, digits, decimal
// point, exponent), rounded to the nearest whole number with halves to the even
// neighbour; 0 when the text does not begin with a number. Saturates at the int64 range.
int64_t NumericValue(std::string_view text);
// The same number unrounded.
double NumericValueExact(std::string_view text);
// Blanks (only code 32) removed at both ends / the left / the right.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// a-z to A-Z and back; other bytes unchanged.
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
// True for a control byte: 0-31 and 127.
bool IsControlByte(char c);
// `s` with each control byte replaced by "?": text that cannot move a terminal's cursor,
// change its colours or ring its bell, of the same length.
std::string WithoutControlBytes(std::string_view s);
// True when `s` ends with `tail`.
bool EndsWith(std::string_view s, std::string_view tail);
// A 16-bit field's value from a number, kept in range (clamped, never wrapping).
int16_t ToInt16(int64_t n);
int32_t ToInt32(int64_t n);

}  // namespace hk
