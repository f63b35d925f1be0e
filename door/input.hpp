#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.hpp"
#include "screen/colours.hpp"

namespace hk {

// How GetInput reads, filled with designated initialisers:
// GetInput(d, {.maxLen = 1, .fg = kLightGreen}).
struct InputStyle {
  int16_t maxLen = 0;   // the input ends by itself at this many characters; 0: no limit
  int32_t timeOut = 0;  // seconds (either sign) without a key before "-1"; 0: none
  int16_t fg = kBlack;  // the echo's colours
  int16_t bg = kBlack;
};

// The one input routine: waits for a key or reads a line from the caller and the local
// keyboard, with echo, while it keeps the status line, the carrier, the time limits and
// the sysop keys served. The result is d.state.InputText ("-1" after a time-out).
void GetInput(Door& d, const InputStyle& style);
// The 16-bit key code of a key string.
int16_t KeyCode(std::string_view key);

}  // namespace hk
