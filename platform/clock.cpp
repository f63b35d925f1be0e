#include "platform/clock.hpp"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/signals.hpp"

namespace hk {

LocalTime RealClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != localSecond_) {
    // A later second of the same minute is the last conversion's second moved on: the
    // time zone's offset changes at whole minutes, so it is converted once a minute.
    const int64_t later = ts.tv_sec - localSecond_;
    if (localSecond_ >= 0 && later > 0 && ts.tv_sec / 60 == localSecond_ / 60 &&
        local_.second + later < 60) {
      local_.second += static_cast<int>(later);
    } else {
      tm lt{};
      localtime_r(&ts.tv_sec, &lt);
      local_ = LocalTime{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                         lt.tm_min,         lt.tm_sec,     0};
    }
    localSecond_ = ts.tv_sec;
  }
  LocalTime t = local_;
  t.microsecond = static_cast<int>(ts.tv_nsec / 1000);
  return t;
}

int64_t RealClock::MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

namespace {

// The most descriptors one wait looks at: the caller's line, the sysop's keyboard, the
// seat's listening socket and its watchers. The door's signals come in through the wait's
// signal mask (WaitPoll), not through descriptors.
constexpr nfds_t kMaxWaitFds = 16;

// Polls `fds` for input (negative ones skipped, at most kMaxWaitFds); the result of
// the poll, with each descriptor's events in `pfds`.
int PollReadable(const std::vector<int>& fds, int timeoutMs, pollfd (&pfds)[kMaxWaitFds], nfds_t& n,
                 short events = POLLIN) {
  n = 0;
  for (int fd : fds) {
    if (fd < 0 || n == kMaxWaitFds) continue;
    pfds[n++] = pollfd{fd, events, 0};
  }
  return WaitPoll(pfds, n, timeoutMs < 0 ? 0 : timeoutMs);
}

}  // namespace

bool RealClock::WaitReadable(const std::vector<int>& fds, int timeoutMs) {
  pollfd pfds[kMaxWaitFds];
  nfds_t n = 0;
  // EINTR (a door signal) ends the wait early: the caller looks at its state again.
  return PollReadable(fds, timeoutMs, pfds, n) > 0;
}

bool RealClock::WaitReady(const std::vector<int>& fds, int timeoutMs, std::vector<int>& ready,
                          std::vector<int>& hungUp) {
  pollfd pfds[kMaxWaitFds];
  nfds_t n = 0;
  const int r = PollReadable(fds, timeoutMs, pfds, n, POLLIN | POLLRDHUP);
  ready.clear();
  hungUp.clear();
  if (r < 0) {
    // Interrupted: nothing is known, so every descriptor may be ready or hung up.
    ready = fds;
    hungUp = fds;
    return false;
  }
  for (nfds_t i = 0; i < n; ++i) {
    if (pfds[i].revents == 0) continue;
    ready.push_back(pfds[i].fd);
    if (pfds[i].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) hungUp.push_back(pfds[i].fd);
  }
  return r > 0;
}

short RealClock::WaitWritable(int fd, const std::vector<int>& wakeFds, int timeoutMs) {
  pollfd pfds[kMaxWaitFds];
  pfds[0] = pollfd{fd, POLLOUT, 0};
  nfds_t n = 1;
  for (int w : wakeFds) {
    if (w < 0 || n == kMaxWaitFds) continue;
    pfds[n++] = pollfd{w, POLLIN, 0};
  }
  if (timeoutMs < 0) timeoutMs = 0;
  return WaitPoll(pfds, n, timeoutMs) > 0 ? pfds[0].revents : 0;
}

}  // namespace hk
