#pragma once

#include <cstdint>

#include "door/door.hpp"

namespace hk {

// The keyboard time-out, the expiry of the caller's time and the idle re-opening of the
// caller's line. Returns, or ends the door run through ExitDoor (or CarrierLost).
// `lastKeyMicros` is the monotonic time of the last key.
void CheckTimeLimits(Door& d, int64_t lastKeyMicros);

// WaitSeconds(n) that still notices a lost carrier at least once a second (and then ends
// the door through the carrier-lost routine).
void WaitWatchingCarrier(Door& d, int16_t n);

}  // namespace hk
