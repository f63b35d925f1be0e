#pragma once

#include <cstdint>
#include <vector>

#include "terminal/local_time.hpp"

namespace hk {

// The door's only source of time. Nothing in the door's logic reads the system clock
// directly; everything asks the Door's clock, so tests run on a fake one (fakes/fake_clock.hpp).
class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall-clock time.
  virtual LocalTime Now() = 0;
  // A monotonic count of microseconds, for pauses and short timeouts.
  virtual int64_t MonotonicMicros() = 0;
  // Sleeps until one of `fds` is readable or `timeoutMs` has passed (negative fds are
  // skipped). Returns true when a descriptor is ready. The fake clock moves its time on.
  virtual bool WaitReadable(const std::vector<int>& fds, int timeoutMs) = 0;
  // The same wait, telling which: `ready` is given the descriptors of `fds` that are
  // readable or hung up, and `hungUp` those of them that report a hang-up, an end of
  // input or an error. A clock that cannot tell (this base version) lists every
  // descriptor in both, so that a caller that serves only the ready ones looks at all.
  virtual bool WaitReady(const std::vector<int>& fds, int timeoutMs, std::vector<int>& ready,
                         std::vector<int>& hungUp) {
    const bool any = WaitReadable(fds, timeoutMs);
    ready = fds;
    hungUp = fds;
    return any;
  }
  // Sleeps until `fd` can take output (or reports an error or a hang-up), one of
  // `wakeFds` is readable, or `timeoutMs` has passed. Returns the poll events of `fd`
  // (0 when it is not ready). The fake clock moves its time on when it is not ready.
  virtual short WaitWritable(int fd, const std::vector<int>& wakeFds, int timeoutMs) = 0;
};

// The system's clock and poll().
class RealClock : public Clock {
 public:
  LocalTime Now() override;
  int64_t MonotonicMicros() override;
  bool WaitReadable(const std::vector<int>& fds, int timeoutMs) override;
  bool WaitReady(const std::vector<int>& fds, int timeoutMs, std::vector<int>& ready,
                 std::vector<int>& hungUp) override;
  short WaitWritable(int fd, const std::vector<int>& wakeFds, int timeoutMs) override;

 private:
  // The local time of the last second asked for: the input loop asks several times a
  // second, and the time zone's conversion is done once a minute.
  int64_t localSecond_ = -1;
  LocalTime local_;
};

}  // namespace hk
