#include "door/error_log.hpp"

#include <string>

#include "door/clock_helpers.hpp"
#include "platform/program_end.hpp"
#include "platform/text.hpp"
#include "screen/error_report.hpp"

namespace hk {

void AppendLogNote(Door& d, std::string_view note) {
  d.fs.Append("HATCHKIT.ERR",
              std::string(note) + " ON " + DateOfTodayText(d) + " AT " + TimeOfDayText(d) + "\r\n");
}

void AppendErrorLog(Door& d, int16_t errorNumber, int16_t line, bool fromExitDoor) {
  AppendLogNote(d, "Hatchkit: ERROR # " + NumberText(errorNumber) + " " +
                       (fromExitDoor ? " AT LINE " : " in Line") + NumberText(line) + " ");
}

void ReportRuntimeError(Door& d, int16_t errorNumber, int16_t line) {
  DoorState& s = d.state;
  if (line >= 10 && line <= 70 && line % 10 == 0) {
    s.LocalMode = 1;
    s.LocalDisplayOn = -1;
  }
  ShowRuntimeError(d, errorNumber);
  PauseSeconds(d, 2);

  // The program ends whatever happens to the log: a log that cannot be written must not
  // turn the report into a second error.
  try {
    AppendErrorLog(d, errorNumber, line, false);
  } catch (const RuntimeError&) {
  }
}

}  // namespace hk
