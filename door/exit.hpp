#pragma once

#include <string_view>

#include "door/door.hpp"

namespace hk {

// The one orderly end: farewell texts ("Y"), hang-up ("G"), drop-file write-back, exit
// code, closing the line. Ends the program (throws ProgramEnd).
[[noreturn]] void ExitDoor(Door& d, std::string_view how);
// The carrier-lost routine: a notice on the local screen, then ExitDoor("N").
[[noreturn]] void CarrierLost(Door& d);
// Sets the process exit status.
void SetExitCode(Door& d, int code);
// Closes an open caller line and ends the program at once with `code`, without ExitDoor
// (the game's own endings).
[[noreturn]] void EndProgram(Door& d, int code);

}  // namespace hk
