/*
 * Checks how the door's time is counted: StartTimeAccounting notes the start on the wall clock and
 * the monotonic clock, and later figures add the minutes begun since then to that start. The wall
 * clock supplies only the time shown, so stepping it must not change a caller's minutes. The
 * fixture sets the clock before the start is taken, and each test then moves it on.
 */
#include "dropfile/time_accounting.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_clock.hpp"

namespace hk {
namespace {

// A door started at 23:58:50.7 on 06-15-2026 for a caller who logged on at 23:50 with an
// hour left.
struct Accounting : ::testing::Test {
  FakeClock clock;
  DropFileRecord s;
  DoorTime time;
  void SetUp() override {
    clock.Set(LocalTime{2026, 6, 15, 23, 58, 50, 700000});
    StartTimeAccounting(time, clock);
    s.LogonMinute = 23 * 60 + 50;
    s.TimeLeftMinutes = 60;
  }
  TimeFigures Now() { return TimeFiguresNow(s, time, clock); }
};

TEST_F(Accounting, TheStartIsTakenFromBothClocks) {
  EXPECT_EQ(time.DoorStartMinute, 23 * 60 + 58);
  // The seconds into the minute are kept, 50.7 here, so that minutes turn over with the wall clock
  // and not 60 seconds after the start.
  EXPECT_EQ(time.DoorStartMicrosIntoMinute, 50700000);
  EXPECT_EQ(time.DoorStartMonotonicMicros, clock.MonotonicMicros());
  const TimeFigures f = Now();
  EXPECT_EQ(f.minutesInDoor, 0);
  // Minutes used run from the logon at 23:50, minutes left from the door's start.
  EXPECT_EQ(f.minutesUsed, 8);
  EXPECT_EQ(f.minutesLeft, 60);
  EXPECT_EQ(f.clockText, "23:58");
}

TEST_F(Accounting, MinutesChangeWhenTheWallClocksMinuteDoes) {
  // The next minute is 9.3 seconds away; this stops one microsecond short of it.
  clock.AdvanceMicros(9299999);  // 23:58:59.999999
  EXPECT_EQ(Now().minutesInDoor, 0);
  EXPECT_EQ(Now().clockText, "23:58");
  clock.AdvanceMicros(1);  // 23:59:00
  EXPECT_EQ(Now().minutesInDoor, 1);
  EXPECT_EQ(Now().minutesLeft, 59);
  EXPECT_EQ(Now().clockText, "23:59");
  clock.AdvanceSeconds(60);  // 00:00:00, past midnight
  const TimeFigures f = Now();
  EXPECT_EQ(f.minutesInDoor, 2);
  // The clock minute runs on past midnight, so that 1440 - 1430 still gives 10 minutes used; only
  // the text wraps.
  EXPECT_EQ(f.clockMinute, 1440);
  EXPECT_EQ(f.minutesUsed, 10);
  EXPECT_EQ(f.minutesLeft, 58);
  EXPECT_EQ(f.clockText, "00:00");
}

// A wall clock that steps (an NTP correction, a resumed machine, the fall-back of summer
// time) moves the clock shown and nothing else.
TEST_F(Accounting, AClockStepMovesOnlyTheClockShown) {
  clock.AdvanceSeconds(5 * 60);
  const TimeFigures before = Now();
  ASSERT_EQ(before.minutesInDoor, 5);
  struct Step {
    const char* name;
    LocalTime to;
    const char* shown;
  } steps[] = {
      {"30 seconds back", {2026, 6, 16, 0, 3, 20, 700000}, "00:03"},
      {"an hour back", {2026, 6, 15, 23, 3, 50, 700000}, "23:03"},
      {"back before the door started", {2026, 6, 15, 22, 0, 0, 0}, "22:00"},
      {"two hours on", {2026, 6, 16, 2, 3, 50, 700000}, "02:03"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    clock.Set(step.to);
    const TimeFigures f = Now();
    EXPECT_EQ(f.minutesInDoor, before.minutesInDoor);
    EXPECT_EQ(f.clockMinute, before.clockMinute);
    EXPECT_EQ(f.minutesUsed, before.minutesUsed);
    EXPECT_EQ(f.minutesLeft, before.minutesLeft);
    EXPECT_EQ(f.clockText, step.shown);
  }
}

TEST_F(Accounting, UpdateStoresTheFiguresInTheDoorState) {
  s.TimeAdjust = -5;
  clock.AdvanceSeconds(20 * 60);
  UpdateTimeFigures(s, time, clock);
  EXPECT_EQ(time.MinutesInDoor, 20);
  EXPECT_EQ(time.ClockMinute, 23 * 60 + 58 + 20);
  EXPECT_EQ(s.MinutesUsed, 28);
  // 60 minutes less 20 in the door, and the adjustment of -5 gives five back: 45.
  EXPECT_EQ(s.MinutesLeft, 45);
}

TEST(MinutesBegun, CountsTheMinuteChangesOfAClockThatDoesNotStep) {
  EXPECT_EQ(MinutesBegun(0, 0), 0);
  EXPECT_EQ(MinutesBegun(0, 59999999), 0);
  EXPECT_EQ(MinutesBegun(0, 60000000), 1);
  // One microsecond completes the minute, because the time already gone in it counts: 59999999 + 1
  // = 60000000.
  EXPECT_EQ(MinutesBegun(59999999, 1), 1);
  EXPECT_EQ(MinutesBegun(30000000, 24LL * 3600 * 1000000), 1440);
  EXPECT_EQ(MinutesBegun(30000000, -5), 0);  // a monotonic clock never goes back
}

}  // namespace
}  // namespace hk
