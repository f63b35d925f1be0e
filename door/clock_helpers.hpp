#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// Seconds since midnight of the local wall clock.
int32_t SecondsSinceMidnight(Door& d);
// Whole seconds on the monotonic clock since `thenMicros` (a MonotonicMicros reading):
// how long something took, whatever the wall clock did meanwhile (midnight, a step back).
int64_t SecondsSinceMicros(Door& d, int64_t thenMicros);
// Notes a key of the caller or the sysop now: the keyboard time-out counts from here.
void NoteKey(Door& d);
// The time of day as "HH:MM:SS" and the date as "MM-DD-YYYY".
std::string TimeOfDayText(Door& d);
std::string DateOfTodayText(Door& d);
// How long WaitSeconds(n) lasts, in microseconds: n x 18 ticks of the 18.2 Hz PC timer.
int64_t WaitSecondsMicros(int16_t n);
// A pause of about n seconds (n x 18 ticks of the 18.2 Hz PC timer); a key does not
// shorten it.
void WaitSeconds(Door& d, int16_t n);
// A pause of n seconds that a local key ends early (the key is consumed), and a hang-up
// signal too: it stands only before an ending of the door (the error screens).
void PauseSeconds(Door& d, int16_t n);
// A pause of n seconds that a key of the caller or of the sysop ends early (the key is
// consumed; keys typed before the pause do not count). It never ends the door: a lost
// carrier or a hang-up signal only ends the pause.
void HoldForKey(Door& d, int16_t n);
// A pause of `ms` milliseconds through the door's clock (the game's short pauses).
void PauseMillis(Door& d, int ms);
}  // namespace hk
