#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dropfile/door_state.hpp"
#include "platform/clock.hpp"
#include "terminal/caller_line.hpp"
#include "terminal/console.hpp"
#include "terminal/utf8.hpp"

namespace hk {

class TerminalView;

// The caller's terminal as the door drives it, what no drop file names: the cursor, the
// line end sent to the caller, and whether the terminal takes UTF-8.
struct CallerTerminal {
  int16_t CursorRow = 0;
  int16_t CursorColumn = 0;
  std::string Crlf;
  // The caller's terminal takes UTF-8 (the start-up's path probe or the command line said
  // so): what goes to the caller is translated from CP437, and what the caller types is
  // read as CP437. Everything else, cursor and columns included, stays in CP437.
  bool utf8 = false;
};

// Where the door's text goes: to the caller unless the door runs locally (LocalMode), and
// to the local screen while the local display is on (LocalDisplayOn). Every door text
// reaches the line and the console device through here; the screen routines take an
// Output, and the Door is one.
struct Output {
  // `doorTime` and `program` are the door's own, which the status line only reads.
  Output(CallerLine& callerLine, Console& localConsole, Clock& doorClock, const DoorTime& doorTime,
         const ProgramIdentity& program)
      : timeView(doorTime),
        identityView(program),
        line(callerLine),
        console(localConsole),
        clock(doorClock) {}

  // The drop file's record: whether text goes to the caller and the local screen, and
  // the caller's graphics and colour flags, are its fields.
  DropFileRecord drop;
  CallerTerminal term;
  // What the status line shows besides the record: the time in the door and the program.
  const DoorTime& timeView;
  const ProgramIdentity& identityView;

  CallerLine& line;
  Console& console;
  Clock& clock;
  TerminalView* view = nullptr;  // the sysop's terminal, when there is one
  // The columns each time figure of the status rows (minutes used on row 24, minutes left
  // on row 25) took when it was last drawn, ending in column 73: a times-only redraw
  // blanks only those of them that the new figure leaves.
  int8_t statusFigureWidths[2] = {0, 0};
  // The sysop key help page stands on the status rows in place of the status page.
  bool statusHelpShown = false;

  // True when text goes to the caller: the door does not run locally.
  bool ToCaller() const { return !drop.LocalMode; }
  // True when text is mirrored on the local screen.
  bool ToLocal() const { return drop.LocalDisplayOn; }

  // Sends bytes to the caller unless the door runs locally, as UTF-8 when term.utf8.
  void SendToCaller(std::string_view bytes);
  // The caller's next character as its CP437 code (a NUL as it came); nothing when none is
  // waiting, and for a byte of a UTF-8 character still incomplete or one that CP437 has no
  // form for.
  std::optional<uint8_t> ReadFromCaller();
  // Writes text through the local console device at the local cursor while the local
  // display is on.
  void WriteLocal(std::string_view text);
  // The same at row, column of the local screen.
  void WriteLocalAt(int row, int column, std::string_view text);

 private:
  Utf8Encoder toCaller_;
  Utf8Decoder fromCaller_;
};

}  // namespace hk
