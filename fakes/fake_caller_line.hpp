#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "terminal/caller_line.hpp"

namespace hk {

// A caller line for tests: records every byte sent and every operation, delivers
// scripted bytes once the clock has reached their time, and drops the carrier on cue
// (ComSend and ComCharWaiting on the open line then throw CarrierLoss).
class FakeCallerLine : public CallerLine {
 public:
  explicit FakeCallerLine(Clock& clock) : clock_(clock) {}

  // Bytes that arrive `afterSeconds` after the clock's monotonic time at this call.
  void Deliver(std::string_view bytes, double afterSeconds = 0);
  // The carrier goes away `afterSeconds` from now (0: at once).
  void DropCarrier(double afterSeconds = 0);

  // Everything sent since the start (or the last TakeSent), and a log of the operations
  // ("open 1 0 8 0 0 3", "close", "dtr 0", "flush-input", "send <n>").
  const std::string& Sent() const { return sent_; }
  std::string TakeSent();
  const std::vector<std::string>& Ops() const { return ops_; }

  void ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity, int32_t speed,
               int16_t flowControl) override;
  void ComClose() override;
  void ComFlushInput() override;
  bool ComCharWaiting() override;
  std::optional<uint8_t> ComReadChar() override;
  void ComSend(std::string_view text) override;
  bool ComCarrierLost() override;
  void ComSetDtr(bool on) override;
  bool IsOpen() const override { return open_; }
  void Flush() override { ++flushes_; }
  int Flushes() const { return flushes_; }
  // No descriptor: scripted bytes arrive with the clock, and a wait sleeps on the clock.
  int PollFd() const override { return -1; }
  void InputMayHaveArrived() override {}
  void NoInputArrived() override {}
  void InputArrivedWithCarrier() override {}
  // Scripted bytes whose time has come and that are not read yet.
  bool InputPending() override;

 private:
  struct Arrival {
    int64_t atMicros;
    std::string bytes;
  };
  bool CarrierGone();
  void Receive();  // moves arrived bytes into the receive buffer

  Clock& clock_;
  std::deque<Arrival> script_;
  std::deque<uint8_t> received_;
  int64_t carrierDropAt_ = -1;
  bool open_ = false;
  bool dtr_ = true;
  int flushes_ = 0;
  std::string sent_;
  std::vector<std::string> ops_;
};

}  // namespace hk
