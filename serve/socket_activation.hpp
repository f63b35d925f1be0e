#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk::serve {

// Listening sockets handed over by a service manager (systemd's socket units): the
// manager opens them from descriptor 3 on, and says so in the environment:
//   LISTEN_PID      the process they are for (a child inherits the variables, not the
//                   sockets' meaning)
//   LISTEN_FDS      how many, at descriptors 3, 4, ...
//   LISTEN_FDNAMES  their names, colon-separated (a socket unit's FileDescriptorName=,
//                   by default the unit's name); optional
struct InheritedSocket {
  int fd = -1;
  std::string name;     // "unknown" when the manager gave no names
  std::string address;  // where it listens, as numbers ("127.0.0.1", "::")
  int port = 0;
};

constexpr int kFirstInheritedFd = 3;

// The descriptors and names the variables announce for process `self`. None when
// LISTEN_PID is unset or names another process; nullopt (and `error` says why) when the
// variables are malformed.
struct Announced {
  int fd;
  std::string name;
};
std::optional<std::vector<Announced>> ParseListenEnvironment(const char* listenPid,
                                                             const char* listenFds,
                                                             const char* listenFdNames, pid_t self,
                                                             std::string& error);

// The listening sockets this process inherited, from its environment: each made
// close-on-exec (the doors started later never hold them) and checked to be a listening
// stream socket. The three variables are removed from the environment in every case, so
// that no door run takes them for its own. Throws std::runtime_error when the variables
// are malformed or a descriptor is not a listening stream socket.
std::vector<InheritedSocket> TakeInheritedListeners();

}  // namespace hk::serve
