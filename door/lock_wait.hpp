#pragma once

#include "door/door.hpp"
#include "platform/files.hpp"

namespace hk {

// How the door waits for a file lock that another node (or anyone else) holds: in short
// slices on the door's clock that a hang-up signal wakes at once. A caller who has gone
// (a hang-up signal, a lost carrier) ends the door as a lost carrier does, with what it
// has already written kept; a lock wanted while the door is already ending that way is
// given up at once. The bound is the file layer's.
LockWait DoorLockWait(Door& d);

}  // namespace hk
