#pragma once

#include <string_view>

#include "dropfile/door_state.hpp"
#include "platform/caller_line.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"

namespace hk {

class TerminalView;

// Where the door's text goes: to the caller unless the door runs locally (LocalMode), and
// to the local screen while the local display is on (LocalDisplayOn). Every door text
// reaches the line and the console device through here; the screen routines take an
// Output, and the Door is one.
struct Output {
  Output(CallerLine& callerLine, Console& localConsole, Clock& doorClock)
      : line(callerLine), console(localConsole), clock(doorClock) {}

  DoorState state;

  CallerLine& line;
  Console& console;
  Clock& clock;
  TerminalView* view = nullptr;  // the sysop's terminal, when there is one

  // True when text goes to the caller: the door does not run locally.
  bool ToCaller() const { return state.LocalMode == 0; }
  // True when text is mirrored on the local screen.
  bool ToLocal() const { return state.LocalDisplayOn != 0; }

  // Sends bytes to the caller unless the door runs locally.
  void SendToCaller(std::string_view bytes);
  // Writes text through the local console device at the local cursor while the local
  // display is on.
  void WriteLocal(std::string_view text);
  // The same at row, column of the local screen.
  void WriteLocalAt(int row, int column, std::string_view text);
};

}  // namespace hk
