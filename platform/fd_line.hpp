#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/signals.hpp"
#include "terminal/caller_line.hpp"

namespace hk {

// The caller's line over file descriptors: standard input/output (read 0, write 1), or a
// socket or terminal the BBS hands down (one descriptor for both directions).
//
// The first ComOpen puts a terminal into raw mode and the descriptors into non-blocking
// mode; the destructor restores both. ComClose sends what is held and keeps descriptors
// and modes, so the door's idle re-open neither cuts the caller off nor leaves the
// terminal cooked (echoing keys, Ctrl-C a signal) while the line is closed. Received bytes go
// to a bounded receive buffer; output is held until Flush (or until 16 KiB are held).
// The carrier is lost at end of file, on a read or write error that means the far end
// is gone (EIO, ECONNRESET, EPIPE), after ComSetDtr(false), and once a hang-up signal has
// arrived. Its time limits and waits run on the door's clock.
class DescriptorLine : public CallerLine {
 public:
  static constexpr size_t kReceiveBufferBytes = 4096;
  static constexpr size_t kSendFlushBytes = 16 * 1024;
  // Longest wait for the far end to accept output before it counts as gone.
  static constexpr int kStallLimitMs = 120 * 1000;
  // Longest time a received XOFF holds output that must be sent now.
  static constexpr int kXoffLimitMs = 30 * 1000;

  // Reads from `readFd` and writes to `writeFd` (the same descriptor for a socket);
  // closes them at destruction when `ownsFds`.
  DescriptorLine(Clock& clock, HangupSignals& hangup, int readFd, int writeFd,
                 bool ownsFds = false);
  ~DescriptorLine() override;
  DescriptorLine(const DescriptorLine&) = delete;
  DescriptorLine& operator=(const DescriptorLine&) = delete;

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
  // Writes all held output, unless the far end's XOFF holds it (it then waits for the
  // next Flush); also takes in what has arrived, as a receive interrupt would.
  void Flush() override;
  int PollFd() const override { return readFd_; }
  void InputMayHaveArrived() override {
    drained_ = false;
    carrierSeenAtMs_ = -1;
  }
  void NoInputArrived() override;
  void InputArrivedWithCarrier() override;
  bool InputPending() override { return count_ > 0; }

  // How long a read that found nothing stands for the descriptor's state.
  static constexpr int kDrainedHoldMs = 200;

 protected:
  // For lines whose descriptor ComOpen opens (UseDescriptor gives it).
  DescriptorLine(Clock& clock, HangupSignals& hangup) : clock_(clock), hangup_(hangup) {}
  void UseDescriptor(int fd);
  // Starts a new opening: open, nothing held back by flow control.
  void MarkOpen(bool softwareFlow);
  void MarkClosed() { open_ = false; }
  // False when the modem reports no carrier; lines without modem lines say true.
  virtual bool CarrierDetect() { return true; }
  // True when the carrier is gone for any reason (checks the hang-up signal too).
  bool Gone();
  // Writes all held output; waits up to kXoffLimitMs for an XON when `waitOutXoff`
  // (else output held by XOFF stays held).
  void WriteOut(bool waitOutXoff);
  // Reads what has arrived into the receive buffer (as far as there is room).
  void Receive();
  void SetLost() { lost_ = true; }
  void ClearLost() { lost_ = false; }
  int WriteFd() const { return writeFd_; }

 private:
  // Waits up to `ms` for the write descriptor to take output; false when it is gone.
  bool WaitWritable(int ms);
  // Waits up to `ms` for input (an XON may be in it) or a hang-up signal.
  void WaitReadable(int ms);
  void Accept(uint8_t byte);
  void RestoreModes();
  void MarkDrained();
  // True within kDrainedHoldMs of a wait that found no hang-up on the descriptor.
  bool CarrierRecentlySeen();
  int64_t NowMs();

  Clock& clock_;
  HangupSignals& hangup_;
  int readFd_ = -1;
  int writeFd_ = -1;
  bool owns_ = false;
  bool open_ = false;
  bool lost_ = false;
  bool softwareFlow_ = false;
  bool paused_ = false;   // the far end sent XOFF
  bool drained_ = false;  // the last read found nothing more waiting
  int64_t drainedAtMs_ = 0;
  // When a wait last found no hang-up or end of input on the descriptor; -1 for none. For
  // kDrainedHoldMs after it, the carrier check needs no read of its own, and a short read
  // is known to have taken all there was.
  int64_t carrierSeenAtMs_ = -1;

  bool modesSaved_ = false;
  bool ttySaved_ = false;
  termios savedTty_{};
  int savedReadFlags_ = 0;
  int savedWriteFlags_ = 0;

  std::array<uint8_t, kReceiveBufferBytes> received_{};
  size_t head_ = 0;
  size_t count_ = 0;
  std::string out_;
  size_t outPos_ = 0;
};

// True when fd is an open socket (a DOOR32.SYS handle the BBS passed down).
bool IsOpenSocket(int fd);

}  // namespace hk
