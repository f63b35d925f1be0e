#pragma once

namespace hk {

// Hang-up signals. A BBS tells a door that the caller is gone (or that it must end) with
// SIGHUP or SIGTERM; the door treats both as a lost carrier. The door and its lines are
// given the object that reports them; a wait that includes WakeFd() wakes at once.
class HangupSignals {
 public:
  virtual ~HangupSignals() = default;
  // True once a hang-up signal has arrived.
  virtual bool Arrived() const = 0;
  // Readable once a hang-up signal has arrived, until Drain (-1 when there is none).
  virtual int WakeFd() const = 0;
  // Empties the wake-up descriptor (Arrived stays true), so that waits do not spin on it.
  virtual void Drain() = 0;
};

// SIGHUP and SIGTERM of this process. The handlers only set a flag and write one byte to
// a pipe. The first object made installs them (later ones share them) and ignores
// SIGPIPE, so that a write to a closed connection fails with EPIPE instead of ending the
// program.
class ProcessHangupSignals : public HangupSignals {
 public:
  ProcessHangupSignals();
  bool Arrived() const override;
  int WakeFd() const override;
  void Drain() override;
  // Forgets an arrived hang-up signal: the flag is cleared and the pipe emptied (tests
  // that send themselves a signal).
  void Forget();
};

// The hang-up signals of a door or line that has none: never arrived.
HangupSignals& NoHangupSignals();

// The resize signal (SIGWINCH) of the sysop's terminal, the same way: the handler sets a
// flag and writes one byte to a pipe, so a wait that includes ResizeSignalFd() wakes at
// once, and only when the terminal really changed its size.
void InstallResizeSignal();
// The read end of its wake-up pipe (-1 before InstallResizeSignal).
int ResizeSignalFd();
// True once when the terminal was resized since the last call; empties the pipe.
bool TakeResizeSignal();

}  // namespace hk
