#pragma once

#include <gtest/gtest.h>

#include <string>

#include "door/exit.hpp"
#include "dropfile/time_accounting.hpp"
#include "platform/keyboard.hpp"
#include "support/test_door.hpp"

namespace hk::test {

// A door at 12:00:00 that has just started for a remote caller with an hour left.
struct DoorRig {
  TestDoor t;
  DropFileRecord& s = t.s();
  Door& d = t.door;

  DoorRig() {
    t.door.identity.ProgramTitle = "Split Jack";
    t.door.time.KeyboardTimeoutSeconds = 300;
    StartTimeAccounting(t.door.time, t.clock);
    s.LogonMinute = 12 * 60;
    s.TimeLeftMinutes = 60;
    s.ComPort = 1;
    t.door.time.LastKeyMicros = t.clock.MonotonicMicros();  // the time-out counts from the start
  }

  // Plain output, so that the caller's bytes are exactly the typed text and line ends.
  void Plain() { s.GraphicsOn = false; }
  void SetClock(int hour, int minute, int second) {
    LocalTime at = t.clock.Now();
    at.hour = hour;
    at.minute = minute;
    at.second = second;
    at.microsecond = 0;
    t.clock.Set(at);
    StartTimeAccounting(t.door.time, t.clock);
    s.LogonMinute = t.door.time.DoorStartMinute;
    t.door.time.LastKeyMicros = t.clock.MonotonicMicros();
  }
  // The minutes the caller has left now.
  int16_t MinutesLeft() { return TimeFiguresNow(s, t.door.time, t.clock).minutesLeft; }
  // The monotonic time of a key `seconds` ago.
  int64_t KeyAgo(int seconds) { return t.clock.MonotonicMicros() - seconds * 1000000LL; }
  // Seconds of the fake clock since midnight.
  int32_t Now() { return SecondsOfDay(t.clock.Now()); }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// The same as a test fixture.
struct DoorFixture : ::testing::Test, DoorRig {};

inline std::string Ext(uint8_t scan) {
  return key::Extended(scan);
}

}  // namespace hk::test
