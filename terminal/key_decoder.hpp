#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace hk {

// Extended keys as the PC keyboard reported them: NUL followed by the scan code.
namespace key {
inline constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                         kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                         kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline constexpr uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74;
// Alt-letters: the scan code of the letter's key (Alt-X 0x2D, Alt-N 0x31).
uint8_t AltScan(char letter);  // 0 when the letter has none
// The key string of an extended key: NUL + scan code.
std::string Extended(uint8_t scan);
}  // namespace key

// Turns the bytes a terminal sends for the keyboard (xterm, tmux, the Linux console)
// into the key strings of the door's input routine: one character, or NUL + scan code.
// Pure: bytes and the time come in, keys come out. A lone Esc is told from the start of a
// sequence by a timeout the caller passes in.
class KeyDecoder {
 public:
  void Feed(uint8_t byte, int64_t nowMicros);
  // The next complete key, if any. A pending Esc older than escTimeoutMicros is a key.
  std::optional<std::string> Next(int64_t nowMicros, int64_t escTimeoutMicros);
  bool Pending() const { return !pending_.empty(); }

 private:
  void Decode(int64_t nowMicros, int64_t escTimeoutMicros, bool flushEsc);
  std::string pending_;  // bytes of an incomplete sequence (bounded)
  int64_t pendingSince_ = 0;
  bool discarding_ = false;  // skipping the rest of an over-long sequence
  std::deque<std::string> keys_;
};

}  // namespace hk
