#include "door/error_log.hpp"

#include <string>

#include "door/clock_helpers.hpp"
#include "dropfile/kinds.hpp"
#include "platform/program_end.hpp"
#include "screen/display.hpp"
#include "screen/error_report.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

constexpr const char* kErrorLog = "HATCHKIT.ERR";

// Appends `note` and the date and time as one line; throws RuntimeError as the append does.
void AppendLogLine(Door& d, std::string_view note) {
  d.fs.Append(kErrorLog,
              std::string(note) + " ON " + DateOfTodayText(d) + " AT " + TimeOfDayText(d) + "\r\n");
}

}  // namespace

void AppendLogNote(Door& d, std::string_view note) {
  try {
    AppendLogLine(d, note);
  } catch (const RuntimeError&) {
    // Skipped: a note never becomes an error of its own.
  }
}

void AppendFileNote(Door& d, std::string_view text) {
  AppendLogNote(d, "Hatchkit: NOTE " + std::string(text));
}

void AppendErrorLog(Door& d, int16_t errorNumber, int16_t line, bool fromExitDoor) {
  try {
    AppendLogLine(d, "Hatchkit: ERROR # " + NumberText(errorNumber) + " " +
                         (fromExitDoor ? " AT LINE " : " in Line") + NumberText(line) + " ");
  } catch (const RuntimeError& e) {
    d.console.SetCursor(22, 20);
    d.console.SetAttr(kLightRedOnBlack);
    d.console.Write(std::string(kErrorLog) + " not written: " + RuntimeErrorText(e.number));
    d.console.SetAttr(kGreyOnBlack);
  }
}

void ReportRuntimeError(Door& d, int16_t errorNumber, int16_t line) {
  DropFileRecord& s = d.drop;
  if (DropFileErrorShownLocally(line)) {
    s.LocalMode = true;
    s.LocalDisplayOn = true;
  }
  const std::string text = RuntimeErrorText(errorNumber);
  ShowErrorScreen(d,
                  {.clearedRows = 23,
                   .fill = " ",
                   .message = text,
                   .messageAttr = kBlinkLightRedOnBlack,
                   .tail = "  Aborting.......\r\n"},
                  [&] { PauseSeconds(d, 2); });

  // The program ends whatever happens to the log: a log that cannot be written does not
  // turn the report into a second error.
  AppendErrorLog(d, errorNumber, line, false);
}

}  // namespace hk
