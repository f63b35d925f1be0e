#pragma once

#include <cstdint>
#include <functional>

#include "door/door.hpp"

namespace hk {

// Waits for the caller's terminal to answer a question the door has sent: hands every
// byte that arrives to `take` until `take` says the reply is complete (true) or the
// monotonic clock reaches `untilMicros`, however many bytes keep arriving. The bytes
// after a complete reply stay on the line. A lost carrier meanwhile ends the door. True
// when the reply was complete.
bool ReadTerminalReply(Door& d, int64_t untilMicros, const std::function<bool(uint8_t)>& take);

}  // namespace hk
