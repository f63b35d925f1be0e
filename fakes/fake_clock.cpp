/*
 * Keeps a settable local date and time beside a separate monotonic count, and moves both only when
 * told to or when a wait is made. Dates are stored as microseconds since 1970 and converted with
 * day-number arithmetic, so no system clock or time zone is involved.
 */
#include "fakes/fake_clock.hpp"

#include <poll.h>

namespace hk {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For June 15 the month index is 3, so (459 + 2) / 5 = 92 days precede June, and adding 14 gives
  // 106.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, by the same March-based years and 400-year eras of 146097 days.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

}  // namespace

FakeClock::FakeClock() {
  Set(LocalTime{2026, 6, 15, 12, 0, 0, 0});
}

void FakeClock::Set(const LocalTime& t) {
  int64_t days =
      DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  // The monotonic count is left alone, so a test can step the time of day without changing elapsed
  // time.
  epochMicros_ =
      (days * 86400 + t.hour * 3600 + t.minute * 60 + t.second) * 1000000LL + t.microsecond;
}

void FakeClock::AdvanceMicros(int64_t us) {
  if (us < 0) us = 0;
  epochMicros_ += us;
  mono_ += us;
}

LocalTime FakeClock::Now() {
  int64_t secs = epochMicros_ / 1000000;
  int64_t days = secs / 86400;
  int64_t rem = secs % 86400;
  LocalTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem / 60 % 60);
  t.second = static_cast<int>(rem % 60);
  t.microsecond = static_cast<int>(epochMicros_ % 1000000);
  return t;
}

bool FakeClock::WaitReadable(const std::vector<int>&, int timeoutMs) {
  // At least 1 ms passes, so a loop that waits with a zero timeout still reaches its deadline.
  int64_t us = static_cast<int64_t>(timeoutMs < 1 ? 1 : timeoutMs) * 1000;
  waited_ += us;
  AdvanceMicros(us);
  return false;
}

short FakeClock::WaitWritable(int fd, const std::vector<int>& wakeFds, int timeoutMs) {
  // A real poll with no timeout; errors and hang-ups are returned as well as readiness.
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, 0) > 0 && p.revents != 0) return p.revents;
  WaitReadable(wakeFds, timeoutMs);
  return 0;
}

}  // namespace hk
