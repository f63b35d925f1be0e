/*
 * Runs a program on a pseudo-terminal and acts as the terminal at its other end. Output is
 * gathered only inside ReadSome, which WaitFor, Drain and Wait call, so the program's output
 * stands still between those calls. ReadSome also answers cursor-position requests, and Running
 * collects the exit status once and keeps it.
 */
#include "support/pty_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace hk::test {

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

PtyProcess::PtyProcess(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& extraEnv) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // From here to execv this is the child. It leaves through _exit so that the test program's
    // exit handlers do not run a second time; 126 means the directory failed, 127 the program.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const std::string& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
    setenv("TERM", "xterm", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search the PATH, so argv[0] must be a path, and relative ones start from
    // `cwd`.
    execv(args[0], args.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  if (Running()) {
    // Kill first, then Wait, which reaps the child so that no zombie stays behind.
    kill(pid_, SIGKILL);
    Wait(2000);
  }
  if (master_ >= 0) close(master_);
}

void PtyProcess::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else {
      pollfd p{master_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    }
  }
}

void PtyProcess::ReadSome(int timeoutMs) {
  if (master_ < 0) return;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out_.append(buf, static_cast<size_t>(n));
  }
  if (answer_) {
    for (size_t at; (at = out_.find("\x1B[6n", scanned_)) != std::string::npos;) {
      scanned_ = at + 4;
      Send("\x1B[1;1R");
    }
    // Steps back three bytes in case a request is cut between reads: with 100 bytes held, the
    // search resumes at 97 and finds ESC[6 once its n arrives.
    if (out_.size() > 3) scanned_ = std::max(scanned_, out_.size() - 3);
  }
}

bool PtyProcess::WaitFor(std::string_view needle, int timeoutMs, size_t from) {
  int64_t end = MonotonicMs() + timeoutMs;
  for (;;) {
    // Looks before checking the time, so text already gathered is found even with a timeout of 0.
    if (out_.find(needle, from) != std::string::npos) return true;
    int64_t left = end - MonotonicMs();
    if (left <= 0) return false;
    ReadSome(static_cast<int>(std::min<int64_t>(left, 50)));
  }
}

void PtyProcess::Drain(int ms) {
  int64_t end = MonotonicMs() + ms;
  while (MonotonicMs() < end) ReadSome(static_cast<int>(end - MonotonicMs()));
}

bool PtyProcess::Running() {
  if (pid_ <= 0 || status_ >= 0) return false;
  int st = 0;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    // Kept because a child can be waited for only once. Death by signal 9 gives 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

int PtyProcess::Wait(int timeoutMs) {
  int64_t end = MonotonicMs() + timeoutMs;
  while (Running()) {
    if (MonotonicMs() >= end) return -1;
    // Keeps reading, since a program blocked on a full terminal buffer would never end.
    ReadSome(20);
  }
  ReadSome(0);
  return status_;
}

void PtyProcess::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtyProcess::Signal(int sig) {
  // The check matters: kill with -1 would signal every process we may signal.
  if (pid_ > 0) kill(pid_, sig);
}

}  // namespace hk::test
