/*
 * Builds the caller's line in layers on the first opening, a transport picked by the door's
 * lineKind with telnet around it if wanted, and leaves the rest to ForwardingLine.
 */
#include "door/selected_line.hpp"

#include <unistd.h>

#include "platform/descriptors.hpp"
#include "platform/fd_line.hpp"
#include "platform/program_end.hpp"
#include "platform/serial_line.hpp"
#include "platform/tcp_line.hpp"
#include "terminal/telnet_line.hpp"

namespace hk {

SelectedLine::~SelectedLine() = default;

void SelectedLine::ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity,
                           int32_t speed, int16_t flowControl) {
  // A later opening keeps the line already built, so the door's line settings must be final before
  // the first.
  if (!Below()) {
    if (!door_) throw RuntimeError{68, 0};  // no start-up has chosen a line
    std::unique_ptr<CallerLine> line;
    switch (door_->lineKind) {
      case LineKind::Stdio:
        line = std::make_unique<DescriptorLine>(door_->clock, *door_->hangup, 0, 1);
        break;
      case LineKind::Handle:
        // The other kinds leave this flag false.
        standardErrorIsLine_ = SameFile(STDERR_FILENO, door_->lineHandle);
        line = std::make_unique<DescriptorLine>(door_->clock, *door_->hangup, door_->lineHandle,
                                                door_->lineHandle);
        break;
      case LineKind::Tcp:
        line = std::make_unique<TcpLine>(door_->clock, *door_->hangup, door_->tcpPort);
        break;
      case LineKind::Serial:
        line = std::make_unique<SerialLine>(door_->clock, *door_->hangup, door_->getEnv);
        break;
    }
    // The wrapper takes ownership of the transport, so SetBelow gets only the outermost layer.
    if (door_->telnet) line = std::make_unique<TelnetLine>(std::move(line));
    SetBelow(std::move(line));
  }
  // The first opening also passes through here, now that a line exists below.
  ForwardingLine::ComOpen(port, irq, dataBits, parity, speed, flowControl);
}

}  // namespace hk
