// The numeric value of a text (NumericValue, NumericValueExact) on arbitrary bytes.
//
// The result is checked against a plain reading of the rule with no bounds of its own:
// leading blanks skipped, then sign, digits, decimal point with digits and an exponent
// (E or D) make the number; no digits give 0; a value past the double range saturates;
// rounding is to the nearest whole number with halves to the even neighbour, saturating
// at the int64 range. Number text must read back as the number it was made from.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz/fuzz_door.hpp"
#include "terminal/text.hpp"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The rule's value of the text, unrounded.
double ExpectedExact(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string num;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) num += text[i++];
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) num += text[i++], ++digits;
  if (i < text.size() && text[i] == '.') {
    num += text[i++];
    while (i < text.size() && IsDigit(text[i])) num += text[i++], ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::string expo = "e";
    size_t k = i + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) expo += text[k++];
    size_t expoDigits = 0;
    while (k < text.size() && IsDigit(text[k])) expo += text[k++], ++expoDigits;
    if (expoDigits > 0) num += expo;
  }
  double v = std::strtod(num.c_str(), nullptr);
  if (!std::isfinite(v))
    v = v < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return v;
}

// The rule's whole number of an unrounded value.
int64_t ExpectedRounded(double exact) {
  double v = std::nearbyint(exact);
  if (v >= 0x1p63) return std::numeric_limits<int64_t>::max();
  if (v < -0x1p63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const double exact = hk::NumericValueExact(text);
  const double expected = ExpectedExact(text);
  if (!(exact == expected)) hk::fuzz::Finding("NumericValueExact differs from the rule");
  if (hk::NumericValue(text) != ExpectedRounded(expected))
    hk::fuzz::Finding("NumericValue differs from the rule");

  // Number text of a whole number that a double holds exactly reads back unchanged.
  if (size >= 8) {
    int64_t n = 0;
    std::memcpy(&n, data, sizeof n);
    n %= int64_t{1} << 53;
    if (hk::NumericValue(hk::NumberText(n)) != n)
      hk::fuzz::Finding("number text does not read back");
  }
  return 0;
}
