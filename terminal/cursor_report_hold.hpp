#pragma once

#include <cstddef>
#include <cstdint>

namespace hk {

// Keeps a terminal's late answer to a cursor-position question out of the caller's keys.
// A terminal answers ESC [6n with ESC [ row ; column R; on a slow link the answer can
// arrive after the door has stopped waiting for it, and read as keys it would pick a menu
// item. After an ESC from the caller, the characters that can still become
// ESC [ digits ; digits R are held, at most kHoldMicros; when an R completes them, all of
// them are dropped. Any other character, or the end of the hold, releases them as keys in
// the order they came (the ESC first, which the input ignores as ever). No I/O: the
// caller tells the time; fixed storage, no allocation.
class CursorReportHold {
 public:
  static constexpr int64_t kHoldMicros = 50'000;
  // Digits of one number in a report: terminals report at most a few thousand rows.
  static constexpr int kMaxDigits = 5;

  // Takes the caller's next character (1-255) that arrived at `nowMicros`. Call it only
  // when Next has nothing to give.
  void Take(uint8_t c, int64_t nowMicros);
  // The next character to hand on as a key, or 0 when there is none (yet). Held
  // characters whose hold has lasted kHoldMicros by `nowMicros` are released first.
  uint8_t Next(int64_t nowMicros);
  // True when released characters wait for Next.
  bool HasReleased() const { return outCount_ > outHead_; }
  // True when Next has a character to give at `nowMicros`.
  bool Due(int64_t nowMicros) const {
    return HasReleased() || (heldCount_ > 0 && nowMicros >= ReleaseAt());
  }
  // The monotonic time at which the held characters are released if nothing else comes;
  // -1 when none are held.
  int64_t ReleaseAt() const { return heldCount_ > 0 ? heldSince_ + kHoldMicros : -1; }

 private:
  // Where the held characters stand in ESC [ digits ; digits R.
  enum class Stage : uint8_t { kEscape, kBracket, kRow, kSemicolon, kColumn };
  static constexpr size_t kMaxHeld = 4 + 2 * kMaxDigits;  // ESC [ row ; column (R dropped)

  bool Continues(uint8_t c) const;
  void Hold(uint8_t c);
  void Release();
  void Emit(uint8_t c);

  uint8_t held_[kMaxHeld] = {};
  size_t heldCount_ = 0;
  int64_t heldSince_ = 0;
  Stage stage_ = Stage::kEscape;
  int digits_ = 0;  // digits of the current number
  uint8_t out_[kMaxHeld + 1] = {};
  size_t outHead_ = 0;
  size_t outCount_ = 0;
};

}  // namespace hk
