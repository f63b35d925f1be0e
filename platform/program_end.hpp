#pragma once

#include <cstdint>
#include <string>

namespace hk {

// Ends the program with exit code `code` and nothing more: thrown where the start-up or
// a drop-file reader gives up before the door runs (no configuration, a drop file of no
// known kind or one too short to read), and caught by RunDoor (door/run_door), which
// returns the code. The door's other endings are their own types (door/exit), also
// carried out by RunDoor. Deliberately not a std::exception, so that no generic handler
// can swallow it.
struct ProgramEnd {
  int code = 0;
};

// A run-time error of the DOS program's error classes (53 file not found, 62 input past
// end, 61 disk full, 64 bad file name, 70 permission denied, 75 path/file access error,
// 76 path not found, ...). `line` names the failing place for the error log; 0 when the
// thrower does not know it and the trap that catches it supplies its own. What the
// failure is known to be about, for the sysop's note beside the log line: the file (a
// path as the file system shows it), the system's error number of the failed call and,
// where no call failed, a few words of why.
struct RuntimeError {
  int16_t number = 0;
  int16_t line = 0;
  std::string path = {};
  int sysErr = 0;
  const char* why = nullptr;
};

}  // namespace hk
