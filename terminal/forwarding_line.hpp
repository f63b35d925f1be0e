#pragma once

#include <memory>

#include "terminal/caller_line.hpp"

namespace hk {

// A line that hands every operation to the line below it, unchanged. A line that changes
// some of them (a decoder, the line the start-up chooses) derives from it and overrides
// only those, so no operation is left out by hand. Until it has a line below, it answers
// as a line that is not open: nothing waiting, no carrier lost, no descriptor.
class ForwardingLine : public CallerLine {
 public:
  ForwardingLine() = default;
  explicit ForwardingLine(std::unique_ptr<CallerLine> below) : below_(std::move(below)) {}
  ~ForwardingLine() override;
  ForwardingLine(const ForwardingLine&) = delete;
  ForwardingLine& operator=(const ForwardingLine&) = delete;

  void ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity, int32_t speed,
               int16_t flowControl) override;
  void ComClose() override;
  void ComFlushInput() override;
  bool ComCharWaiting() override;
  std::optional<uint8_t> ComReadChar() override;
  void ComSend(std::string_view text) override;
  bool ComCarrierLost() override;
  void ComSetDtr(bool on) override;
  bool IsOpen() const override;
  void Flush() override;
  int PollFd() const override;
  void InputMayHaveArrived() override;
  void NoInputArrived() override;
  void InputArrivedWithCarrier() override;
  bool InputPending() override;

  // The line below; null until one is given.
  CallerLine* Below() const { return below_.get(); }

 protected:
  void SetBelow(std::unique_ptr<CallerLine> below) { below_ = std::move(below); }

 private:
  std::unique_ptr<CallerLine> below_;
};

}  // namespace hk
