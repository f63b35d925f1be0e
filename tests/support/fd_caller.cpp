/*
 * Plays a remote caller over a descriptor while a PtyProcess plays the sysop's terminal of the
 * same door. HandleRun makes a socket pair, starts the door with one end named in its arguments
 * and gives the other to FdCaller. While WaitFor collects the caller's output it also drains the
 * sysop's side.
 */
#include "support/fd_caller.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace hk::test {

namespace {

// A connected socket pair; only the door's end (the second) is inherited by a child.
std::array<int, 2> HandlePair() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    throw std::runtime_error("socketpair failed");
  // Only this end loses close-on-exec. If the door inherited the caller's end too, HangUp would
  // not close its last copy and the door would see no hang-up.
  fcntl(sv[1], F_SETFD, 0);
  return {sv[0], sv[1]};
}

std::vector<std::string> WithHandle(std::vector<std::string> argv, int fd) {
  argv.push_back("HANDLE=" + std::to_string(fd));
  return argv;
}

}  // namespace

FdCaller::FdCaller(int fd, PtyProcess& sysop) : fd_(fd), sysop_(sysop) {
  // Non-blocking, so the read loop in WaitFor stops once the waiting bytes are taken.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void FdCaller::Send(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else {
      // Nothing was written: wait up to a second for room, then give up on the rest.
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    }
  }
}

bool FdCaller::WaitFor(const std::string& needle, int timeoutMs, size_t from) {
  const int64_t end = MonotonicMs() + timeoutMs;
  while (out_.find(needle, from) == std::string::npos) {
    if (MonotonicMs() > end || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
      for (size_t at; (at = out_.find("\x1B[6n", scanned_)) != std::string::npos;) {
        scanned_ = at + 4;
        Send("\x1B[1;1R");
      }
    }
    sysop_.Drain(1);
  }
  return true;
}

void FdCaller::HangUp() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

HandleRun::HandleRun(std::vector<std::string> argv, const std::string& cwd)
    : fds_(HandlePair()), sysop(WithHandle(std::move(argv), fds_[1]), cwd), caller(fds_[0], sysop) {
  // The door has its own copy since the fork, so ours must go for the socket to close when the
  // door ends.
  close(fds_[1]);
}

}  // namespace hk::test
