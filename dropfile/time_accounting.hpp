#pragma once

#include <cstdint>
#include <string>

#include "dropfile/door_state.hpp"
#include "platform/clock.hpp"

namespace hk {

// The door's time figures at one moment.
struct TimeFigures {
  int16_t clockMinute = 0;    // the minute of the door's day: DoorStartMinute + minutesInDoor
  int16_t minutesInDoor = 0;  // wall-clock minutes begun since the door started
  int16_t minutesUsed = 0;    // minutes since the caller's logon
  int16_t minutesLeft = 0;    // the caller's time left, never below 0
  std::string clockText;      // "HH:MM" of the time of day, as the status line shows it
};

// Whole minutes begun after a moment `microsIntoMinute` into a wall-clock minute, once
// `elapsedMicros` have passed: the minute changes of a wall clock that does not step.
int64_t MinutesBegun(int32_t microsIntoMinute, int64_t elapsedMicros);

// The time figures of the drop file's record `s` and the time in the door `time`,
// `sinceStartMicros` after the door's start on the monotonic clock, with `now` the time of day.
// Minutes in the door run on the monotonic clock from the wall-clock moment of the start
// (DoorStartMinute and DoorStartMicrosIntoMinute), so a door run that passes midnight counts on and
// a clock that steps moves no figure; the logon part of the minutes used is the wall-clock span
// from LogonMinute to DoorStartMinute (1440 added when the logon lies before midnight);
// `now` gives only the clock shown. Sums saturate at the 16-bit range.
TimeFigures TimeAccounting(const DropFileRecord& s, const DoorTime& time, int64_t sinceStartMicros,
                           const LocalTime& now);

// The time figures now, by the clock's two readings.
TimeFigures TimeFiguresNow(const DropFileRecord& s, const DoorTime& time, Clock& clock);
// The caller's minutes left now, as TimeFiguresNow gives them, by the monotonic clock
// alone (no time of day and no clock text: the input loop asks on every pass).
int16_t MinutesLeftNow(const DropFileRecord& s, const DoorTime& time, Clock& clock);
// Brings the time's ClockMinute and MinutesInDoor and the record's MinutesUsed and
// MinutesLeft up to now (before they are written back or shown to the caller).
void UpdateTimeFigures(DropFileRecord& s, DoorTime& time, Clock& clock);
// Sets the door's start to now: DoorStartMinute and the references the figures count from.
void StartTimeAccounting(DoorTime& time, Clock& clock);

}  // namespace hk
