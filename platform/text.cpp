/*
 * Converts between numbers and text, trims blanks, changes case and narrows integers, without
 * shared state. Text becomes a number in two steps: NumericValueExact reads the longest numeric
 * prefix as a double, and NumericValue rounds that to an integer. Values out of range end at the
 * nearest limit of the result type instead of wrapping.
 */
#include "platform/text.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace hk {

// A blank takes the place of the minus sign: 5 gives " 5" and -5 gives "-5".
std::string NumberText(int64_t n) {
  if (n < 0) return std::to_string(n);
  return " " + std::to_string(n);
}

double NumericValueExact(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Take the longest prefix of the form [+-]digits[.digits][(E|D)[+-]digits]; copy it so
  // strtod never reads past the view and never sees hex or inf forms.
  std::string num;
  size_t j = i;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) num += text[j++];
  size_t digits = 0;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9' && num.size() < 400) {
    num += text[j++];
    ++digits;
  }
  if (j < text.size() && text[j] == '.') {
    num += text[j++];
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && num.size() < 400) {
      num += text[j++];
      ++digits;
    }
  }
  // Text without a digit, such as "", "-" or ".", counts as 0.
  if (digits == 0) return 0;
  // D marks an exponent too and is rewritten as e, which strtod knows: "1.5D2" gives 150.
  if (j < text.size() && (text[j] == 'E' || text[j] == 'e' || text[j] == 'D' || text[j] == 'd')) {
    std::string expo = "e";
    size_t k = j + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) expo += text[k++];
    size_t ed = 0;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9' && ed < 6) {
      expo += text[k++];
      ++ed;
    }
    // An exponent mark without digits is dropped, so "2E+" gives 2.
    if (ed > 0) num += expo;
  }
  double v = std::strtod(num.c_str(), nullptr);
  // An overflow such as "1E999" comes back from strtod as infinity; it becomes the largest finite
  // double of that sign.
  if (!std::isfinite(v))
    v = v < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return v;
}

int64_t NumericValue(std::string_view text) {
  double v = std::nearbyint(NumericValueExact(text));  // default rounding: halves to even
  // The bound lies just below 2^63 (about 9.223e18), so the cast below stays in range; a double
  // beyond it would make the cast undefined.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

std::string TrimLeft(std::string_view s) {
  size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  return std::string(s.substr(a));
}

std::string TrimRight(std::string_view s) {
  size_t b = s.size();
  while (b > 0 && s[b - 1] == ' ') --b;
  return std::string(s.substr(0, b));
}

std::string Trim(std::string_view s) {
  return TrimLeft(TrimRight(s));
}

std::string ToUpper(std::string_view s) {
  std::string r(s);
  // Only ASCII letters change, whatever the locale; bytes from 80h up stay as they are.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string ToLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  // The size test comes first because the subtraction would wrap for a tail longer than `s`. An
  // empty tail matches.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int16_t ToInt16(int64_t n) {
  // Clamps before the cast: 40000 gives 32767, not -25536.
  if (n > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (n < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(n);
}

int32_t ToInt32(int64_t n) {
  if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(n);
}

}  // namespace hk
