#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// The one input routine: waits for a key or reads a line from the caller and the local
// keyboard, with echo, while it keeps the status line, the carrier, the time limits and
// the sysop keys served. The result is d.state.InputText ("-1" after a time-out).
void GetInput(Door& d, int16_t maxLen, int32_t timeOut, int16_t fg, int16_t bg);
// The 16-bit key code of a key string; stored in LastKeyCode.
int16_t KeyCode(Door& d, std::string_view key);

}  // namespace hk
