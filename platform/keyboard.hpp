#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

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

// The sysop's keyboard.
class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  // The next key string, or "" when none is waiting. Never blocks.
  virtual std::string ReadKey() = 0;
  // A descriptor that becomes readable when a key arrives; -1 for none.
  virtual int PollFd() const { return -1; }
  // True once the sysop's terminal has gone (hung up or closed).
  virtual bool Gone() const { return false; }
};

// No keyboard: the door runs without a sysop terminal.
class NoKeyboard : public LocalKeyboard {
 public:
  std::string ReadKey() override { return {}; }
};

// The sysop's keys from two places: the local keyboard first, then `remote` (the
// watchers of the sysop's seat). Waits and the terminal's going are the local one's; the
// remote side is waited on by the door itself. Remembers where the last key came from,
// so that F5 runs the shell where it was pressed.
class MergedKeyboard : public LocalKeyboard {
 public:
  MergedKeyboard(LocalKeyboard& local, LocalKeyboard& remote) : local_(local), remote_(remote) {}
  std::string ReadKey() override {
    std::string k = local_.ReadKey();
    if (!k.empty()) {
      lastRemote_ = false;
      return k;
    }
    k = remote_.ReadKey();
    if (!k.empty()) lastRemote_ = true;
    return k;
  }
  int PollFd() const override { return local_.PollFd(); }
  bool Gone() const override { return local_.Gone(); }
  bool LastKeyWasRemote() const { return lastRemote_; }

 private:
  LocalKeyboard& local_;
  LocalKeyboard& remote_;
  bool lastRemote_ = false;
};

// Raw key reads from a terminal descriptor (already in raw mode), decoded.
class TerminalKeyboard : public LocalKeyboard {
 public:
  TerminalKeyboard(int fd, Clock& clock) : fd_(fd), clock_(clock) {}
  std::string ReadKey() override;
  // A terminal that has gone is no longer waited on: it would wake every wait at once.
  int PollFd() const override { return gone_ ? -1 : fd_; }
  bool Gone() const override { return gone_; }

 private:
  int fd_;
  bool gone_ = false;
  Clock& clock_;
  KeyDecoder decoder_;
};

}  // namespace hk
