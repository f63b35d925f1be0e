#include "door/input.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include "door/clock_helpers.hpp"
#include "door/exit.hpp"
#include "door/kit_trap.hpp"
#include "door/line_editor.hpp"
#include "door/sysop_keys.hpp"
#include "door/time_limits.hpp"
#include "screen/display.hpp"
#include "screen/status_line.hpp"

namespace hk {

namespace {

// Milliseconds until the clock's next whole second (at least 1), so an idle input wakes
// about once a second and every one-second rule still sees each second; sooner when
// characters held as a possible terminal answer are due to be released as keys.
int MillisToNextWake(Door& d, const LocalTime& now) {
  int ms = 1000 - now.microsecond / 1000;
  const int64_t releaseAt = d.callerHold.ReleaseAt();
  if (releaseAt >= 0) {
    const int64_t left = (releaseAt - d.clock.MonotonicMicros() + 999) / 1000;
    if (left < ms) ms = static_cast<int>(left);
  }
  return ms < 1 ? 1 : ms;
}

// The end of an input that emits a line end unless the line end is withheld.
void Finish(Door& d, PendingInput& pending) {
  if (pending.lineEndWithheld) {
    pending.lineEndWithheld = false;
    return;
  }
  NewLines(d, 1);
}

// The status line's refresh at every 30th and 181st second of the day. `drawn` is the
// second this input last drew it in: a second that redraws it does so once, not on every
// key typed in it (the figures change only at whole minutes).
void RefreshStatus(Door& d, const LocalTime& time, int32_t& drawn) {
  const int32_t now = SecondsOfDay(time);
  if (now == drawn || (now % 30 != 0 && now % 181 != 0)) return;
  StatusLine(d, now % 30 == 0 ? StatusMode::TimesOnly : StatusMode::Full);
  drawn = now;
}

// BS, blank, BS: the last character typed is erased on both screens.
void EraseLastCharacter(Door& d) {
  if (d.ToLocal()) {
    const ScreenPosition blanked = LocalBackspace(d);
    d.term.CursorRow = blanked.row;
    d.term.CursorColumn = blanked.column;
  }
  d.SendToCaller("\b \b");
  d.console.SetCursor(d.term.CursorRow, d.term.CursorColumn);
  d.console.SetCursorVisible(true);
}

// A full line's last word moved to the next line: blanked where it stood, then shown
// after a line end.
void MoveTail(Door& d, const LineEditor::Step& wrap, const PrintStyle& echo) {
  d.term.CursorColumn = wrap.tailColumn;
  PrintAt(d, std::string(wrap.tail.size(), ' '), echo);
  NewLines(d, 1);
  PrintAt(d, wrap.tail,
          {.fg = echo.fg,
           .bg = echo.bg,
           .row = d.term.CursorRow,
           .column = d.term.CursorColumn,
           .raw = true});
}

// The keys of one pass: a character from the caller (CP437, whatever the caller's
// terminal takes) unless held ones are due or there is no caller, then the local key,
// kept in `localKey`.
LineEditor::Keys PassKeys(Door& d, const LineEditor& editor, bool fromCaller,
                          std::string& localKey) {
  LineEditor::Keys keys;
  if (fromCaller && !editor.CallerKeyDue(d.clock.MonotonicMicros()))
    keys.fromLine = d.ReadFromCaller().value_or(0);
  keys.nowMicros = d.clock.MonotonicMicros();
  localKey = d.keyboard.ReadKey().value_or("");
  keys.local = localKey;
  return keys;
}

// Shows what a pass typed: an erase, or a character's echo and, when the line is full,
// its last word moved down. Returns how the input ends.
LineEditor::End Show(Door& d, LineEditor& editor, const LineEditor::Step& step,
                     const PrintStyle& echo) {
  if (step.echo == LineEditor::Echo::kErase) EraseLastCharacter(d);
  if (step.echo != LineEditor::Echo::kCharacter) return step.end;
  PrintAt(d, std::string_view(&step.echoed, 1), echo);
  const LineEditor::Step after = editor.Echoed(d.term.CursorColumn);
  if (after.end == LineEditor::End::kWrapped) MoveTail(d, after, echo);
  return after.end;
}

// The passes of one input; returns its text when the input has ended.
std::string RunInput(Door& d, const InputStyle& style, PendingInput& pending) {
  DropFileRecord& s = d.drop;
  // The echo (a raw print) is sent at once: the caller sees the typed character before
  // whatever the program does with the finished input.
  const PrintStyle echo{.fg = style.fg, .bg = style.bg, .raw = true};
  d.console.SetCursorVisible(true);
  LineEditor editor({.maxLen = style.maxLen, .cursorWords = d.cursorKeysWanted}, d.callerHold);
  // The keyboard time-out goes on counting from the last key, not from here: a prompt that
  // times out and asks again must not keep an idle caller on the line for ever.
  const int64_t start = d.clock.MonotonicMicros();
  const int64_t timeOutSpan = std::llabs(static_cast<int64_t>(style.timeOut));
  int32_t statusDrawn = -1;

  // A pass: the carrier and the time limits (an ending due now comes before the key), the
  // keys and their echo, then what the caller does not wait for: the status line, the
  // sysop's keys, the time-out. The local time is read once a pass, after the echo.
  for (;;) {
    if (!s.LocalMode && d.line.ComCarrierLost()) CarrierLost(d);
    CheckTimeLimits(d, d.time.LastKeyMicros);  // may reopen the line, which ends local mode
    const bool fromCaller = !s.LocalMode;

    std::string localKey;
    const LineEditor::Step step = editor.Push(PassKeys(d, editor, fromCaller, localKey));
    if (step.activity) NoteKey(d);
    const LineEditor::End end = Show(d, editor, step, echo);
    const LocalTime now = d.clock.Now();
    RefreshStatus(d, now, statusDrawn);
    if (end == LineEditor::End::kWrapped) return editor.Text();
    if (end == LineEditor::End::kLine) {
      Finish(d, pending);
      return editor.Text();
    }

    if (!step.localKey.empty()) {
      if (const std::optional<std::string_view> ends = HandleSysopKey(d, step.localKey, pending)) {
        if (*ends != "\x1B") Finish(d, pending);
        return std::string(*ends);
      }
      if (pending.textDropped) {
        pending.textDropped = false;
        editor.Clear();
      }
    }

    if (style.timeOut != 0 && SecondsSinceMicros(d, start) > timeOutSpan) return "-1";

    // A NUL from the caller reads as no character: wait only when nothing more is waiting.
    const bool moreWaiting =
        !s.LocalMode && (d.callerHold.HasReleased() || d.line.ComCharWaiting());
    if (step.callerKey.empty() && localKey.empty() && !moreWaiting)
      d.Wait(MillisToNextWake(d, step.localKey.empty() ? now : d.clock.Now()));
  }
}

}  // namespace

std::string GetInput(Door& d, const InputStyle& style) {
  PendingInput pending{.lineEndWithheld = style.noLineEnd};
  return GetInput(d, style, pending);
}

std::string GetInput(Door& d, const InputStyle& style, PendingInput& outer) {
  return UnderKitTrap(d, kit_line::kGetInput, [&] { return RunInput(d, style, outer); });
}

int16_t KeyCode(std::string_view key) {
  const uint8_t low = key.size() > 0 ? static_cast<uint8_t>(key[0]) : 0;
  const uint8_t high = key.size() > 1 ? static_cast<uint8_t>(key[1]) : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

}  // namespace hk
