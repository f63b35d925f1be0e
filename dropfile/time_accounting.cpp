/*
 * Works out how long the door has run and what time the caller has left. StartTimeAccounting
 * records the start on both clocks; the other functions measure from it, so it has to run first.
 * UpdateTimeFigures stores the results in the record and the door time.
 */
#include "dropfile/time_accounting.hpp"

#include "terminal/text.hpp"

namespace hk {

namespace {

constexpr int64_t kMicrosPerMinute = 60 * 1000000LL;
constexpr int kMinutesPerDay = 1440;

// The caller's time left after `inDoor` minutes in the door, never below 0.
int16_t MinutesLeft(const DropFileRecord& s, int64_t inDoor) {
  // Widened to 64 bits before subtracting. With 60 minutes left, an adjustment of 5 and 10 in the
  // door, 45 remain.
  const int64_t left = static_cast<int64_t>(s.TimeLeftMinutes) - s.TimeAdjust - inDoor;
  return ToInt16(left < 1 ? 0 : left);
}

}  // namespace

int64_t MinutesBegun(int32_t microsIntoMinute, int64_t elapsedMicros) {
  if (elapsedMicros < 0) elapsedMicros = 0;
  // Started 50 seconds into a minute, 15 seconds later gives 65000000 / 60000000 = 1.
  return (microsIntoMinute + elapsedMicros) / kMicrosPerMinute;
}

TimeFigures TimeAccounting(const DropFileRecord& s, const DoorTime& time, int64_t sinceStartMicros,
                           const LocalTime& now) {
  TimeFigures f;
  const int64_t inDoor = MinutesBegun(time.DoorStartMicrosIntoMinute, sinceStartMicros);
  f.minutesInDoor = ToInt16(inDoor);
  // Not wrapped at midnight: a start at 1435 plus 10 minutes gives 1445.
  f.clockMinute = ToInt16(time.DoorStartMinute + inDoor);
  int64_t used = time.DoorStartMinute + inDoor - s.LogonMinute;
  // Logon at 1430, start at 5 and 10 minutes in the door give 15 - 1430 = -1415, then 25.
  if (used < 0) used += kMinutesPerDay;
  f.minutesUsed = ToInt16(used);
  f.minutesLeft = MinutesLeft(s, inDoor);
  f.clockText = HhMmText(now);
  return f;
}

TimeFigures TimeFiguresNow(const DropFileRecord& s, const DoorTime& time, Clock& clock) {
  return TimeAccounting(s, time, clock.MonotonicMicros() - time.DoorStartMonotonicMicros,
                        clock.Now());
}

int16_t MinutesLeftNow(const DropFileRecord& s, const DoorTime& time, Clock& clock) {
  const int64_t since = clock.MonotonicMicros() - time.DoorStartMonotonicMicros;
  return MinutesLeft(s, MinutesBegun(time.DoorStartMicrosIntoMinute, since));
}

void UpdateTimeFigures(DropFileRecord& s, DoorTime& time, Clock& clock) {
  // The calculation reads none of the four fields stored below, so repeated calls do not add up.
  const TimeFigures f = TimeFiguresNow(s, time, clock);
  time.ClockMinute = f.clockMinute;
  time.MinutesInDoor = f.minutesInDoor;
  s.MinutesUsed = f.minutesUsed;
  s.MinutesLeft = f.minutesLeft;
}

void StartTimeAccounting(DoorTime& time, Clock& clock) {
  const LocalTime t = clock.Now();
  time.DoorStartMonotonicMicros = clock.MonotonicMicros();
  time.DoorStartMinute = MinuteOfDay(t);
  time.DoorStartMicrosIntoMinute = MicrosIntoMinute(t);
}

}  // namespace hk
