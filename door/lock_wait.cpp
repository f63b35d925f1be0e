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
    d.clock.WaitReadable({}, ms);
    const bool remote = !d.drop.LocalMode;
    const bool lineGone = remote && (!d.line.IsOpen() || d.line.ComCarrierLost());
    if (!lineGone && !d.hangup->Arrived()) return true;
    // The door is already ending for a caller who has gone (this wait ended it, or the
    // line is closed for that ending): the ending's own files do not wait for their locks.
    if (*ending || (remote && !d.line.IsOpen())) return false;
    *ending = true;
    CarrierLost(d);
  };
  return wait;
}

}  // namespace hk
