/*
 * Turns the service manager's announcement in the environment into a list of checked listening
 * sockets. TakeInheritedListeners copies the three variables, removes them, and hands the copies
 * with its own process number to ParseListenEnvironment, which works on text alone and touches no
 * descriptor. Each announced descriptor is then marked close-on-exec, checked and described by its
 * local address. An empty list is an ordinary result; malformed variables or an unfit descriptor
 * end in an exception.
 */
#include "serve/socket_activation.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace hk::serve {

namespace {

// A whole decimal number, no sign, no spaces; nullopt otherwise or past `max`.
std::optional<long> Decimal(std::string_view text, long max) {
  // Ten digits are enough for 0x7FFFFFFF (2147483647), and checking the length first keeps the sum
  // at 9999999999 or less, which a 64-bit long holds. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<Announced>> ParseListenEnvironment(const char* listenPid,
                                                             const char* listenFds,
                                                             const char* listenFdNames, pid_t self,
                                                             std::string& error) {
  std::vector<Announced> none;
  if (listenPid == nullptr) return none;
  const std::optional<long> pid = Decimal(listenPid, 0x7FFFFFFF);
  // Zero passes Decimal but is no process the sockets could be for, so it counts as malformed and
  // not as another process.
  if (!pid || *pid == 0) {
    error = "LISTEN_PID is not a process number: \"" + std::string(listenPid) + "\"";
    return std::nullopt;
  }
  // The sockets were meant for another process (the variables passed on to a child).
  if (*pid != self) return none;
  if (listenFds == nullptr) {
    error = "LISTEN_PID is set but LISTEN_FDS is not";
    return std::nullopt;
  }
  // A bound far below any descriptor limit: a service has a few sockets.
  const std::optional<long> count = Decimal(listenFds, 4096);
  if (!count) {
    error = "LISTEN_FDS is not a count of descriptors: \"" + std::string(listenFds) + "\"";
    return std::nullopt;
  }
  std::vector<std::string> names;
  if (listenFdNames != nullptr) {
    std::string_view rest(listenFdNames);
    for (;;) {
      const size_t colon = rest.find(':');
      // Without a further colon, substr takes all the rest, so the last name is added before the
      // loop ends. Empty parts keep their places: "web::ctl" gives "web", "" and "ctl".
      names.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // Names that do not match the count in number are no names at all.
  if (names.size() != static_cast<size_t>(*count))
    names.assign(static_cast<size_t>(*count), "unknown");
  std::vector<Announced> out;
  for (long i = 0; i < *count; ++i)
    out.push_back({kFirstInheritedFd + static_cast<int>(i), names[static_cast<size_t>(i)]});
  return out;
}

std::vector<InheritedSocket> TakeInheritedListeners() {
  // Copies, because unsetenv may invalidate the pointers that getenv returned.
  const auto copy = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  const std::optional<std::string> pid = copy("LISTEN_PID");
  const std::optional<std::string> fds = copy("LISTEN_FDS");
  const std::optional<std::string> names = copy("LISTEN_FDNAMES");
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");

  std::string error;
  const auto announced =
      ParseListenEnvironment(pid ? pid->c_str() : nullptr, fds ? fds->c_str() : nullptr,
                             names ? names->c_str() : nullptr, getpid(), error);
  if (!announced) throw std::runtime_error("the inherited sockets: " + error);

  std::vector<InheritedSocket> out;
  for (const Announced& a : *announced) {
    const std::string which =
        "inherited descriptor " + std::to_string(a.fd) + " (\"" + a.name + "\")";
    const int flags = fcntl(a.fd, F_GETFD);
    if (flags < 0) throw std::runtime_error(which + " is not open");
    if (fcntl(a.fd, F_SETFD, flags | FD_CLOEXEC) != 0)
      throw std::runtime_error(which + ": cannot make it close-on-exec: " + std::strerror(errno));
    struct stat st {};
    int type = 0, listening = 0;
    socklen_t length = sizeof type;
    if (fstat(a.fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        getsockopt(a.fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
      throw std::runtime_error(which + " is not a stream socket");
    // getsockopt writes the length back, so it is set afresh for the second call.
    length = sizeof listening;
    if (getsockopt(a.fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening == 0)
      throw std::runtime_error(which + " is not listening");
    InheritedSocket s;
    s.fd = a.fd;
    s.name = a.name;
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    // The address is only description: if it cannot be read, or the family is another one (a Unix
    // socket), the descriptor is still returned, with an empty address and port 0.
    if (getsockname(a.fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
      char text[INET6_ADDRSTRLEN] = "";
      if (local.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&local);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        s.port = ntohs(v4->sin_port);
      } else if (local.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&local);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        s.port = ntohs(v6->sin6_port);
      }
      s.address = text;
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace hk::serve
