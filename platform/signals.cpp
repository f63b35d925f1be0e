#include "platform/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace hk {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers need lock-free atomics");

// A flag that a signal handler sets, with a pipe that it pokes so that a wait on the
// read end wakes at once.
struct SignalWake {
  std::atomic<int> arrived{0};
  std::atomic<int> readFd{-1};
  std::atomic<int> writeFd{-1};

  void OpenPipe() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      readFd.store(fds[0]);
      writeFd.store(fds[1]);
    }
  }
  // Runs in signal context: only async-signal-safe calls, errno preserved.
  void Signal() {
    const int saved = errno;
    arrived.store(1);
    const int fd = writeFd.load();
    if (fd >= 0) {
      const char byte = 's';
      [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
  }
  void Drain() {
    const int fd = readFd.load();
    if (fd < 0) return;
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  }
};

// The signal handlers' flag and pipe: the one piece of process state a handler needs.
SignalWake hangup;
SignalWake resize;

extern "C" void OnHangupSignal(int) {
  hangup.Signal();
}

extern "C" void OnResizeSignal(int) {
  resize.Signal();
}

// Installs `handler` for `sig`. Restarted calls keep plain file reads and writes free of
// EINTR; poll() still returns early, which is what ends a wait.
void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
}

// Never signalled.
class NoSignals : public HangupSignals {
 public:
  bool Arrived() const override { return false; }
  int WakeFd() const override { return -1; }
  void Drain() override {}
};

}  // namespace

ProcessHangupSignals::ProcessHangupSignals() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  hangup.OpenPipe();
  Handle(SIGHUP, OnHangupSignal);
  Handle(SIGTERM, OnHangupSignal);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool ProcessHangupSignals::Arrived() const {
  return hangup.arrived.load() != 0;
}

int ProcessHangupSignals::WakeFd() const {
  return hangup.readFd.load();
}

void ProcessHangupSignals::Drain() {
  hangup.Drain();
}

void ProcessHangupSignals::Forget() {
  hangup.arrived.store(0);
  hangup.Drain();
}

HangupSignals& NoHangupSignals() {
  static NoSignals none;
  return none;
}

void InstallResizeSignal() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  resize.OpenPipe();
  Handle(SIGWINCH, OnResizeSignal);
}

int ResizeSignalFd() {
  return resize.readFd.load();
}

bool TakeResizeSignal() {
  // Drained first: a signal that comes in between leaves its byte for the next wait.
  resize.Drain();
  return resize.arrived.exchange(0) != 0;
}

}  // namespace hk
