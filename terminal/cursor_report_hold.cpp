/*
 * Bytes go in through Take and come out through Next, passing through two small buffers: one for a
 * possible cursor report, one for keys ready to go. Each held byte moves a stage machine on by one
 * step; ESC [24;80R is swallowed whole, while ESC [A is let go at the A. Take relies on the ready
 * buffer having been drained first.
 */
#include "terminal/cursor_report_hold.hpp"

namespace hk {
namespace {

constexpr uint8_t kEsc = 0x1B;

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void CursorReportHold::Take(uint8_t c, int64_t nowMicros) {
  if (heldCount_ > 0 && nowMicros >= ReleaseAt()) Release();
  if (heldCount_ > 0) {
    if (stage_ == Stage::kColumn && c == 'R') {
      heldCount_ = 0;  // a whole report: none of it is a key
      return;
    }
    if (Continues(c)) {
      Hold(c);
      return;
    }
    Release();
  }
  if (c == kEsc) {
    // Set only here, so later bytes don't extend the hold: ESC at 0 and [ at 40,000 still release
    // at 50,000.
    heldSince_ = nowMicros;
    stage_ = Stage::kEscape;
    digits_ = 0;
    held_[heldCount_++] = c;
    return;
  }
  Emit(c);
}

uint8_t CursorReportHold::Next(int64_t nowMicros) {
  if (!HasReleased() && heldCount_ > 0 && nowMicros >= ReleaseAt()) Release();
  if (!HasReleased()) return 0;
  const uint8_t c = out_[outHead_++];
  // Rewinding once drained gives the next Take the whole buffer.
  if (outHead_ == outCount_) outHead_ = outCount_ = 0;
  return c;
}

bool CursorReportHold::Continues(uint8_t c) const {
  switch (stage_) {
    case Stage::kEscape:
      return c == '[';
    case Stage::kBracket:
    case Stage::kSemicolon:
      return IsDigit(c);
    case Stage::kRow:
      return c == ';' || (IsDigit(c) && digits_ < kMaxDigits);
    case Stage::kColumn:
      return IsDigit(c) && digits_ < kMaxDigits;
  }
  return false;
}

void CursorReportHold::Hold(uint8_t c) {
  held_[heldCount_++] = c;
  switch (stage_) {
    case Stage::kEscape:
      stage_ = Stage::kBracket;
      break;
    case Stage::kBracket:
      stage_ = Stage::kRow;
      digits_ = 1;
      break;
    case Stage::kRow:
      if (c == ';') {
        stage_ = Stage::kSemicolon;
      } else {
        ++digits_;
      }
      break;
    case Stage::kSemicolon:
      stage_ = Stage::kColumn;
      digits_ = 1;
      break;
    case Stage::kColumn:
      ++digits_;
      break;
  }
}

void CursorReportHold::Release() {
  for (size_t i = 0; i < heldCount_; ++i) Emit(held_[i]);
  heldCount_ = 0;
}

void CursorReportHold::Emit(uint8_t c) {
  // Room for a full hold plus the byte that broke it; anything beyond that is dropped silently.
  if (outCount_ < sizeof out_) out_[outCount_++] = c;
}

}  // namespace hk
