#pragma once

#include <string>
#include <vector>

namespace hk::serve {

// `splitjack serve CONFIG`: the door game server. Listens where the configuration says
// (or on the sockets a service manager passes), admits each connection through its
// front (RLogin from the listed boards, or the telnet players' login with the server's
// own accounts), gives it a free node and its own node directory, and runs the door on
// the connection's socket until the door ends. `splitjack serve --hash-secret` reads a secret from
// standard input and prints its hash for the configuration. Returns the program's exit status.
int RunServe(const std::vector<std::string>& args);

}  // namespace hk::serve
