#include "platform/clock.hpp"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

namespace hk {

std::string DateText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  return buf;
}

std::string TimeText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

int32_t SecondsOfDay(const LocalTime& t) {
  return t.hour * 3600 + t.minute * 60 + t.second;
}

int16_t MinuteOfDay(const LocalTime& t) {
  return static_cast<int16_t>(t.hour * 60 + t.minute);
}

std::string HhMmText(const LocalTime& t) {
  return TimeText(t).substr(0, 5);
}

int32_t MicrosIntoMinute(const LocalTime& t) {
  return t.second * 1000000 + t.microsecond;
}

LocalTime RealClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  return LocalTime{lt.tm_year + 1900,
                   lt.tm_mon + 1,
                   lt.tm_mday,
                   lt.tm_hour,
                   lt.tm_min,
                   lt.tm_sec,
                   static_cast<int>(ts.tv_nsec / 1000)};
}

int64_t RealClock::MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool RealClock::WaitReadable(const std::vector<int>& fds, int timeoutMs) {
  pollfd pfds[8];
  nfds_t n = 0;
  for (int fd : fds) {
    if (fd < 0 || n == 8) continue;
    pfds[n].fd = fd;
    pfds[n].events = POLLIN;
    pfds[n].revents = 0;
    ++n;
  }
  if (timeoutMs < 0) timeoutMs = 0;
  int r = poll(pfds, n, timeoutMs);
  // EINTR (a signal) ends the wait early: the caller looks at its state again.
  return r > 0;
}

short RealClock::WaitWritable(int fd, const std::vector<int>& wakeFds, int timeoutMs) {
  pollfd pfds[8];
  pfds[0] = pollfd{fd, POLLOUT, 0};
  nfds_t n = 1;
  for (int w : wakeFds) {
    if (w < 0 || n == 8) continue;
    pfds[n++] = pollfd{w, POLLIN, 0};
  }
  if (timeoutMs < 0) timeoutMs = 0;
  return poll(pfds, n, timeoutMs) > 0 ? pfds[0].revents : 0;
}

}  // namespace hk
