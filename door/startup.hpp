#pragma once

#include "door/door.hpp"

namespace hk {

// Starts the door of the program `program`: reads the command line, the configuration file
// and the drop file, sets the time references and opens the caller's line, or sets up a
// local door run. Returns only when the door can run.
void DoorStartUp(Door& d, const ProgramIdentity& program);
// Asks the caller's terminal whether it understands ANSI (may set GraphicsOn). True when
// the terminal answered (never in a local run).
bool DetectAnsi(Door& d);

}  // namespace hk
