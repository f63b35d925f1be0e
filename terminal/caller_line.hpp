#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

// Thrown by a line's ComSend and ComCharWaiting when they find the carrier gone: the
// carrier-lost event of the DOS door's serial driver. It unwinds to the top of the
// program, where the ending is carried out with no line operation in progress. No other
// operation throws it; ComCarrierLost says the same by its result.
struct CarrierLoss {};

// The caller's line: what the DOS door's serial driver was. The operations and their
// results are those the door relies on; an implementation serves a serial device, an
// inherited descriptor (standard input/output, a socket), or a test's script. A line
// never calls into the door.
//
// Every operation is pure, the door's wait hooks included: a line that hands operations
// on to another (ForwardingLine) does not build until it hands on a new one as well, and
// a line without a descriptor or a buffer of its own says so in its own words.
class CallerLine {
 public:
  virtual ~CallerLine() = default;

  virtual void ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity, int32_t speed,
                       int16_t flowControl) = 0;
  // Sends what is held and closes the line. Another ComOpen opens it again (the door's
  // idle re-open): a connection or device the line was given stays up.
  virtual void ComClose() = 0;
  // Received bytes not yet read are dropped.
  virtual void ComFlushInput() = 0;
  // True when at least one received character is waiting. Throws CarrierLoss when
  // the line is open and the carrier is gone.
  virtual bool ComCharWaiting() = 0;
  // The next received byte (a NUL among them); nothing when none is waiting. Never blocks.
  virtual std::optional<uint8_t> ComReadChar() = 0;
  // Sends every byte, in order (output may be held until Flush). Throws CarrierLoss when
  // the line is open and the carrier is gone (the bytes are dropped).
  virtual void ComSend(std::string_view text) = 0;
  // True when the line is open and the carrier is gone.
  virtual bool ComCarrierLost() = 0;
  // false drops DTR (the far end is hung up), true raises it again.
  virtual void ComSetDtr(bool on) = 0;

  virtual bool IsOpen() const = 0;
  // Hands any held output to the line. Called before every wait, pause and exit.
  virtual void Flush() = 0;
  // A descriptor that becomes readable when input (or a hang-up) arrives; -1 for none
  // (the line's input then arrives with the clock).
  virtual int PollFd() const = 0;
  // Told after every wait on PollFd: input may be waiting now.
  virtual void InputMayHaveArrived() = 0;
  // Told instead after a wait that found PollFd neither readable nor hung up: nothing has
  // arrived, and the carrier was there, at this moment.
  virtual void NoInputArrived() = 0;
  // Told instead after a wait that found PollFd readable with no hang-up or end of input
  // reported: input is waiting, and the carrier was there, at this moment.
  virtual void InputArrivedWithCarrier() = 0;
  // True when received bytes wait inside the line that it has not gone through yet (a
  // decoder that stops after a bounded amount): a wait must not sleep on PollFd then.
  // Whenever ComCharWaiting says false and this says false, everything received is either
  // read or still readable on PollFd.
  virtual bool InputPending() = 0;
};

}  // namespace hk
