#pragma once

#include <cstdint>
#include <functional>

#include "door/door.hpp"

namespace hk {

// How the program's body finished when it returned.
enum class BodyEnd : uint8_t {
  Exit,   // the caller chose to leave: the orderly end with farewell texts (ExitDoor "Y")
  Close,  // the program has had its last word: the line is closed, exit code 0
};

// Runs the program's body and carries out every ending of the door run here, with no
// line operation in progress: the body's own end, a lost carrier (CarrierLoss, also a
// hang-up signal or a local run's terminal gone), the kit's orderly ends (ExitRequest: the
// time limits, the keyboard time-out, the sysop's F8), run-time errors (reported, no
// write-back) and the start-up's failures (ProgramEnd). A carrier lost during an ending
// turns it into the carrier-lost ending; each kind of ending is carried out at most once.
// The caller's line is flushed and closed last. Returns the process exit code.
int RunDoor(Door& d, const std::function<BodyEnd(Door&)>& body);

}  // namespace hk
