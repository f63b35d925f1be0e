#include "terminal/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace hk {

std::string NumberText(int64_t n) {
  if (n < 0) return std::to_string(n);
  return " " + std::to_string(n);
}

double NumericValueExact(std::string_view text) {
  auto isDigit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Take the longest prefix of the form [+-]digits[.digits][(E|D)[+-]digits]; copy it so
  // strtod never reads past the view and never sees hex or inf forms. At most 400 digits
  // are copied: whole-number digits past them become powers of ten in the exponent, and
  // fraction digits past them are dropped (they can only break a tie of rounding).
  std::string num;
  size_t j = i;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) num += text[j++];
  size_t digits = 0;
  int64_t exponent = 0;
  // Leading zeros carry no value; skipped, they cannot use up the bound.
  while (isDigit(j + 1) && text[j] == '0') ++j, ++digits;
  for (; isDigit(j); ++j, ++digits) {
    if (num.size() < 400) {
      num += text[j];
    } else {
      ++exponent;
    }
  }
  if (j < text.size() && text[j] == '.') {
    num += text[j++];
    // Below one, the fraction's leading zeros go to the exponent as well.
    if (num.find_first_of("123456789") == std::string::npos)
      while (isDigit(j + 1) && text[j] == '0') ++j, ++digits, --exponent;
    bool droppedNonZero = false;
    for (; isDigit(j); ++j, ++digits) {
      if (num.size() < 400) {
        num += text[j];
      } else if (text[j] != '0') {
        droppedNonZero = true;
      }
    }
    // One digit stands for all dropped ones: it still breaks a tie of rounding the way
    // they would.
    if (droppedNonZero) num += '1';
  }
  if (digits == 0) return 0;
  if (j < text.size() && (text[j] == 'E' || text[j] == 'e' || text[j] == 'D' || text[j] == 'd')) {
    size_t k = j + 1;
    const bool negative = k < text.size() && text[k] == '-';
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    // Bounded: ten to the millionth is past every double either way.
    int64_t e = 0;
    for (; isDigit(k); ++k) e = std::min<int64_t>(e * 10 + (text[k] - '0'), 1'000'000);
    exponent += negative ? -e : e;
  }
  if (exponent != 0) num += "e" + std::to_string(exponent);
  double v = std::strtod(num.c_str(), nullptr);
  if (!std::isfinite(v))
    v = v < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return v;
}

int64_t NumericValue(std::string_view text) {
  double v = std::nearbyint(NumericValueExact(text));  // default rounding: halves to even
  // 2^63 is the first double past int64; -2^63 itself still converts.
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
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

bool IsControlByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

std::string WithoutControlBytes(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (IsControlByte(c)) c = '?';
  return out;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int16_t ToInt16(int64_t n) {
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
