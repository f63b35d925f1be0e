#include "platform/tcp_line.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/program_end.hpp"

namespace hk {

namespace {

// Connects a new stream socket to `addr`; -1 when that fails.
int ConnectTo(const sockaddr* addr, socklen_t len) {
  const int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::connect(fd, addr, len);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return -1;
  }
  // The door writes whole screens at a time; small writes must not wait for ACKs.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

TcpLine::TcpLine(Clock& clock, HangupSignals& hangup, int port)
    : TcpLine(clock, hangup, ConnectLoopback(port), true) {}

int TcpLine::ConnectLoopback(int port) {
  if (port < 1 || port > 65535) throw RuntimeError{75, 0};
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(static_cast<uint16_t>(port));
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = ConnectTo(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
  if (fd >= 0) return fd;
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(static_cast<uint16_t>(port));
  v6.sin6_addr = in6addr_loopback;
  fd = ConnectTo(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
  if (fd >= 0) return fd;
  throw RuntimeError{75, 0};
}

}  // namespace hk
