#include "dropfile/time_accounting.hpp"

#include "terminal/text.hpp"

namespace hk {

namespace {

constexpr int64_t kMicrosPerMinute = 60 * 1000000LL;
constexpr int kMinutesPerDay = 1440;

// The caller's time left after `inDoor` minutes in the door, never below 0.
int16_t MinutesLeft(const DoorState& s, int64_t inDoor) {
  const int64_t left = static_cast<int64_t>(s.TimeLeftMinutes) - s.TimeAdjust - inDoor;
  return ToInt16(left < 1 ? 0 : left);
}

}  // namespace

int64_t MinutesBegun(int32_t microsIntoMinute, int64_t elapsedMicros) {
  if (elapsedMicros < 0) elapsedMicros = 0;
  return (microsIntoMinute + elapsedMicros) / kMicrosPerMinute;
}

TimeFigures TimeAccounting(const DoorState& s, int64_t sinceStartMicros, const LocalTime& now) {
  TimeFigures f;
  const int64_t inDoor = MinutesBegun(s.DoorStartMicrosIntoMinute, sinceStartMicros);
  f.minutesInDoor = ToInt16(inDoor);
  f.clockMinute = ToInt16(s.DoorStartMinute + inDoor);
  int64_t used = s.DoorStartMinute + inDoor - s.LogonMinute;
  if (used < 0) used += kMinutesPerDay;
  f.minutesUsed = ToInt16(used);
  f.minutesLeft = MinutesLeft(s, inDoor);
  f.clockText = HhMmText(now);
  return f;
}

TimeFigures TimeFiguresNow(const DoorState& s, Clock& clock) {
  return TimeAccounting(s, clock.MonotonicMicros() - s.DoorStartMonotonicMicros, clock.Now());
}

int16_t MinutesLeftNow(const DoorState& s, Clock& clock) {
  const int64_t since = clock.MonotonicMicros() - s.DoorStartMonotonicMicros;
  return MinutesLeft(s, MinutesBegun(s.DoorStartMicrosIntoMinute, since));
}

void UpdateTimeFigures(DoorState& s, Clock& clock) {
  const TimeFigures f = TimeFiguresNow(s, clock);
  s.ClockMinute = f.clockMinute;
  s.MinutesInDoor = f.minutesInDoor;
  s.MinutesUsed = f.minutesUsed;
  s.MinutesLeft = f.minutesLeft;
}

void StartTimeAccounting(DoorState& s, Clock& clock) {
  const LocalTime t = clock.Now();
  s.DoorStartMonotonicMicros = clock.MonotonicMicros();
  s.DoorStartMinute = MinuteOfDay(t);
  s.DoorStartMicrosIntoMinute = MicrosIntoMinute(t);
}

}  // namespace hk
