#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>

namespace hk {

// The value of an environment variable; "" when it is unset.
std::string EnvOrEmpty(const std::string& name);

// Gives the memory that the program has freed back to the system (the pages of the
// start-up's reading and parsing, which a long idle run would otherwise keep).
void ReleaseFreedMemory();

// Starts the sysop's interactive shell (the SHELL setting, else /bin/sh, run with -i) as a
// child process, with the signals `defaultSignals` set back to their default action in
// it. The child's pid; -1 when it could not be started.
pid_t StartShell(std::initializer_list<int> defaultSignals);

}  // namespace hk
