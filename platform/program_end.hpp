#pragma once

#include <cstdint>

namespace hk {

// Thrown by every ending of the program (ExitDoor, the run-time error report, the game's
// own endings) and caught only in main. Destructors close the caller's line and restore
// the sysop's terminal while it travels. Deliberately not a std::exception, so that no
// generic handler can swallow it.
struct ProgramEnd {
  int code = 0;
};

// A run-time error of the DOS program's error classes (53 file not found, 62 input past
// end, 61 disk full, 64 bad file name, 70 permission denied, 75 path/file access error,
// 76 path not found, ...). `line` names the failing place for the error log; 0 when the
// thrower does not know it and the trap that catches it supplies its own.
struct RuntimeError {
  int16_t number = 0;
  int16_t line = 0;
};

}  // namespace hk
