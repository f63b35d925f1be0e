#include "door/error_log.hpp"

#include <string>

#include "door/clock_helpers.hpp"
#include "platform/program_end.hpp"
#include "screen/display.hpp"
#include "screen/error_report.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

constexpr const char* kErrorLog = "HATCHKIT.ERR";

}  // namespace

int16_t AppendLogNote(Door& d, std::string_view note) {
  try {
    d.fs.Append(kErrorLog, std::string(note) + " ON " + DateOfTodayText(d) + " AT " +
                               TimeOfDayText(d) + "\r\n");
  } catch (const RuntimeError& e) {
    return e.number;
  }
  return 0;
}

void AppendFileNote(Door& d, std::string_view text) {
  AppendLogNote(d, "Hatchkit: NOTE " + std::string(text));
}

void AppendErrorLog(Door& d, int16_t errorNumber, int16_t line, bool fromExitDoor) {
  const int16_t failed =
      AppendLogNote(d, "Hatchkit: ERROR # " + NumberText(errorNumber) + " " +
                           (fromExitDoor ? " AT LINE " : " in Line") + NumberText(line) + " ");
  if (failed == 0) return;
  d.console.SetCursor(22, 20);
  d.console.SetAttr(static_cast<uint8_t>(MakeAttribute(kLightRed, kBlack)));
  d.console.Write(std::string(kErrorLog) + " not written: " + RuntimeErrorText(failed));
  d.console.SetAttr(0x07);
}

void ReportRuntimeError(Door& d, int16_t errorNumber, int16_t line) {
  DoorState& s = d.state;
  if (line >= 10 && line <= 70 && line % 10 == 0) {
    s.LocalMode = 1;
    s.LocalDisplayOn = -1;
  }
  ShowRuntimeError(d, errorNumber);
  PauseSeconds(d, 2);

  // The program ends whatever happens to the log: a log that cannot be written does not
  // turn the report into a second error.
  AppendErrorLog(d, errorNumber, line, false);
}

}  // namespace hk
