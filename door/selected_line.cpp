/*
 * Stands in for a caller line that is not yet known and passes each operation to the one created
 * by the first ComOpen. That call reads the attached door's settings, so Attach and the choice of
 * line must come before it. Until then the other operations do nothing or return a neutral value,
 * which lets the door poll, flush and close without checking whether a line was ever opened.
 */
#include "door/selected_line.hpp"

#include "platform/fd_line.hpp"
#include "platform/program_end.hpp"
#include "platform/serial_line.hpp"
#include "platform/tcp_line.hpp"
#include "platform/telnet_line.hpp"

namespace hk {

SelectedLine::~SelectedLine() = default;

CallerLine* SelectedLine::Inner() {
  return inner_.get();
}

void SelectedLine::ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity,
                           int32_t speed, int16_t flowControl) {
  // The choice is made once: a later ComOpen reuses the same object, even after ComClose, and
  // ignores changes to lineKind or telnet.
  if (!inner_) {
    if (!door_) throw RuntimeError{68, 0};  // no start-up has chosen a line
    const LineKind kind = door_->lineKind;
    switch (kind) {
      case LineKind::Stdio:
        inner_ = std::make_unique<DescriptorLine>(door_->clock, *door_->hangup, 0, 1);
        break;
      case LineKind::Handle:
        inner_ = std::make_unique<DescriptorLine>(door_->clock, *door_->hangup, door_->lineHandle,
                                                  door_->lineHandle);
        break;
      case LineKind::Tcp:
        inner_ = std::make_unique<TcpLine>(door_->clock, *door_->hangup, door_->tcpPort);
        break;
      case LineKind::Serial:
        inner_ = std::make_unique<SerialLine>(door_->clock, *door_->hangup, door_->getEnv);
        break;
    }
    // The telnet layer takes ownership of the line just built and replaces it in inner_, so later
    // calls go through telnet first.
    if (door_->telnet) inner_ = std::make_unique<TelnetLine>(std::move(inner_));
  }
  inner_->ComOpen(port, irq, dataBits, parity, speed, flowControl);
}

void SelectedLine::ComClose() {
  if (inner_) inner_->ComClose();
}

void SelectedLine::ComFlushInput() {
  if (CallerLine* l = Inner()) l->ComFlushInput();
}

int16_t SelectedLine::ComCharWaiting() {
  CallerLine* l = Inner();
  return l ? l->ComCharWaiting() : 0;
}

int16_t SelectedLine::ComReadChar() {
  CallerLine* l = Inner();
  return l ? l->ComReadChar() : 0;
}

void SelectedLine::ComSend(std::string_view text) {
  if (CallerLine* l = Inner()) l->ComSend(text);
}

// Zero means the carrier is not lost, so polling before the first opening does not end the door as
// a lost call.
int16_t SelectedLine::ComCarrierLost() {
  CallerLine* l = Inner();
  return l ? l->ComCarrierLost() : 0;
}

void SelectedLine::ComSetDtr(int16_t on) {
  if (CallerLine* l = Inner()) l->ComSetDtr(on);
}

bool SelectedLine::IsOpen() const {
  return inner_ && inner_->IsOpen();
}

void SelectedLine::Flush() {
  if (CallerLine* l = Inner()) l->Flush();
}

// With no line chosen there is no descriptor to wait on, which -1 stands for, since 0 is a valid
// descriptor.
int SelectedLine::PollFd() const {
  return inner_ ? inner_->PollFd() : -1;
}

}  // namespace hk
