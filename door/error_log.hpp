#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.hpp"
#include "platform/program_end.hpp"

namespace hk {

// Shows the error in large letters on the local screen and appends the report line to
// HATCHKIT.ERR (RunDoor then ends the program without drop-file write-back). An error
// under a drop-file reader's line that its kind shows locally makes the run local first.
// An error that names a file or a cause has its note (ErrorNote) as a NOTE line right
// after the report line, in the same write. The note also goes to the door's standard
// error (Door::noteToStandardError); when HATCHKIT.ERR cannot be written, a second note
// says so (LogNotWrittenNote), and both go to the system log as well.
void ReportRuntimeError(Door& d, const RuntimeError& error);
void ReportRuntimeError(Door& d, int16_t errorNumber, int16_t line);
// What the sysop is told of a run-time error beside the error log's line: the node, the
// error with its text and place, the file as the file system shows it, the system's
// cause (or why), and what the sysop can do about it where the door knows:
//   node 1: error 53 (File not found) at line 30: /bbs/node1/DOOR.SYS: No such file or
//   directory; line 1 of /games/sj/NODE1.CFG names it
std::string ErrorNote(Door& d, const RuntimeError& error);
// The note of an error log that could not be written: "node 1: HATCHKIT.ERR not written: "
// and the failure as ErrorNote gives a file and its cause.
std::string LogNotWrittenNote(Door& d, const RuntimeError& failure);
// Appends one line to HATCHKIT.ERR: "Hatchkit: ERROR # " n <middle> l " ON " date " AT " time,
// where middle is " in Line" (the report) or " AT LINE " (ExitDoor). A log that cannot
// be written is said on row 22 of the local screen and skipped.
void AppendErrorLog(Door& d, int16_t errorNumber, int16_t line, bool fromExitDoor);
// Appends one line to HATCHKIT.ERR: `note`, then " ON " date " AT " time. A log that
// cannot be written (missing rights, a FIFO or a refused link in its place) is skipped,
// never an error of its own.
void AppendLogNote(Door& d, std::string_view note);
// A note of the file layer in HATCHKIT.ERR: "Hatchkit: NOTE " text " ON " date " AT " time.
void AppendFileNote(Door& d, std::string_view text);

}  // namespace hk
