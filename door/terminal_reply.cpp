#include "door/terminal_reply.hpp"

#include <vector>

#include "door/exit.hpp"

namespace hk {

bool ReadTerminalReply(Door& d, int64_t untilMicros, const std::function<bool(uint8_t)>& take) {
  CallerLine& line = d.line;
  for (;;) {
    if (line.ComCarrierLost()) CarrierLost(d);
    // The deadline holds whatever arrives: a caller who sends without pause must not keep
    // the door waiting for an answer that never comes.
    while (line.ComCharWaiting()) {
      if (const std::optional<uint8_t> byte = line.ComReadChar(); byte && take(*byte)) return true;
      if (d.clock.MonotonicMicros() >= untilMicros) return false;
    }
    const int64_t now = d.clock.MonotonicMicros();
    if (now >= untilMicros) return false;
    const int64_t ms = (untilMicros - now + 999) / 1000;
    std::vector<int> fds;
    if (line.PollFd() >= 0) fds.push_back(line.PollFd());
    // Short slices: a clock that cannot be woken by the reply still ends soon after it.
    d.clock.WaitReadable(fds, static_cast<int>(ms < 100 ? ms : 100));
    line.InputMayHaveArrived();
  }
}

}  // namespace hk
