#pragma once

#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "terminal/key_decoder.hpp"

namespace hk {

// The sysop's keyboard.
class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  // The next key string (never empty); nothing when none is waiting. Never blocks.
  virtual std::optional<std::string> ReadKey() = 0;
  // A descriptor that becomes readable when a key arrives; -1 for none.
  virtual int PollFd() const { return -1; }
  // True once the sysop's terminal has gone (hung up or closed).
  virtual bool Gone() const { return false; }
};

// No keyboard: the door runs without a sysop terminal.
class NoKeyboard : public LocalKeyboard {
 public:
  std::optional<std::string> ReadKey() override { return std::nullopt; }
};

// The sysop's keys from two places: the local keyboard first, then `remote` (the
// watchers of the sysop's seat). Waits and the terminal's going are the local one's; the
// remote side is waited on by the door itself. Remembers where the last key came from,
// so that F5 runs the shell where it was pressed.
class MergedKeyboard : public LocalKeyboard {
 public:
  MergedKeyboard(LocalKeyboard& local, LocalKeyboard& remote) : local_(local), remote_(remote) {}
  std::optional<std::string> ReadKey() override {
    std::optional<std::string> k = local_.ReadKey();
    if (k) {
      lastRemote_ = false;
      return k;
    }
    k = remote_.ReadKey();
    if (k) lastRemote_ = true;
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
  std::optional<std::string> ReadKey() override;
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
