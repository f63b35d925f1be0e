#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "door/door.hpp"
#include "door/error_log.hpp"
#include "platform/program_end.hpp"

namespace hk {

// Error-log line numbers of the door kit's routines: the place a trapped run-time error
// is reported under when the failure names no line of its own. None is a multiple of 10
// up to 70, which the report would take for a drop-file reader.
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

// Seconds from `then` to `now`, both seconds since midnight: a span that passes
// midnight still counts forward.
inline int32_t SecondsSince(int32_t now, int32_t then) {
  return ((now - then) % 86400 + 86400) % 86400;
}

// WaitSeconds(n) that still notices a lost carrier at least once a second (and then ends
// the door through the carrier-lost routine).
void WaitWatchingCarrier(Door& d, int16_t n);

// The run-time error of memory that ran out.
inline constexpr int16_t kOutOfMemory = 7;

// Runs body under the door kit's error trap: a run-time error it raises is shown, logged
// and ends the program through the run-time error report; so does memory that runs out
// (std::bad_alloc, error 7), whatever asked for it. Program ends pass through.
template <typename Body>
decltype(auto) UnderKitTrap(Door& d, int16_t line, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const RuntimeError& e) {
    ReportRuntimeError(d, e.number, e.line != 0 ? e.line : line);
  } catch (const std::bad_alloc&) {
    // What was being built is gone with the unwinding, which leaves room for the report.
    ReportRuntimeError(d, kOutOfMemory, line);
  }
}

}  // namespace hk
