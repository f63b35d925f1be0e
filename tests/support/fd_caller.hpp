#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_process.hpp"

namespace hk::test {

// The caller's end of a line that is a descriptor of ours (a socket or a pty master),
// while the door's own terminal, the sysop's, is `sysop`: it is drained as we wait, so
// that the door never blocks on its local view. Cursor-position requests are answered
// as an ANSI terminal does.
class FdCaller {
 public:
  FdCaller(int fd, PtyProcess& sysop);
  ~FdCaller() { HangUp(); }
  FdCaller(const FdCaller&) = delete;
  FdCaller& operator=(const FdCaller&) = delete;
  void Send(std::string_view bytes);
  // Reads until the output holds `needle` after `from` (or the time runs out).
  bool WaitFor(const std::string& needle, int timeoutMs, size_t from);
  const std::string& Output() const { return out_; }
  void HangUp();

 private:
  int fd_;
  PtyProcess& sysop_;
  std::string out_;
  size_t scanned_ = 0;
};

// The door started with its caller on an inherited socket ("HANDLE=n" after `argv`) and
// its standard input and output, the sysop's terminal, on a pseudo-terminal.
struct HandleRun {
  HandleRun(std::vector<std::string> argv, const std::string& cwd);

 private:
  std::array<int, 2> fds_;  // the caller's end, the door's end (closed once inherited)

 public:
  PtyProcess sysop;
  FdCaller caller;
};

}  // namespace hk::test
