#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/cursor_report_hold.hpp"

namespace hk {

// The editing of one input, apart from its waiting and its I/O: which keys it takes,
// backspace, the cursor words, the length bound and the word wrap of a full line. It is
// fed the keys of one pass of the input (at most one character from the caller's line,
// at most one local key) and the time, and says what the screen must show and when the
// input ends; GetInput does the showing. The caller's characters go through the door's
// cursor-report hold first (a terminal's late answer is no key), which outlives one input.
class LineEditor {
 public:
  // What one input takes.
  struct Rules {
    int16_t maxLen = 0;        // the input ends by itself at this many characters; 0: none
    bool cursorWords = false;  // the caller's H, P, K and M end it as UP, DOWN, LEFT, RIGHT
  };
  // The keys of one pass.
  struct Keys {
    uint8_t fromLine = 0;         // the character read from the caller's line (CP437); 0: none
    std::string_view local = {};  // the local key: "", one character, or NUL and a scan code
    int64_t nowMicros = 0;        // the monotonic time of the pass
  };
  enum class Echo : uint8_t {
    kNone,
    kCharacter,  // show `echoed` at the cursor, as typed (no mark-up); then call Echoed
    kErase,      // the last character is gone: BS, blank, BS
  };
  enum class End : uint8_t {
    kNone,
    kLine,     // the input ends with Text(), followed by a line end unless it is withheld
    kWrapped,  // the line is full: blank `tail` at `tailColumn`, a line end, then `tail`
               // on the new line; the input ends with Text(), the tail included
  };
  // What a pass (or the echo of its character) asks for.
  struct Step {
    std::string callerKey;  // the caller's key of the pass: "" or one character
    std::string localKey;   // the local key of the pass (a DEL reads as backspace)
    bool activity = false;  // the pass had a key that counts for the keyboard time-out
    Echo echo = Echo::kNone;
    char echoed = 0;
    End end = End::kNone;
    int16_t tailColumn = 0;
    std::string_view tail;  // into Text(), valid until the next call
  };

  // The longest line the editor keeps; further characters wait for Enter or a backspace.
  static constexpr size_t kMaxLength = 255;

  LineEditor(const Rules& rules, CursorReportHold& hold) : rules_(rules), hold_(hold) {}

  // True when the hold has a caller's key to give at `nowMicros`: the pass then reads
  // nothing from the caller's line.
  bool CallerKeyDue(int64_t nowMicros) const;
  // One pass. The caller's key wins over everything when it is a cursor word; backspace
  // and Enter count from either side; of two printable characters the local one is taken
  // and the caller's is dropped.
  Step Push(const Keys& keys);
  // After the echo of a character, with the cursor's column where the echo left it: the
  // wrap of a line that reached column 80, or the end at the length bound.
  Step Echoed(int16_t column);

  const std::string& Text() const { return text_; }
  // Forgets the collected text (a chat inside the input has taken the screen).
  void Clear() { text_.clear(); }

 private:
  Rules rules_;
  CursorReportHold& hold_;
  std::string text_;
};

}  // namespace hk
