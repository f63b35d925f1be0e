#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "door/door.hpp"
#include "door/error_log.hpp"
#include "platform/program_end.hpp"

namespace hk {

// Error-log line numbers of the door kit's routines: the place a trapped run-time error
// is reported under when the failure names no line of its own. None is a drop-file
// reader's line that the report shows locally (dropfile/kinds.hpp).
namespace kit_line {
inline constexpr int16_t kStartUp = 201;
inline constexpr int16_t kDetectAnsi = 202;
inline constexpr int16_t kGetInput = 211;
inline constexpr int16_t kSysopKeys = 221;
inline constexpr int16_t kTimeLimits = 231;
inline constexpr int16_t kExitDoor = 241;
inline constexpr int16_t kShowTextFile = 251;
inline constexpr int16_t kPrompts = 252;
}  // namespace kit_line

// The run-time error of memory that ran out.
inline constexpr int16_t kOutOfMemory = 7;

// Runs body under the door kit's error trap, the one trap of the kit and its drop files: a
// run-time error it raises that names no line of its own is given `line`, and goes on to
// RunDoor, which reports it (shown, logged, the program ended without write-back). Memory
// that runs out (std::bad_alloc, whatever asked for it) goes on as error 7 the same way.
// Other endings pass through.
template <typename Body>
decltype(auto) UnderKitTrap(Door&, int16_t line, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (RuntimeError& e) {
    if (e.line == 0) e.line = line;
    throw;
  } catch (const std::bad_alloc&) {
    // What was being built is gone with the unwinding, which leaves room for the report.
    throw RuntimeError{kOutOfMemory, line};
  }
}

}  // namespace hk
