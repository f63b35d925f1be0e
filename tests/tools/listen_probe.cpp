// Takes the listening sockets a service manager passed (serve/socket_activation), takes
// one connection on the first, and writes to it what it took: "FD NAME ADDRESS PORT" per
// socket, a line each. Exits 1 when there were none or they were refused.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "serve/socket_activation.hpp"

int main() {
  try {
    const auto sockets = hk::serve::TakeInheritedListeners();
    if (sockets.empty()) {
      std::fprintf(stderr, "listen_probe: no inherited sockets\n");
      return 1;
    }
    std::string text;
    for (const auto& s : sockets)
      text += std::to_string(s.fd) + " " + s.name + " " + s.address + " " + std::to_string(s.port) +
              "\r\n";
    const int c = accept(sockets.front().fd, nullptr, nullptr);
    if (c < 0) return 1;
    if (write(c, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 1;
    close(c);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "listen_probe: %s\n", e.what());
    return 1;
  }
}
