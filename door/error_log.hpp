#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// Shows the error in large letters on the local screen and appends the report line to
// HATCHKIT.ERR (RunDoor then ends the program without drop-file write-back). An error
// under a drop-file reader's line that its kind shows locally makes the run local first.
void ReportRuntimeError(Door& d, int16_t errorNumber, int16_t line);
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
