#include "door/door.hpp"

#include "door/exit.hpp"
#include "door/sysop_seat.hpp"
#include "platform/console_view.hpp"

namespace hk {

void Door::Present() {
  line.Flush();
  if (view) view->Draw(console);
  if (seat) seat->Draw(*this);
}

void Door::Wait(int maxMs) {
  Present();
  std::vector<int> fds;
  if (line.IsOpen()) fds.push_back(line.PollFd());
  fds.push_back(keyboard.PollFd());
  // A resize of the sysop's terminal wakes the wait, so the next draw redraws at once.
  if (view) fds.push_back(view->ResizeFd());
  // A hang-up signal wakes the wait at once, so the door ends within the second.
  fds.push_back(hangup->WakeFd());
  // The sysop's seat: its listening socket wakes the wait only when a watcher connects.
  if (seat) seat->AddPollFds(fds);
  // Bytes the line has received but not yet gone through are served without a sleep.
  const bool ready = clock.WaitReadable(fds, line.IsOpen() && line.InputPending() ? 0 : maxMs);
  line.InputMayHaveArrived();
  // A wait that timed out has nothing for the seat: no calls at all while nobody watches.
  if (seat && ready) seat->Serve(*this);
  // A local run has nobody left once the sysop's terminal has gone.
  if (keyboard.Gone() && !line.IsOpen() && state.LocalMode == 1) CarrierLost(*this);
  if (hangup->Arrived()) {
    // An open line reports the hang-up as a lost carrier at its next check; a local run
    // has no line to do so and ends here.
    hangup->Drain();
    if (!line.IsOpen() && state.LocalMode == 1) CarrierLost(*this);
  }
}

}  // namespace hk
