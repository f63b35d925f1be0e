/*
 * Ends the door run when the caller sits idle too long or runs out of time, and closes and reopens
 * the line during long idle stretches. CheckTimeLimits tests the time-out first, then the time
 * left, and only then considers reopening. Its waits watch for a lost carrier, except the pause
 * inside ReopenLine, which checks once the line is open again.
 */
#include "door/time_limits.hpp"

#include <algorithm>
#include <string>

#include "door/clock_helpers.hpp"
#include "door/exit.hpp"
#include "door/kit_trap.hpp"
#include "dropfile/time_accounting.hpp"
#include "screen/display.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

// "Keyboard timeout after 5.0 minutes . . .": whole minutes as number text, then the
// hundredths of a minute as plain digits.
std::string TimeoutMessage(int16_t seconds) {
  const int whole = seconds / 60;
  const int hundredths = (seconds % 60) * 100 / 60;
  return "Keyboard timeout after" + NumberText(whole) + "." + std::to_string(hundredths) +
         " minutes . . .";
}

// Closes and reopens the caller's line, as the door does twice in a long idle stretch.
void ReopenLine(Door& d) {
  DropFileRecord& s = d.drop;
  d.line.ComClose();
  WaitSeconds(d, 2);
  d.line.ComOpen(s.ComPort, s.IrqNumber, 8, 0, 0, 3);
  if (d.line.ComCarrierLost()) CarrierLost(d);
  s.LocalMode = false;
}

}  // namespace

void WaitWatchingCarrier(Door& d, int16_t n) {
  int64_t leftUs = WaitSecondsMicros(n);
  while (leftUs > 0) {
    const int64_t slice = std::min<int64_t>(leftUs, 1000000);
    // Rounded up to whole milliseconds, so a last slice of 400 microseconds still pauses for 1 ms
    // rather than 0.
    PauseMillis(d, static_cast<int>((slice + 999) / 1000));
    leftUs -= slice;
    if (!d.drop.LocalMode && d.line.ComCarrierLost()) CarrierLost(d);
  }
}

void CheckTimeLimits(Door& d, int64_t lastKeyMicros) {
  DropFileRecord& s = d.drop;
  UnderKitTrap(d, kit_line::kTimeLimits, [&] {
    const int64_t idle = SecondsSinceMicros(d, lastKeyMicros);
    // Anything under a minute, including the zero the field starts with, becomes five minutes and
    // stays so for later calls.
    if (d.time.KeyboardTimeoutSeconds < 60) d.time.KeyboardTimeoutSeconds = 300;

    if (idle > d.time.KeyboardTimeoutSeconds) {
      NewLines(d, 1);
      PrintAt(d, TimeoutMessage(d.time.KeyboardTimeoutSeconds),
              {.fg = kLightRed, .bell = true, .newLine = true, .centre = true});
      WaitWatchingCarrier(d, 2);
      d.endCause = "time";
      ExitDoor(d, "Y");
    }
    // A figure of 1 already ends the run; 2 lets it go on.
    if (MinutesLeftNow(s, d.time, d.clock) < 2) {
      NewLines(d, 1);
      PrintAt(d, "Sorry, but your time has expired!",
              {.fg = kLightRed, .bell = true, .newLine = true, .centre = true});
      d.endCause = "time";
      ExitDoor(d, "Y");
    }

    d.console.SetCursor(d.term.CursorRow, d.term.CursorColumn);
    // Both ends count: 50 and 55 seconds idle reopen the line, 56 does not.
    const bool inWindow = (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
    if (inWindow && (!s.LocalMode || s.ConnectSpeed != "LOCAL")) ReopenLine(d);
  });
}

}  // namespace hk
