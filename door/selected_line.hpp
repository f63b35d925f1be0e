#pragma once

#include <memory>

#include "door/door.hpp"
#include "platform/caller_line.hpp"

namespace hk {

// The caller's line of the real program: on its first opening it becomes the line the
// start-up chose (standard input/output, an inherited descriptor, a TCP connection on
// loopback or a serial device, with the telnet layer on top when asked) and from then on
// hands every operation to it (a lost carrier comes through as the chosen line reports it).
class SelectedLine : public CallerLine {
 public:
  SelectedLine() = default;
  // The door whose start-up decides which line this becomes, and whose clock and hang-up
  // signals the line runs on.
  void Attach(const Door& door) { door_ = &door; }
  ~SelectedLine() override;

  void ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity, int32_t speed,
               int16_t flowControl) override;
  void ComClose() override;
  void ComFlushInput() override;
  int16_t ComCharWaiting() override;
  int16_t ComReadChar() override;
  void ComSend(std::string_view text) override;
  int16_t ComCarrierLost() override;
  void ComSetDtr(int16_t on) override;
  bool IsOpen() const override;
  void Flush() override;
  int PollFd() const override;
  void InputMayHaveArrived() override {
    if (inner_) inner_->InputMayHaveArrived();
  }
  void NoInputArrived() override {
    if (inner_) inner_->NoInputArrived();
  }
  void InputArrivedWithCarrier() override {
    if (inner_) inner_->InputArrivedWithCarrier();
  }

 private:
  CallerLine* Inner();
  const Door* door_ = nullptr;
  std::unique_ptr<CallerLine> inner_;
};

}  // namespace hk
