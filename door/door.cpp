#include "door/door.hpp"

#include <algorithm>

#include "door/exit.hpp"
#include "door/sysop_seat.hpp"
#include "platform/console_view.hpp"
#include "platform/process.hpp"

namespace hk {

void Door::Present() {
  line.Flush();
  if (view) view->Draw(console);
  if (seat) seat->Draw(*this);
}

bool Door::SeatReady(int lineFd) const {
  const int keyboardFd = keyboard.PollFd();
  return std::any_of(readyFds_.begin(), readyFds_.end(),
                     [&](int fd) { return fd != lineFd && fd != keyboardFd; });
}

void Door::Wait(int maxMs) {
  Present();
  std::vector<int>& fds = waitFds_;
  fds.clear();
  const int lineFd = line.IsOpen() ? line.PollFd() : -1;
  if (lineFd >= 0) fds.push_back(lineFd);
  fds.push_back(keyboard.PollFd());
  // A hang-up signal, or a resize of the sysop's terminal, wakes the wait at once through
  // its signal mask: the door ends within the second, the next draw redraws at once.
  // The sysop's seat: its watchers, and its listening socket unless a connect is
  // announced by signal (one that came before this wait is served without a sleep).
  if (seat) seat->AddPollFds(fds);
  const bool knocked = seat && ConnectSignalArrived();
  // Bytes the line has received but not yet gone through are served without a sleep.
  const bool pending = line.IsOpen() && line.InputPending();
  const bool ready = clock.WaitReady(fds, pending || knocked ? 0 : maxMs, readyFds_, hungUpFds_);
  // The first wait that found nothing gives back what the start-up freed (the door is
  // idle, at its first prompt or later): every node pays for the pages it keeps.
  if (!ready && !memoryReleased_) {
    memoryReleased_ = true;
    ReleaseFreedMemory();
  }
  // What the wait saw of the line saves it reads of its own: a quiet line has nothing and
  // its carrier, a readable one without a hang-up has its carrier.
  const auto has = [](const std::vector<int>& v, int fd) {
    return std::find(v.begin(), v.end(), fd) != v.end();
  };
  if (lineFd < 0 || has(hungUpFds_, lineFd))
    line.InputMayHaveArrived();
  else if (has(readyFds_, lineFd))
    line.InputArrivedWithCarrier();
  else
    line.NoInputArrived();
  // Only what the wait found ready is served: no calls at all for the seat while nobody
  // connects or sends.
  if (seat && (ConnectSignalArrived() || (ready && SeatReady(lineFd))))
    seat->Serve(*this, &readyFds_);
  // A local run has nobody left once the sysop's terminal has gone.
  if (keyboard.Gone() && !line.IsOpen() && drop.LocalMode) CarrierLost(*this);
  // An open line reports a hang-up signal as a lost carrier at its next check; a local
  // run has no line to do so and ends here.
  if (hangup->Arrived() && !line.IsOpen() && drop.LocalMode) CarrierLost(*this);
}

}  // namespace hk
