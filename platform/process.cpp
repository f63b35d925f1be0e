/*
 * Wraps three process services: an environment lookup that turns unset into an empty string, a
 * heap trim, and a fork and exec of the sysop's shell.
 */
#include "platform/process.hpp"

#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/signals.hpp"

namespace hk {

std::string EnvOrEmpty(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return std::string(v ? v : "");
}

void ReleaseFreedMemory() {
  ::malloc_trim(0);
}

pid_t StartShell(std::initializer_list<int> defaultSignals) {
  std::string shell = EnvOrEmpty("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  const pid_t pid = ::fork();
  if (pid == 0) {
    UnblockSignalsForChild();
    // Ignored signals stay ignored across exec, so they are reset here first.
    for (int sig : defaultSignals) std::signal(sig, SIG_DFL);
    ::execl(shell.c_str(), shell.c_str(), "-i", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

}  // namespace hk
