#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hk::test {

// Milliseconds on the steady clock, for the deadlines of waits.
int64_t MonotonicMs();

// Runs a program with its standard input, output and error on a pseudo-terminal of
// 80 x 25, as a BBS (or a sysop's terminal) would, and plays the other side of it.
class PtyProcess {
 public:
  PtyProcess(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::string>& extraEnv = {});
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Answers the terminal's cursor-position request (ESC[6n) as an ANSI terminal does.
  void AnswerCursorQueries(bool on) { answer_ = on; }
  void Send(std::string_view bytes);
  // Reads until the output holds `needle` after `from` (or the time runs out).
  bool WaitFor(std::string_view needle, int timeoutMs, size_t from = 0);
  // Reads whatever arrives within `ms`.
  void Drain(int ms);
  const std::string& Output() const { return out_; }
  // Waits for the program to end: its exit status, 128 + signal, or -1 on time-out.
  int Wait(int timeoutMs);
  bool Running();
  // Hangs up: closes our side of the pseudo-terminal.
  void CloseMaster();
  void Signal(int sig);
  pid_t Pid() const { return pid_; }
  int MasterFd() const { return master_; }

 private:
  void ReadSome(int timeoutMs);
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  bool answer_ = true;
  size_t scanned_ = 0;
  std::string out_;
};

}  // namespace hk::test
