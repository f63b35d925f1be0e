#include "platform/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace hk {

namespace {

std::atomic<int> hangup{0};
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

// Runs in signal context: only async-signal-safe calls, errno preserved.
extern "C" void OnHangupSignal(int) {
  const int saved = errno;
  hangup.store(1);
  const int fd = wakeWrite.load();
  if (fd >= 0) {
    const char byte = 'h';
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

void InstallHangupSignals() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead.store(fds[0]);
    wakeWrite.store(fds[1]);
  }
  struct sigaction sa {};
  sa.sa_handler = OnHangupSignal;
  sigemptyset(&sa.sa_mask);
  // Restarted calls keep plain file reads and writes free of EINTR; poll() still returns
  // early, which is what ends a wait.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool HangupSignalled() {
  return hangup.load() != 0;
}

int HangupSignalFd() {
  return wakeRead.load();
}

void DrainHangupSignalFd() {
  const int fd = wakeRead.load();
  if (fd < 0) return;
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

void ClearHangupSignal() {
  hangup.store(0);
  DrainHangupSignalFd();
}

}  // namespace hk
