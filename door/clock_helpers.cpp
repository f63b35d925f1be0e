#include "door/clock_helpers.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace hk {

int32_t SecondsSinceMidnight(Door& d) {
  return SecondsOfDay(d.clock.Now());
}

int64_t SecondsSinceMicros(Door& d, int64_t thenMicros) {
  const int64_t span = d.clock.MonotonicMicros() - thenMicros;
  return span < 0 ? 0 : span / 1000000;
}

void NoteKey(Door& d) {
  d.time.LastKeyMicros = d.clock.MonotonicMicros();
}

std::string TimeOfDayText(Door& d) {
  return TimeText(d.clock.Now());
}

std::string DateOfTodayText(Door& d) {
  return DateText(d.clock.Now());
}

namespace {

// Sleeps until the monotonic clock reaches `until`; a local key ends it early when
// `keyEnds` (the key is consumed). Such a pause stands before an ending of the door (an
// error screen), so a hang-up signal ends it too: the door then ends within the second.
void SleepUntil(Door& d, int64_t until, bool keyEnds) {
  d.Present();
  for (;;) {
    if (keyEnds && (d.keyboard.ReadKey() || d.hangup->Arrived())) return;
    int64_t now = d.clock.MonotonicMicros();
    if (now >= until) return;
    int64_t ms = (until - now + 999) / 1000;
    std::vector<int> fds;
    if (keyEnds) fds.push_back(d.keyboard.PollFd());
    d.clock.WaitReadable(fds, static_cast<int>(std::min<int64_t>(ms, 1000)));
  }
}

}  // namespace

int64_t WaitSecondsMicros(int16_t n) {
  // n x 18 ticks of the 18.2 Hz PC timer: a little under n seconds.
  return static_cast<int64_t>(n) * 18 * 1000000 * 10 / 182;
}

void WaitSeconds(Door& d, int16_t n) {
  if (n <= 0) return;
  SleepUntil(d, d.clock.MonotonicMicros() + WaitSecondsMicros(n), false);
}

void PauseSeconds(Door& d, int16_t n) {
  if (n <= 0) return;
  SleepUntil(d, d.clock.MonotonicMicros() + static_cast<int64_t>(n) * 1000000, true);
}

void HoldForKey(Door& d, int16_t n) {
  if (n <= 0) return;
  const bool remote = !d.drop.LocalMode && d.line.IsOpen();
  if (remote) d.line.ComFlushInput();
  const int64_t until = d.clock.MonotonicMicros() + static_cast<int64_t>(n) * 1000000;
  d.Present();
  for (;;) {
    if (d.keyboard.ReadKey()) return;
    // Only the line's checks that report a lost carrier by their result. A NUL is no key.
    if (remote && (d.line.ComCarrierLost() || d.line.ComReadChar().value_or(0) != 0)) return;
    if (d.hangup->Arrived()) return;
    const int64_t now = d.clock.MonotonicMicros();
    if (now >= until) return;
    std::vector<int> fds{d.keyboard.PollFd()};
    if (remote) fds.push_back(d.line.PollFd());
    const int64_t ms = remote && d.line.InputPending() ? 0 : (until - now + 999) / 1000;
    d.clock.WaitReadable(fds, static_cast<int>(std::min<int64_t>(ms, 1000)));
    if (remote) d.line.InputMayHaveArrived();
  }
}

void PauseMillis(Door& d, int ms) {
  if (ms <= 0) return;
  SleepUntil(d, d.clock.MonotonicMicros() + static_cast<int64_t>(ms) * 1000, false);
}

}  // namespace hk
