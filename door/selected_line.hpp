#pragma once

#include "door/door.hpp"
#include "terminal/forwarding_line.hpp"

namespace hk {

// The caller's line of the real program: on its first opening it becomes the line the
// start-up chose (standard input/output, an inherited descriptor, a TCP connection on
// loopback or a serial device, with the telnet layer on top when asked). Every operation
// goes to that line unchanged (a lost carrier comes through as the chosen line reports
// it); only the first opening is its own.
class SelectedLine : public ForwardingLine {
 public:
  SelectedLine() = default;
  // The door whose start-up decides which line this becomes, and whose clock and hang-up
  // signals the line runs on.
  void Attach(const Door& door) { door_ = &door; }
  ~SelectedLine() override;

  void ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity, int32_t speed,
               int16_t flowControl) override;
  // True once the line has been opened on an inherited descriptor that is the door's
  // standard error as well (a BBS that hands its caller's socket on as every descriptor):
  // then nothing but the caller's bytes may be written there.
  bool StandardErrorIsLine() const { return standardErrorIsLine_; }

 private:
  const Door* door_ = nullptr;
  bool standardErrorIsLine_ = false;
};

}  // namespace hk
