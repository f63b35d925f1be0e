/*
 * Builds the bytes that ask a terminal for its cursor position around a test character, and parses
 * the answers byte by byte. Feed drives Step, which keeps its state between chunks and hands each
 * well-formed position to Report. The first becomes the origin that PathProbeCleanup can return
 * to; the second decides Utf8.
 */
#include "terminal/path_probe.hpp"

#include <algorithm>

namespace hk {
namespace {

constexpr char kEsc = '\x1B';

// ESC [ row ; column H.
std::string CursorTo(CursorPosition at) {
  return std::string(1, kEsc) + "[" + std::to_string(at.row) + ";" + std::to_string(at.column) +
         "H";
}

}  // namespace

std::string PathProbeRequest() {
  return "\x1B[6n" + CursorTo({kPathProbeRow, kPathProbeColumn}) + "\xC2\xA2" + "\x1B[6n";
}

std::string PathProbeCleanup(const std::optional<CursorPosition>& origin) {
  return CursorTo({kPathProbeRow, kPathProbeColumn}) + "  " +
         (origin ? CursorTo(*origin) : std::string("\x1B[H"));
}

size_t PathProbeReply::Feed(std::string_view bytes) {
  size_t taken = 0;
  while (taken < bytes.size() && !Complete()) Step(static_cast<uint8_t>(bytes[taken++]));
  return taken;
}

bool PathProbeReply::Utf8() const {
  return Complete() && measured_ == CursorPosition{kPathProbeRow, kPathProbeColumn + 1};
}

std::optional<CursorPosition> PathProbeReply::Origin() const {
  // Without this check the default position 1;1 would pass for a reply.
  if (reports_ == 0) return std::nullopt;
  return origin_;
}

void PathProbeReply::Step(uint8_t byte) {
  // An ESC restarts the parse from any state, so a report that follows a cut-off sequence is still
  // read.
  if (byte == static_cast<uint8_t>(kEsc)) {
    state_ = State::kEscape;
    return;
  }
  switch (state_) {
    case State::kOther:
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        length_ = 0;
        numbers_[0] = numbers_[1] = 0;
        index_ = 0;
        notCpr_ = false;
      } else {
        state_ = State::kOther;
      }
      return;
    case State::kCsi:
      break;
  }

  if (byte < 0x20 || byte > 0x7E || ++length_ > kMaxSequenceBytes) {
    state_ = State::kOther;  // not a sequence, or too long to be a report
    return;
  }
  if (byte >= '0' && byte <= '9') {
    int& n = numbers_[index_];
    // Clamping at each digit keeps the product and sum at 99999 or less, so a long run of digits
    // cannot overflow.
    n = std::min(n * 10 + (byte - '0'), kMaxNumber);
  } else if (byte == ';') {
    if (index_ == 1) notCpr_ = true;  // a third number
    index_ = 1;
  } else if (byte < 0x40) {
    notCpr_ = true;  // a private marker or an intermediate byte
  } else {
    state_ = State::kOther;
    if (byte == 'R' && !notCpr_) {
      Report({std::max(numbers_[0], 1), std::max(numbers_[1], 1)});
    }
  }
}

void PathProbeReply::Report(CursorPosition at) {
  // Feed stops once the second report is in, so measured_ is written only once.
  if (reports_ == 0) {
    origin_ = at;
  } else {
    measured_ = at;
  }
  ++reports_;
}

}  // namespace hk
