#include "door/time_limits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/input.hpp"
#include "door_fixture.hpp"
#include "screen/display.hpp"

namespace hk::test {
namespace {

using TimeLimits = DoorFixture;

TEST_F(TimeLimits, KeyboardTimeoutMessageFigures) {
  struct Case {
    int16_t seconds;
    int16_t effective;
    const char* message;
  };
  const Case cases[] = {
      {30, 300, "Keyboard timeout after 5.0 minutes . . ."},
      {300, 300, "Keyboard timeout after 5.0 minutes . . ."},
      {90, 90, "Keyboard timeout after 1.50 minutes . . ."},
      {65, 65, "Keyboard timeout after 1.8 minutes . . ."},
      {100, 100, "Keyboard timeout after 1.66 minutes . . ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    DoorRig f;
    f.Plain();
    f.s.DropFileKind = kChainTxt;
    f.d.time.KeyboardTimeoutSeconds = c.seconds;
    // Idle exactly as long as the limit: nothing yet.
    int64_t lastKey = f.KeyAgo(c.effective);
    CheckTimeLimits(f.d, lastKey);
    EXPECT_EQ(f.d.time.KeyboardTimeoutSeconds, c.effective);

    lastKey = f.KeyAgo(c.effective + 1);
    EXPECT_EQ(ExpectProgramEnd(f.d, [&] { CheckTimeLimits(f.d, lastKey); }), 0);
    const std::string sent = f.t.line.Sent();
    EXPECT_NE(sent.find(std::string(c.message) + "\x07\r\n"), std::string::npos);
    EXPECT_NE(sent.find("Thank you for using"), std::string::npos);
  }
}

TEST_F(TimeLimits, CarrierLostDuringTheTimeoutPauseIsNoticed) {
  s.DropFileKind = kDoorSys;
  s.DropFilePath = "DOOR.SYS";
  t.line.DropCarrier(0.5);
  int64_t lastKey = KeyAgo(301);
  EXPECT_EQ(ExpectProgramEnd(d, [&] { CheckTimeLimits(d, lastKey); }), 0);
  EXPECT_NE(t.console.RowText(10).find("Carrier lost"), std::string::npos);
  EXPECT_EQ(t.line.Sent().find("Thank you for using"), std::string::npos);
  EXPECT_TRUE(t.dir.Has("DOOR.SYS"));
}

TEST_F(TimeLimits, TimeExpiresBelowTwoMinutes) {
  const int64_t lastKey = KeyAgo(0);
  s.TimeLeftMinutes = 2;
  CheckTimeLimits(d, lastKey);
  s.TimeLeftMinutes = 1;
  s.DropFileKind = kChainTxt;
  EXPECT_EQ(ExpectProgramEnd(d, [&] { CheckTimeLimits(d, lastKey); }), 0);
  EXPECT_NE(t.line.Sent().find("Sorry, but your time has expired!"), std::string::npos);
}

// Idle time and the minutes left are measured on the monotonic clock: a wall clock that
// passes midnight or steps back (an NTP step, a VM resumed, a DST fall-back) moves neither.
TEST_F(TimeLimits, IdleAndMinutesLeftIgnoreTheWallClock) {
  struct Case {
    const char* name;
    int hour, minute, second;  // the wall clock at the last key
    int idle;                  // monotonic seconds since the key
    int step;                  // then the wall clock steps by this many seconds
    bool timedOut;
  };
  const Case cases[] = {
      {"step back 30 s", 12, 0, 0, 10, -30, false},
      {"step back 30 s, then idle past the limit", 12, 0, 0, 301, -30, true},
      {"DST fall-back", 1, 59, 20, 20, -3600, false},
      {"DST fall-back, then idle past the limit", 1, 59, 20, 301, -3600, true},
      {"step forward an hour", 12, 0, 0, 20, 3600, false},
      {"across midnight", 23, 59, 50, 301, 0, true},
      {"across midnight, not yet", 23, 59, 50, 300, 0, false},
      {"last key at 00:00:00", 0, 0, 0, 301, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig f;
    f.s.DropFileKind = kChainTxt;
    f.SetClock(c.hour, c.minute, c.second);  // the door starts here, key at this moment
    const int64_t lastKey = f.d.time.LastKeyMicros;
    f.t.clock.AdvanceSeconds(c.idle);
    LocalTime wall = f.t.clock.Now();
    const int seconds = SecondsOfDay(wall) + c.step;
    wall.hour = (seconds / 3600 + 24) % 24;
    wall.minute = (seconds + 86400) / 60 % 60;
    wall.second = (seconds + 86400) % 60;
    f.t.clock.Set(wall);
    // The minutes left are what the monotonic minutes say, whatever the step.
    EXPECT_EQ(f.MinutesLeft(), 60 - (c.second + c.idle) / 60);
    if (c.timedOut) {
      EXPECT_EQ(ExpectProgramEnd(f.d, [&] { CheckTimeLimits(f.d, lastKey); }), 0);
      EXPECT_NE(f.t.line.Sent().find("Keyboard timeout"), std::string::npos);
    } else {
      CheckTimeLimits(f.d, lastKey);
      EXPECT_EQ(f.t.line.Sent().find("Keyboard timeout"), std::string::npos);
    }
  }
}

TEST_F(TimeLimits, InputIdleAcrossMidnightIsTimedOut) {
  SetClock(23, 58, 0);
  s.DropFileKind = kChainTxt;
  EXPECT_EQ(ExpectProgramEnd(d, [&] { GetInput(d, {.fg = kLightGreen}); }), 0);
  EXPECT_NE(t.line.Sent().find("Keyboard timeout"), std::string::npos);
  // 301 seconds idle, then the 2-second pause before the exit.
  EXPECT_GE(Now(), 3 * 60 + 1);
  EXPECT_LE(Now(), 3 * 60 + 5);
}

TEST_F(TimeLimits, IdleReopenWindows) {
  struct Case {
    int idle;
    bool reopens;
  };
  const Case cases[] = {{49, false}, {50, true},  {52, true},  {55, true},
                        {56, false}, {110, true}, {115, true}, {116, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idle);
    DoorRig f;
    const size_t opsBefore = f.t.line.Ops().size();
    int64_t lastKey = f.KeyAgo(c.idle);
    CheckTimeLimits(f.d, lastKey);
    const std::vector<std::string> ops(f.t.line.Ops().begin() + opsBefore, f.t.line.Ops().end());
    if (c.reopens) {
      EXPECT_EQ(ops, (std::vector<std::string>{"close", "open 1 0 8 0 0 3"}));
    } else {
      EXPECT_TRUE(ops.empty());
    }
    EXPECT_TRUE(f.t.line.IsOpen());
    // A carrier lost after the re-open still ends the door at the next output.
    f.s.DropFileKind = kChainTxt;
    f.t.line.DropCarrier();
    EXPECT_EQ(ExpectProgramEnd(f.d, [&] { PrintAt(f.d, "x", {.fg = kLightGrey}); }), 0);
    EXPECT_NE(f.t.console.RowText(10).find("Carrier lost"), std::string::npos);
  }
}

TEST_F(TimeLimits, LocalRunNeverReopens) {
  s.LocalMode = true;
  s.ConnectSpeed = "LOCAL";
  const size_t opsBefore = t.line.Ops().size();
  int64_t lastKey = KeyAgo(52);
  CheckTimeLimits(d, lastKey);
  EXPECT_EQ(t.line.Ops().size(), opsBefore);
}

TEST_F(TimeLimits, ReopenFindsTheCarrierGone) {
  s.DropFileKind = kChainTxt;
  t.line.DropCarrier(1);
  int64_t lastKey = KeyAgo(52);
  EXPECT_EQ(ExpectProgramEnd(d, [&] { CheckTimeLimits(d, lastKey); }), 0);
  EXPECT_NE(t.console.RowText(10).find("Carrier lost"), std::string::npos);
}

TEST_F(TimeLimits, AnIdleInputReopensTwoOrThreeTimesPerWindow) {
  t.line.Deliver("x", 130);
  EXPECT_EQ(GetInput(d, {.maxLen = 1, .fg = kLightGreen}), "x");
  const auto& ops = t.line.Ops();
  EXPECT_GE(std::count(ops.begin(), ops.end(), "close"), 4);
  EXPECT_LE(std::count(ops.begin(), ops.end(), "close"), 6);
}

// The keyboard time-out counts from the last key the input takes, across prompts that
// time out and ask again: the caller's characters, Enter and backspace and any key of the
// sysop count; other bytes of the caller do not.
TEST_F(TimeLimits, IdleCountsFromTheLastKeyAcrossPromptTimeouts) {
  struct Case {
    const char* name;
    std::string remote;  // arrives 200 seconds in
    std::string local;
    int32_t removedAfter;  // the keyboard time-out: more than 300 seconds idle
  };
  const Case cases[] = {
      {"no key", "", "", 301},
      {"caller's character", "x", "", 501},
      {"caller's Enter", "\r", "", 501},
      {"caller's backspace", "\b", "", 501},
      {"caller's DEL, a backspace", "\x7F", "", 501},
      {"sysop's key that does nothing", "", Ext(0x49), 501},
      {"caller's control character", "\x01", "", 301},
      {"caller's byte above 127", "\x80", "", 301},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig f;
    f.Plain();
    f.s.DropFileKind = kChainTxt;
    if (!c.remote.empty()) f.t.line.Deliver(c.remote, 200);
    if (!c.local.empty()) f.t.keyboard.Press(c.local, 200);
    const int32_t start = f.Now();
    int prompts = 0;
    EXPECT_EQ(ExpectProgramEnd(f.d,
                               [&] {
                                 for (;;) {
                                   ++prompts;
                                   GetInput(f.d, {.maxLen = 1, .timeOut = 30, .fg = kLightGreen});
                                 }
                               }),
              0);
    const int32_t ended = f.Now() - start;
    EXPECT_NE(f.t.line.Sent().find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
    // Then the 2-second pause before the exit.
    EXPECT_GE(ended, c.removedAfter + 1);
    EXPECT_LE(ended, c.removedAfter + 4);
    // Each prompt still timed out on its own after 30 seconds and asked again.
    EXPECT_GE(prompts, ended / 31 - 1);
  }
}

}  // namespace
}  // namespace hk::test
