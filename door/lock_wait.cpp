#include "door/lock_wait.hpp"

#include <memory>

#include "door/exit.hpp"
#include "platform/signals.hpp"

namespace hk {

LockWait DoorLockWait(Door& d) {
  auto ending = std::make_shared<bool>(false);
  LockWait wait;
  wait.clock = &d.clock;
  wait.pause = [&d, ending](int ms) {
    d.Present();
    d.clock.WaitReadable({HangupSignalFd()}, ms);
    const bool gone = HangupSignalled() ||
                      (d.state.LocalMode == 0 && d.line.IsOpen() && d.line.ComCarrierLost() != 0);
    if (!gone) return true;
    // The end of a lost carrier writes files too; their locks are not waited for again.
    if (*ending) return false;
    *ending = true;
    CarrierLost(d);
  };
  return wait;
}

}  // namespace hk
