#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "terminal/caller_line.hpp"

namespace hk::test {

// A connected pair of stream sockets: `ours` for the line, `peer` for the test.
struct SocketPair {
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      throw std::runtime_error("socketpair failed");
    }
    ours = fds[0];
    peer = fds[1];
  }
  ~SocketPair() {
    if (ours >= 0) ::close(ours);
    ClosePeer();
  }
  void ClosePeer() {
    if (peer >= 0) ::close(peer);
    peer = -1;
  }
  int ours = -1;
  int peer = -1;
};

// A pseudo-terminal: the master for the test, the slave's path (and an open slave
// descriptor, as a BBS holding the line open would have) for the line.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path = ::ptsname(master);
    slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("cannot open the pseudo-terminal's slave");
  }
  ~Pty() {
    CloseMaster();
    if (slave >= 0) ::close(slave);
  }
  void CloseMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  termios Settings() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  int master = -1;
  int slave = -1;
  std::string path;
};

// Writes all of `bytes` to a (blocking) descriptor.
inline void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) throw std::runtime_error("write failed");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Reads what arrives on `fd` until `want` bytes have come or `ms` pass without any.
inline std::string ReadFor(int fd, size_t want, int ms = 1000) {
  std::string got;
  char buffer[4096];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Waits up to `ms` until the line has a character waiting.
// Waits as the door does between two passes of its input loop: on the line's descriptor,
// then tells the line that input may have arrived.
inline void AwaitInput(CallerLine& line, int ms) {
  pollfd p{line.PollFd(), POLLIN, 0};
  ::poll(&p, 1, ms);
  line.InputMayHaveArrived();
}

inline bool WaitForChar(CallerLine& line, int ms = 1000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (line.ComCharWaiting()) return true;
    AwaitInput(line, 10);
  }
  return false;
}

// Runs one operation of a line: true when it reported a lost carrier (threw CarrierLoss).
template <typename Op>
bool ReportsLoss(Op&& op) {
  try {
    op();
  } catch (const CarrierLoss&) {
    return true;
  }
  return false;
}

// Takes every waiting character from the line.
inline std::string ReadLine(CallerLine& line) {
  std::string got;
  while (line.ComCharWaiting()) got += static_cast<char>(line.ComReadChar().value());
  return got;
}

}  // namespace hk::test
