#pragma once

#include <string>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// The kit's request for the door's orderly end, unwound to RunDoor, which carries it out.
struct ExitRequest {
  std::string how;  // "Y", "G" or "N", upper-cased
};

// Ends the door run through the one orderly end (farewell texts for "Y", a hang-up for
// "G"): throws ExitRequest, and RunDoor carries out CarryOutExit there.
[[noreturn]] void ExitDoor(Door& d, std::string_view how);
// Ends the door run as a lost carrier does: throws CarrierLoss, and RunDoor carries out
// CarryOutCarrierLost there.
[[noreturn]] void CarrierLost(Door& d);
// Sets the process exit status.
void SetExitCode(Door& d, int code);

// The steps of the orderly end: farewell texts ("Y"), hang-up ("G"), drop-file
// write-back, exit code, the pending error's log line. The line is closed afterwards by
// RunDoor.
void CarryOutExit(Door& d, std::string_view how);
// The carrier-lost routine: a notice on the local screen, then the "N" exit.
void CarryOutCarrierLost(Door& d);

}  // namespace hk
