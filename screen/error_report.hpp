#pragma once

#include <cstdint>
#include <string>

#include "door/door.hpp"

namespace hk {

// The text of a run-time error number ("File not found"; "Undefined error" for others).
std::string RuntimeErrorText(int16_t errorNumber);
// Shows the error in large letters on the local screen, appends the report line to
// HATCHKIT.ERR and ends the program (throws ProgramEnd) without drop-file write-back.
[[noreturn]] void ReportRuntimeError(Door& d, int16_t errorNumber, int16_t line);
// Appends one line to HATCHKIT.ERR: "Hatchkit: ERROR # " n <middle> l " ON " date " AT " time,
// where middle is " in Line" (the report) or " AT LINE " (ExitDoor). A log that cannot
// be written (missing rights, a FIFO or a refused link in its place) is said on the
// local screen and skipped, never reported as an error of its own.
void AppendErrorLog(Door& d, int16_t errorNumber, int16_t line, bool fromExitDoor);
// Appends a note of the file layer to HATCHKIT.ERR: "Hatchkit: NOTE " text " ON " date
// " AT " time; a log that cannot be written is skipped.
void AppendNoteLog(Door& d, const std::string& text);

}  // namespace hk
