#pragma once

#include <poll.h>
#include <signal.h>

namespace hk {

// Hang-up signals. A BBS tells a door that the caller is gone (or that it must end) with
// SIGHUP or SIGTERM; the door treats both as a lost carrier. The door and its lines are
// given the object that reports them.
//
// The door's signals (these and the resize signal below) are blocked except while the
// door sleeps in a wait: every wait sleeps with WaitSignalMask(), which lets them in, so a
// signal wakes the wait at once, and one that arrives between waits is taken at the start
// of the next (which then returns at once) rather than lost between a look at the flag and
// the sleep. Arrived() is true from the wait that took it on.
class HangupSignals {
 public:
  virtual ~HangupSignals() = default;
  // True once a hang-up signal has arrived.
  virtual bool Arrived() const = 0;
};

// SIGHUP and SIGTERM of this process. The handlers only set a flag. The first object made
// installs them and blocks both outside the waits (later ones share them), and ignores
// SIGPIPE, so that a write to a closed connection fails with EPIPE instead of ending the
// program.
class ProcessHangupSignals : public HangupSignals {
 public:
  ProcessHangupSignals();
  bool Arrived() const override;
  // Forgets an arrived hang-up signal (tests that send themselves a signal).
  void Forget();
};

// The hang-up signals of a door or line that has none: never arrived.
HangupSignals& NoHangupSignals();

// The resize signal (SIGWINCH) of the sysop's terminal, the same way: the handler sets a
// flag, and the signal wakes whatever wait the door sleeps in, so the next draw redraws
// at once and only when the terminal really changed its size.
void InstallResizeSignal();
// True once when the terminal was resized since the last call.
bool TakeResizeSignal();

// The connection signal (SIGIO) of a listening socket that announces its connections
// (AnnounceConnections): the handler sets a flag and the signal wakes the wait, so the
// socket need not be one of the wait's descriptors. False when it cannot be set up (the
// socket is then waited on as before).
bool AnnounceConnections(int listeningFd);
// True when a connection was announced since the last TakeConnectSignal.
bool ConnectSignalArrived();
// True once when a connection was announced since the last call.
bool TakeConnectSignal();

// The signal mask of every wait: the process's own mask without the door's signals;
// nullptr while none is installed (a wait then keeps the mask it has).
const sigset_t* WaitSignalMask();
// poll() that sleeps with WaitSignalMask(): a door signal that arrives before or during
// the sleep ends it (-1 with EINTR), unless a descriptor is ready at once (it is then let
// in by one of the next few waits). A negative time-out waits without a limit.
int WaitPoll(pollfd* fds, nfds_t n, int timeoutMs);
// Gives a child process about to run another program the mask the door started with
// (the door's signals let through), in the child, between fork and exec.
void UnblockSignalsForChild();

}  // namespace hk
