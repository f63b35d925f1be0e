#include "platform/signals.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace hk {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers need lock-free atomics");

// The flags the signal handlers set: the one piece of process state a handler needs.
std::atomic<int> hangupArrived{0};
std::atomic<int> resized{0};
std::atomic<int> connected{0};

// Waits in a row that found a descriptor ready, after which held signals are let in.
constexpr int kReadyWaitsBeforeSignals = 64;

// The mask the waits sleep with, made once the first of the door's signals is installed.
sigset_t waitMask;
bool haveWaitMask = false;

extern "C" void OnHangupSignal(int) {
  hangupArrived.store(1);
}

extern "C" void OnResizeSignal(int) {
  resized.store(1);
}

extern "C" void OnConnectSignal(int) {
  connected.store(1);
}

// Installs `handler` for `sig` and blocks `sig` outside the waits. Restarted calls keep
// plain file reads and writes free of EINTR; a wait still returns early, which is what
// ends it.
void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, sig);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &block, &before);
  if (!haveWaitMask) {
    waitMask = before;
    haveWaitMask = true;
  }
  sigdelset(&waitMask, sig);
}

// Never signalled.
class NoSignals : public HangupSignals {
 public:
  bool Arrived() const override { return false; }
};

}  // namespace

ProcessHangupSignals::ProcessHangupSignals() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  Handle(SIGHUP, OnHangupSignal);
  Handle(SIGTERM, OnHangupSignal);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool ProcessHangupSignals::Arrived() const {
  return hangupArrived.load() != 0;
}

void ProcessHangupSignals::Forget() {
  hangupArrived.store(0);
}

HangupSignals& NoHangupSignals() {
  static NoSignals none;
  return none;
}

void InstallResizeSignal() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  Handle(SIGWINCH, OnResizeSignal);
}

bool TakeResizeSignal() {
  return resized.exchange(0) != 0;
}

bool AnnounceConnections(int listeningFd) {
  static std::atomic<bool> installed{false};
  if (!installed.exchange(true)) Handle(SIGIO, OnConnectSignal);
  const int flags = ::fcntl(listeningFd, F_GETFL);
  return flags >= 0 && ::fcntl(listeningFd, F_SETOWN, ::getpid()) == 0 &&
         ::fcntl(listeningFd, F_SETFL, flags | O_ASYNC) == 0;
}

bool ConnectSignalArrived() {
  return connected.load() != 0;
}

bool TakeConnectSignal() {
  return connected.exchange(0) != 0;
}

const sigset_t* WaitSignalMask() {
  return haveWaitMask ? &waitMask : nullptr;
}

int WaitPoll(pollfd* fds, nfds_t n, int timeoutMs) {
  // A wait that finds a descriptor ready at once returns before it looks for signals, so
  // a signal that came before it stays held. After a run of waits that found something
  // ready, held signals are let in on their own (a wait on nothing that returns at once):
  // a caller who never stops sending still cannot keep a hang-up out.
  static int readyInARow = 0;
  const sigset_t* mask = WaitSignalMask();
  if (readyInARow >= kReadyWaitsBeforeSignals && mask) {
    readyInARow = 0;
    const timespec now{0, 0};
    if (::ppoll(nullptr, 0, &now, mask) < 0) return -1;
  }
  const timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000};
  const int r = ::ppoll(fds, n, timeoutMs < 0 ? nullptr : &limit, mask);
  readyInARow = r > 0 ? readyInARow + 1 : 0;
  return r;
}

void UnblockSignalsForChild() {
  if (haveWaitMask) ::sigprocmask(SIG_SETMASK, &waitMask, nullptr);
}

}  // namespace hk
