#include "terminal/utf8.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "terminal/cp437.hpp"

namespace hk {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;

// The controls that reach a UTF-8 terminal as themselves: NUL, BEL, BS, TAB, LF, FF, CR.
bool PassesAsControl(uint8_t byte) {
  switch (byte) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
      return true;
    default:
      return false;
  }
}

// The table's glyphs of 0x7F-0xFF, sorted by code point, built once from the table.
using ReverseEntry = std::pair<char32_t, uint8_t>;
const std::array<ReverseEntry, 129>& ReverseTable() {
  static const std::array<ReverseEntry, 129> table = [] {
    std::array<ReverseEntry, 129> t{};
    for (int b = 0x7F; b <= 0xFF; ++b) {
      t[static_cast<size_t>(b - 0x7F)] = {Cp437ToUnicode(static_cast<uint8_t>(b)),
                                          static_cast<uint8_t>(b)};
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

std::optional<uint8_t> UnicodeToCp437(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
  const auto& table = ReverseTable();
  const auto it = std::lower_bound(table.begin(), table.end(), ReverseEntry{codePoint, 0});
  if (it == table.end() || it->first != codePoint) return std::nullopt;
  return it->second;
}

void Utf8Encoder::Encode(std::string_view cp437, std::string& out) {
  for (char c : cp437) Step(static_cast<uint8_t>(c), out);
}

void Utf8Encoder::Step(uint8_t byte, std::string& out) {
  if (byte == kEsc) {
    out += static_cast<char>(byte);
    state_ = State::kEscape;
    length_ = 0;
    return;
  }
  if (state_ == State::kText || byte >= 0x80) {
    state_ = State::kText;
    if (PassesAsControl(byte)) {
      out += static_cast<char>(byte);
    } else {
      AppendCp437Utf8(out, byte);
    }
    return;
  }

  out += static_cast<char>(byte);
  if (byte == kCan || byte == kSub) {
    state_ = State::kText;
    return;
  }
  if (byte >= 0x20 && byte < 0x7F) {
    const bool intermediate = byte < 0x30;
    switch (state_) {
      case State::kEscape:
        state_ = byte == '[' ? State::kCsi : intermediate ? State::kEscIntermediate : State::kText;
        break;
      case State::kEscIntermediate:
        if (!intermediate) state_ = State::kText;
        break;
      case State::kCsi:
        if (byte >= 0x40) state_ = State::kText;
        break;
      case State::kText:
        break;
    }
  }
  // Other controls and DEL leave the sequence open; every byte counts towards the bound.
  if (state_ != State::kText && ++length_ >= kMaxSequenceBytes) state_ = State::kText;
}

void Utf8Decoder::Decode(std::string_view utf8, std::string& out) {
  for (char c : utf8) Step(static_cast<uint8_t>(c), out);
}

void Utf8Decoder::Step(uint8_t byte, std::string& out) {
  if (need_ != 0) {
    if (byte >= low_ && byte <= high_) {
      codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
      low_ = 0x80;
      high_ = 0xBF;
      if (--need_ == 0) {
        if (const std::optional<uint8_t> b = UnicodeToCp437(codePoint_)) {
          out += static_cast<char>(*b);
        }
      }
      return;
    }
    need_ = 0;  // cut short: the partial character is dropped and this byte read afresh
  }

  // The lead byte sets how many continuation bytes follow and the range of the first one,
  // which is what shuts out overlong forms, surrogates and code points past U+10FFFF.
  low_ = 0x80;
  high_ = 0xBF;
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    need_ = 1;
    codePoint_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    need_ = 2;
    codePoint_ = byte & 0x0Fu;
    if (byte == 0xE0) low_ = 0xA0;
    if (byte == 0xED) high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    need_ = 3;
    codePoint_ = byte & 0x07u;
    if (byte == 0xF0) low_ = 0x90;
    if (byte == 0xF4) high_ = 0x8F;
  }
  // 0x80-0xC1 and 0xF5-0xFF never start a character: nothing.
}

}  // namespace hk
