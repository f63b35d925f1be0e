#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/forwarding_line.hpp"

namespace hk {

// A caller line that speaks telnet over another line (a TCP connection or an inherited
// socket that carries raw telnet). Telnet commands never reach ComReadChar; IAC IAC is
// the data byte 255 and a 255 sent is doubled; CR NUL and CR LF from the client are one
// CR. The door offers to echo, to suppress go-ahead and binary mode both ways; it
// accepts echo, suppress-go-ahead and binary, and refuses every other option.
// Subnegotiations are skipped (at most kMaxSubnegotiation bytes, then ignored).
// XON/XOFF, when asked, is done on the decoded bytes, so that option codes 17 and 19
// inside commands are not taken for flow control. What telnet does not change (the
// descriptor, the wait hooks, the carrier, whether the line is open) is the line below's.
class TelnetLine : public ForwardingLine {
 public:
  static constexpr size_t kReceiveBufferBytes = 4096;
  static constexpr size_t kMaxSubnegotiation = 256;
  // Output held by XOFF beyond this goes out anyway, so a stray XOFF cannot grow it.
  static constexpr size_t kMaxHeldBytes = 64 * 1024;

  // Telnet bytes.
  static constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                           kSe = 240;
  static constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3;

  explicit TelnetLine(std::unique_ptr<CallerLine> inner);
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  // Opens the line below; the first opening sends the door's offers.
  void ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity, int32_t speed,
               int16_t flowControl) override;
  void ComClose() override;
  void ComFlushInput() override;
  bool ComCharWaiting() override;
  std::optional<uint8_t> ComReadChar() override;
  void ComSend(std::string_view text) override;
  void ComSetDtr(bool on) override;
  void Flush() override;
  // Bytes decoded but not read, or received but not yet decoded.
  bool InputPending() override { return count_ > 0 || inner_->InputPending(); }

  CallerLine& Inner() { return *inner_; }

 private:
  // Where an option stands on one side (the method of RFC 1143 without queueing).
  enum class Opt : uint8_t { No, Yes, WantYes };
  enum class State : uint8_t { Data, Cr, Iac, Verb, Sb, SbIac };

  // Decodes what the line below has received, as far as the buffer has room and at most
  // kReceiveBufferBytes bytes per call, so that a flood of commands that yield no data
  // byte returns to the door's wait loop (time limits, signals, keys) after each buffer's
  // worth; a lost carrier the line below throws goes on only when `mayThrow`.
  void Pull(bool mayThrow);
  void Decode(uint8_t byte);
  void Deliver(uint8_t byte);
  void Negotiate(uint8_t verb, uint8_t option);
  void SendCommand(uint8_t verb, uint8_t option);
  void SendHeld();
  // SendHeld for the operations that report no lost carrier.
  void SendHeldQuietly();

  CallerLine* inner_;  // the line below
  bool offered_ = false;
  bool softwareFlow_ = false;
  bool paused_ = false;
  std::string held_;

  State state_ = State::Data;
  uint8_t verb_ = 0;
  size_t sbBytes_ = 0;
  std::array<Opt, 256> ours_{};    // options we do
  std::array<Opt, 256> theirs_{};  // options the client does

  std::array<uint8_t, kReceiveBufferBytes> received_{};
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace hk
