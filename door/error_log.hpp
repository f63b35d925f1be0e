#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// Shows the error in large letters on the local screen and appends the report line to
// HATCHKIT.ERR (RunDoor then ends the program without drop-file write-back).
void ReportRuntimeError(Door& d, int16_t errorNumber, int16_t line);
// Appends one line to HATCHKIT.ERR: "Hatchkit: ERROR # " n <middle> l " ON " date " AT " time,
// where middle is " in Line" (the report) or " AT LINE " (ExitDoor).
void AppendErrorLog(Door& d, int16_t errorNumber, int16_t line, bool fromExitDoor);
// Appends one line to HATCHKIT.ERR: `note`, then " ON " date " AT " time.
void AppendLogNote(Door& d, std::string_view note);

}  // namespace hk
