#pragma once

#include "platform/fd_line.hpp"

namespace hk {

// The caller's line as a TCP connection to the BBS on this machine: connects to
// 127.0.0.1 at the port, else to ::1, and to no other address; from then on it is a
// descriptor line on that socket (closed with the line).
class TcpLine : public DescriptorLine {
 public:
  // How long the connection may take, both addresses together: a listener whose backlog
  // is full never answers, and the door must not hang in connect.
  static constexpr int64_t kConnectTimeoutMicros = 5 * 1000000LL;

  // Connects at once; throws RuntimeError 75 when neither address answers within
  // kConnectTimeoutMicros (or the port is not 1-65535), and CarrierLoss when a hang-up
  // signal arrives while it waits.
  TcpLine(Clock& clock, HangupSignals& hangup, int port);
  // The connected socket; throws as the constructor does.
  static int ConnectLoopback(Clock& clock, HangupSignals& hangup, int port);

 private:
  TcpLine(Clock& clock, HangupSignals& hangup, int fd, bool)
      : DescriptorLine(clock, hangup, fd, fd, true) {}
};

}  // namespace hk
