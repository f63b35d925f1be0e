#include "platform/tcp_line.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/program_end.hpp"

namespace hk {

namespace {

// Connects a new stream socket to `addr` before the monotonic clock reaches `deadline`,
// waiting in slices that a hang-up signal wakes; -1 when that fails, times out or a
// hang-up signal arrives. The connected socket is blocking, as a plain connect leaves it.
int ConnectTo(Clock& clock, HangupSignals& hangup, int64_t deadline, const sockaddr* addr,
              socklen_t len) {
  const int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::connect(fd, addr, len);
  } while (r != 0 && errno == EINTR);
  bool connected = r == 0;
  if (!connected && errno == EINPROGRESS) {
    for (;;) {
      if (hangup.Arrived()) break;
      const int64_t left = deadline - clock.MonotonicMicros();
      if (left <= 0) break;
      const int ms = static_cast<int>(left < 1000000 ? (left + 999) / 1000 : 1000);
      if (clock.WaitWritable(fd, {}, ms) == 0) continue;
      int error = 0;
      socklen_t size = sizeof error;
      connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
      break;
    }
  }
  if (!connected) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // The door writes whole screens at a time; small writes must not wait for ACKs.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

TcpLine::TcpLine(Clock& clock, HangupSignals& hangup, int port)
    : TcpLine(clock, hangup, ConnectLoopback(clock, hangup, port), true) {}

int TcpLine::ConnectLoopback(Clock& clock, HangupSignals& hangup, int port) {
  if (port < 1 || port > 65535) throw RuntimeError{.number = 75, .why = "no TCP port number"};
  const int64_t deadline = clock.MonotonicMicros() + kConnectTimeoutMicros;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(static_cast<uint16_t>(port));
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = ConnectTo(clock, hangup, deadline, reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
  if (fd >= 0) return fd;
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(static_cast<uint16_t>(port));
  v6.sin6_addr = in6addr_loopback;
  if (!hangup.Arrived()) {
    fd = ConnectTo(clock, hangup, deadline, reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
    if (fd >= 0) return fd;
  }
  // A hang-up signal while connecting: the caller is gone before the line was up.
  if (hangup.Arrived()) throw CarrierLoss{};
  throw RuntimeError{.number = 75, .why = "no connection on 127.0.0.1 or ::1 at the TCP= port"};
}

}  // namespace hk
