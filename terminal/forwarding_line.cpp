/*
 * Each operation tests the owned pointer, then makes the same call on the line below and passes
 * its result back. Nothing is caught here, so a CarrierLoss thrown below reaches the caller
 * through this layer.
 */
#include "terminal/forwarding_line.hpp"

namespace hk {

// Destroys the line below with it, without calling Flush or ComClose first.
ForwardingLine::~ForwardingLine() = default;

void ForwardingLine::ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity,
                             int32_t speed, int16_t flowControl) {
  if (below_) below_->ComOpen(port, irq, dataBits, parity, speed, flowControl);
}

void ForwardingLine::ComClose() {
  if (below_) below_->ComClose();
}

void ForwardingLine::ComFlushInput() {
  if (below_) below_->ComFlushInput();
}

bool ForwardingLine::ComCharWaiting() {
  return below_ && below_->ComCharWaiting();
}

std::optional<uint8_t> ForwardingLine::ComReadChar() {
  return below_ ? below_->ComReadChar() : std::nullopt;
}

void ForwardingLine::ComSend(std::string_view text) {
  // With no line below, the text is discarded and nothing is thrown.
  if (below_) below_->ComSend(text);
}

bool ForwardingLine::ComCarrierLost() {
  return below_ && below_->ComCarrierLost();
}

void ForwardingLine::ComSetDtr(bool on) {
  if (below_) below_->ComSetDtr(on);
}

bool ForwardingLine::IsOpen() const {
  return below_ && below_->IsOpen();
}

void ForwardingLine::Flush() {
  if (below_) below_->Flush();
}

int ForwardingLine::PollFd() const {
  // The fallback must be -1, since 0 would be a valid descriptor.
  return below_ ? below_->PollFd() : -1;
}

void ForwardingLine::InputMayHaveArrived() {
  if (below_) below_->InputMayHaveArrived();
}

void ForwardingLine::NoInputArrived() {
  if (below_) below_->NoInputArrived();
}

void ForwardingLine::InputArrivedWithCarrier() {
  if (below_) below_->InputArrivedWithCarrier();
}

bool ForwardingLine::InputPending() {
  return below_ && below_->InputPending();
}

}  // namespace hk
