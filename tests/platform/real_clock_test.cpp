#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock.hpp"

namespace hk {
namespace {

LocalTime Converted(time_t t) {
  tm lt{};
  localtime_r(&t, &lt);
  return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, 0};
}

bool SameSecond(const LocalTime& a, const LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

time_t RealSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

// The local time carried on from second to second (converted once a minute) is the time
// zone's conversion of every second it passes through, under the zone this run has and
// under one of a half-hour offset.
TEST(RealClock, EverySecondIsTheTimeZonesConversion) {
  for (const char* zone : {"", "America/St_Johns"}) {
    if (*zone) ::setenv("TZ", zone, 1);
    ::tzset();
    RealClock clock;
    int seconds = 0;
    LocalTime last;
    const time_t end = RealSeconds() + 1;
    while (RealSeconds() <= end) {
      const time_t before = RealSeconds();
      const LocalTime now = clock.Now();
      const time_t after = RealSeconds();
      EXPECT_TRUE(SameSecond(now, Converted(before)) || SameSecond(now, Converted(after)))
          << zone << " " << now.hour << ":" << now.minute << ":" << now.second;
      if (!SameSecond(now, last)) ++seconds;
      last = now;
      timespec nap{0, 20'000'000};
      ::nanosleep(&nap, nullptr);
    }
    EXPECT_GE(seconds, 2) << zone;
  }
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace hk
