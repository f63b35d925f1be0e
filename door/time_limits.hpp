#pragma once

#include <cstdint>

#include "door/door.hpp"

namespace hk {

// The keyboard time-out, the expiry of the caller's time and the idle re-opening of the
// caller's line. Returns, or ends the door run through ExitDoor (or CarrierLost).
// `lastKeyMicros` is the monotonic time of the last key.
void CheckTimeLimits(Door& d, int64_t lastKeyMicros);

}  // namespace hk
