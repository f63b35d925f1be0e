#include "door/input.hpp"

#include <cstdlib>
#include <string>

#include "door/clock_helpers.hpp"
#include "door/exit.hpp"
#include "door/kit_trap.hpp"
#include "door/sysop_keys.hpp"
#include "door/time_limits.hpp"
#include "screen/display.hpp"
#include "screen/status_line.hpp"

namespace hk {

namespace {

// The longest line the input keeps; further characters wait for Enter or a backspace.
constexpr size_t kMaxInputLength = 255;

// Milliseconds until the clock's next whole second (at least 1), so an idle input wakes
// about once a second and every one-second rule still sees each second; sooner when
// characters held as a possible terminal answer are due to be released as keys.
int MillisToNextWake(Door& d) {
  int ms = 1000 - d.clock.Now().microsecond / 1000;
  const int64_t releaseAt = d.callerHold.ReleaseAt();
  if (releaseAt >= 0) {
    const int64_t left = (releaseAt - d.clock.MonotonicMicros() + 999) / 1000;
    if (left < ms) ms = static_cast<int>(left);
  }
  return ms < 1 ? 1 : ms;
}

// The caller's next key as its CP437 code; 0 for none. A terminal's late answer to a
// cursor-position question is held and dropped here: it is no key.
int16_t ReadCallerKey(Door& d) {
  CursorReportHold& hold = d.callerHold;
  if (const uint8_t c = hold.Next(d.clock.MonotonicMicros())) return c;
  const int16_t c = d.ReadFromCaller();  // CP437, whatever the caller's terminal takes
  if (c == 0) return 0;
  const int64_t now = d.clock.MonotonicMicros();
  hold.Take(static_cast<uint8_t>(c), now);
  return hold.Next(now);
}

// The end of an input that emits a line end unless the caller asked for none.
void Finish(Door& d) {
  DoorState& s = d.state;
  if (s.NoNewLineAfterInput == 1) {
    s.NoNewLineAfterInput = 0;
    return;
  }
  NewLines(d, 1);
}

// The cursor words of the caller's keys, when the program asks for them.
const char* CursorWord(int16_t code) {
  switch (code) {
    case 0x4800:
    case 'H':
      return "UP";
    case 0x5000:
    case 'P':
      return "DOWN";
    case 0x4B00:
    case 'K':
      return "LEFT";
    case 0x4D00:
    case 'M':
      return "RIGHT";
    default:
      return nullptr;
  }
}

// Codes 32-126 are characters the input takes; 128-255 never are (the caller's 127 is
// a backspace, the local keyboard's Backspace is 8).
bool IsCharacter(int c) {
  return c > 31 && c < 127;
}

// Code of a one-character key string; -1 for none or an extended key.
int CharOf(const std::string& key) {
  return key.size() == 1 ? static_cast<uint8_t>(key[0]) : -1;
}

// After a printable character at column 80 or beyond: moves the last word of the line to
// the next line. True when the line wrapped (the input then ends).
bool WrapLine(Door& d, const PrintStyle& echo) {
  DoorState& s = d.state;
  if (s.CursorColumn < 80) return false;
  const size_t space = s.InputText.rfind(' ');
  if (space == std::string::npos) return false;
  const std::string tail = s.InputText.substr(space + 1);
  s.CursorColumn = static_cast<int16_t>(s.CursorColumn - static_cast<int>(tail.size()));
  s.EchoRaw = 1;
  PrintAt(d, std::string(tail.size(), ' '), echo);
  NewLines(d, 1);
  s.EchoRaw = 1;
  PrintAt(d, tail, {.fg = echo.fg, .bg = echo.bg, .row = s.CursorRow, .column = s.CursorColumn});
  return true;
}

// The passes of one input; returns when the input has ended.
void RunInput(Door& d, const InputStyle& style) {
  DoorState& s = d.state;
  const int16_t maxLen = style.maxLen;
  const int32_t timeOut = style.timeOut;
  const PrintStyle echo{.fg = style.fg, .bg = style.bg};
  d.console.SetCursorVisible(true);
  s.InputText.clear();
  // The keyboard time-out goes on counting from the last key, not from here: a prompt that
  // times out and asks again must not keep an idle caller on the line for ever.
  const int64_t start = d.clock.MonotonicMicros();
  const int64_t timeOutSpan = std::llabs(static_cast<int64_t>(timeOut));

  // The second whose status line this input has drawn: a second that redraws it does so
  // once, not on every key typed in it (the figures change only at whole minutes).
  int32_t statusDrawn = -1;

  for (;;) {
    const int32_t now = SecondsSinceMidnight(d);
    if (now != statusDrawn && (now % 30 == 0 || now % 181 == 0)) {
      StatusLine(d, now % 30 == 0 ? StatusMode::TimesOnly : StatusMode::Full);
      statusDrawn = now;
    }

    if (s.LocalMode == 0 && d.line.ComCarrierLost() != 0) CarrierLost(d);

    CheckTimeLimits(d, s.LastKeyMicros);

    std::string remoteKey;
    int16_t remoteCode = 0;
    if (s.LocalMode == 0) {
      int16_t c = ReadCallerKey(d);
      // Today's terminals send DEL for their Backspace key: it is the caller's backspace.
      if (c == 127) c = 8;
      if (c != 0) remoteKey.assign(1, static_cast<char>(c));
      remoteCode = KeyCode(remoteKey);
    }
    const bool remoteDelivered = !remoteKey.empty();
    // Control characters from the caller other than backspace and Enter mean nothing.
    if (remoteCode < 32 && remoteCode != 8 && remoteCode != 13) remoteKey.clear();

    std::string localKey = d.keyboard.ReadKey();
    if (localKey == "\x7F") localKey = "\b";  // a DEL from a watcher's keys, as the caller's
    const int remoteChar = CharOf(remoteKey);
    const int localChar = CharOf(localKey);
    // The keyboard time-out counts from the last key taken: a printable character, Enter
    // or backspace of the caller, or any key of the sysop.
    const bool remoteActivity = remoteChar == 8 || remoteChar == 13 || IsCharacter(remoteChar);
    if (remoteActivity || !localKey.empty()) NoteKey(d);

    if (s.CursorKeysWanted == 1) {
      if (const char* word = CursorWord(remoteCode)) {
        s.InputText = word;
        Finish(d);
        return;
      }
    }

    if ((remoteChar == 8 || localChar == 8) && !s.InputText.empty()) {
      if (d.ToLocal()) {
        const ScreenPosition blanked = LocalBackspace(d);
        s.CursorRow = blanked.row;
        s.CursorColumn = blanked.column;
      }
      d.SendToCaller("\b \b");
      s.InputText.pop_back();
      d.console.SetCursor(s.CursorRow, s.CursorColumn);
      d.console.SetCursorVisible(true);
    } else {
      if (remoteChar == 13 || localChar == 13) {
        Finish(d);
        return;
      }
      const bool localPrintable = IsCharacter(localChar);
      const bool remotePrintable = IsCharacter(remoteChar);
      if (localPrintable || remotePrintable) {
        if (s.InputText.size() < kMaxInputLength) {
          const std::string ch = localPrintable ? localKey : remoteKey;
          s.EchoRaw = 1;
          // The echo (a raw print) is sent at once: the caller sees the typed character
          // before whatever the program does with the finished input.
          PrintAt(d, ch, echo);
          s.InputText += ch;
          if (WrapLine(d, echo)) return;
          if (maxLen > 0 && s.InputText.size() >= static_cast<size_t>(maxLen)) {
            Finish(d);
            return;
          }
        }
      }
    }

    if (!localKey.empty()) {
      if (HandleSysopKey(d, localKey)) {
        if (s.InputText != "\x1B") Finish(d);
        return;
      }
    }

    if (timeOut != 0 && SecondsSinceMicros(d, start) > timeOutSpan) {
      s.InputText = "-1";
      return;
    }

    // A NUL from the caller reads as no character: wait only when nothing more is waiting.
    const bool moreWaiting =
        s.LocalMode == 0 && (d.callerHold.HasReleased() || d.line.ComCharWaiting() != 0);
    if (!remoteDelivered && localKey.empty() && !moreWaiting) d.Wait(MillisToNextWake(d));
  }
}

}  // namespace

void GetInput(Door& d, const InputStyle& style) {
  UnderKitTrap(d, kit_line::kGetInput, [&] { RunInput(d, style); });
}

int16_t KeyCode(std::string_view key) {
  const uint8_t low = key.size() > 0 ? static_cast<uint8_t>(key[0]) : 0;
  const uint8_t high = key.size() > 1 ? static_cast<uint8_t>(key[1]) : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

}  // namespace hk
