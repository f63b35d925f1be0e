#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

// The path probe finds out whether the whole path to the caller's screen is UTF-8: it
// draws one character that is two bytes in UTF-8 at a known cell and asks where the cursor
// went. A UTF-8 terminal that receives the bytes as they are moves one column; a CP437
// terminal (or a BBS between that converts from CP437 itself) draws two characters.
//
// Request, sent as it is (never through the UTF-8 translation):
//   ESC [6n        where is the cursor now (the reply says where to put it back)
//   ESC [2;1H      the known cell: row 2, column 1 (row 1 is avoided because a terminal
//                  sends ESC [1;2R for Shift-F3, which would read as a UTF-8 answer)
//   0xC2 0xA2      U+00A2, the cent sign, in UTF-8: one narrow character on a UTF-8
//                  terminal, two characters on a CP437 one; no byte in 0x80-0x9F, where
//                  8-bit terminals have controls
//   ESC [6n        where is the cursor after it
// Replies: ESC [r;cR for the first question, then ESC [2;2R on a UTF-8 path and ESC [2;3R
// on a CP437 one. Only the cursor-position question and cursor positioning are used, which
// every terminal that answered the ANSI probe has.
//
// Cleanup, sent after the replies or the end of the wait, whatever the outcome:
//   ESC [2;1H, two blanks (the probe's cells, one or two of them), then ESC [r;cH to the
//   cell the first reply gave, or ESC [H when there was no first reply (the home position,
//   where the door's own cursor stands after the start-up's clear).
// The cleanup is plain ASCII and ESC, the same bytes through either output.

inline constexpr int kPathProbeRow = 2;
inline constexpr int kPathProbeColumn = 1;

// A cursor position as the terminal reports it (1-based).
struct CursorPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// The probe's request bytes.
std::string PathProbeRequest();
// The bytes that blank the probe's cells and put the cursor back at `origin`.
std::string PathProbeCleanup(const std::optional<CursorPosition>& origin);

// Reads the terminal's replies to the probe as the bytes arrive, in any chunks. It takes
// two cursor-position reports, ESC [ row ; column R: the first is where the cursor was,
// the second is the measurement; it is complete at the end of the second. Every other
// byte before and between them (keys the caller typed, their ESC sequences, other
// replies) is taken and ignored. A report's numbers are bounded; an empty or 0 number is 1.
// Anything other than the second report at exactly one column right of the known cell,
// and an incomplete reply at the end of the wait, means CP437.
class PathProbeReply {
 public:
  static constexpr int kMaxSequenceBytes = 16;  // bytes after ESC [ before giving up
  static constexpr int kMaxNumber = 9999;

  // Takes bytes up to the end of the second report and returns how many it took: all of
  // `bytes` while incomplete. Once complete it takes nothing more; the rest is the
  // caller's typing.
  size_t Feed(std::string_view bytes);
  bool Complete() const { return reports_ == 2; }
  // True only for a complete reply that shows one column moved.
  bool Utf8() const;
  // Where the cursor was before the probe, once the first report has come.
  std::optional<CursorPosition> Origin() const;

 private:
  enum class State : uint8_t { kOther, kEscape, kCsi };
  void Step(uint8_t byte);
  void Report(CursorPosition at);
  State state_ = State::kOther;
  int length_ = 0;  // bytes after ESC [
  int numbers_[2] = {};
  int index_ = 0;        // which number the digits go to
  bool notCpr_ = false;  // a byte no cursor-position report has was seen
  int reports_ = 0;
  CursorPosition origin_;
  CursorPosition measured_;
};

}  // namespace hk
