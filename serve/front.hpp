#pragma once

#include <string>
#include <string_view>

namespace hk::serve {

// Who the door will run for, once a front has admitted a connection.
struct Admitted {
  std::string player;  // the name as recorded in the player file: "Name@TAG" or "[TAG]Name" for a
                       // board's caller, the telnet players' tag likewise for an account
  std::string board;   // the board's tag, or the telnet players' tag
  bool telnet =
      false;  // the door runs with TELNET on the socket (telnet players), else plain bytes
  int columns = 80, rows = 25;  // from a window-size message or NAWS, where one came
};

enum class FrontStep {
  more,      // send `out`, wait for more bytes
  check,     // send `out`, then call Check() away from the event loop (a memory-hard hash)
  admitted,  // send `out`; admitted() holds the caller; the door starts on this socket
  refused,   // send `out` (a line saying why, for the caller), then close; logLine() says why
};

class Front {
 public:
  virtual ~Front() = default;
  virtual std::string Start() = 0;                                    // bytes to send on accept
  virtual FrontStep Feed(std::string_view in, std::string& out) = 0;  // the client's bytes
  virtual FrontStep Check(std::string& out) = 0;  // the slow step; may run on a worker thread
  virtual const Admitted& admitted() const = 0;
  virtual std::string logLine() const = 0;  // for the server's log; never holds a secret
};

}  // namespace hk::serve
