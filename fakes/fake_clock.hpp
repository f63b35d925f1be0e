#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.hpp"

namespace hk {

// A clock for tests: set to any date and time, moved on by hand or by every wait.
class FakeClock : public Clock {
 public:
  FakeClock();  // 06-15-2026 12:00:00
  void Set(const LocalTime& t);
  void AdvanceMicros(int64_t us);
  void AdvanceSeconds(double s) { AdvanceMicros(static_cast<int64_t>(s * 1e6)); }
  LocalTime Now() override;
  int64_t MonotonicMicros() override { return mono_; }
  // Never blocks: moves the time on by the whole timeout and reports nothing ready.
  bool WaitReadable(const std::vector<int>& fds, int timeoutMs) override;
  // Looks at `fd` at once; when it cannot take output, moves the time on by the whole
  // timeout and reports it not ready.
  short WaitWritable(int fd, const std::vector<int>& wakeFds, int timeoutMs) override;
  // Total of all waits, for tests that check a pause's length.
  int64_t WaitedMicros() const { return waited_; }

 private:
  int64_t epochMicros_ = 0;  // local time as microseconds since 1970-01-01 00:00
  int64_t mono_ = 0;
  int64_t waited_ = 0;
};

}  // namespace hk
