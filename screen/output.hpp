#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dropfile/door_state.hpp"
#include "platform/clock.hpp"
#include "screen/markup.hpp"
#include "terminal/caller_encoding.hpp"
#include "terminal/caller_line.hpp"
#include "terminal/console.hpp"

namespace hk {

class TerminalView;

// The caller's terminal as the door drives it, what no drop file names: the cursor, the
// line end sent to the caller, and the character set the terminal takes.
struct CallerTerminal {
  int16_t CursorRow = 0;
  int16_t CursorColumn = 0;
  std::string Crlf;
  // The terminal's character set (the start-up's path probe or the command line said
  // which): what goes to the caller is translated from CP437, and what the caller types is
  // read as CP437. Everything else, cursor and columns included, stays in CP437.
  CallerEncoding encoding = CallerEncoding::Cp437;
};

// Where the door's text goes: to the caller unless the door runs locally (LocalMode), and
// to the local screen while the local display is on (LocalDisplayOn). Every door text
// reaches the line and the console device through here; the screen routines take an
// Output, and the Door is one.
//
// The drop file's record is the Door's. The screen holds the caller's terminal and reads
// the record, read only, where it stands: the routines see only the four flags that route
// and colour text (ToCaller, ToLocal, GraphicsOn, ColourWanted), so what the sysop's keys
// change is what the next text takes and what the write-back writes. The status line
// (StatusRows, screen/status_line.cpp) alone reads the rest of it, the caller's time in
// the door and the program.
class StatusRows;

struct Output {
  // `record`, `doorTime` and `program` are the door's own.
  Output(CallerLine& callerLine, Console& localConsole, Clock& doorClock,
         const DropFileRecord& record, const DoorTime& doorTime, const ProgramIdentity& program)
      : line(callerLine),
        console(localConsole),
        clock(doorClock),
        record_(record),
        time_(doorTime),
        program_(program) {}

  CallerTerminal term;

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
  // The last print's bytes: PrintAt renders into them, so that their buffers are reused.
  PrintBytes printed;

  // True when text goes to the caller: the door does not run locally.
  bool ToCaller() const { return !record_.LocalMode; }
  // True when text is mirrored on the local screen.
  bool ToLocal() const { return record_.LocalDisplayOn; }
  // The caller's terminal takes ANSI sequences; without them it gets plain text.
  bool GraphicsOn() const { return record_.GraphicsOn; }
  // The caller asked for colour in those sequences.
  bool ColourWanted() const { return record_.AnsiRequested; }

  // Sends bytes to the caller unless the door runs locally, in term.encoding.
  void SendToCaller(std::string_view bytes);
  // The caller's next character as its CP437 code (a NUL as it came); nothing when none is
  // waiting, and for a byte of a character still incomplete or one that CP437 has no
  // form for.
  std::optional<uint8_t> ReadFromCaller();
  // Writes text through the local console device at the local cursor while the local
  // display is on.
  void WriteLocal(std::string_view text);
  // The same at row, column of the local screen.
  void WriteLocalAt(int row, int column, std::string_view text);

 private:
  friend class StatusRows;
  const DropFileRecord& record_;
  const DoorTime& time_;
  const ProgramIdentity& program_;
  CallerCodecState codec_;
};

}  // namespace hk
