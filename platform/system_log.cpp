/*
 * Builds the text of one system log message and sends such a text as a single datagram over a Unix
 * socket that is opened and closed within the call. The two functions share no state.
 */
#include "platform/system_log.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hk {

std::string SystemLogMessage(int priority, const LocalTime& t, std::string_view tag, pid_t pid,
                             std::string_view message) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A month outside 1-12 is shown as Jan, which keeps the index inside the table.
  const int month = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
  char head[64];
  std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d ", priority, kMonths[month], t.day,
                t.hour, t.minute, t.second);
  std::string out = head;
  out += tag;
  out += "[" + std::to_string(pid) + "]: ";
  // The cast keeps bytes from 80h up, negative in a signed char, from counting as control bytes.
  for (const char c : message) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  return out;
}

bool SendToSystemLog(const std::string& socketPath, std::string_view message) {
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  // The path must be shorter than sun_path, so the zeroed address keeps a closing NUL.
  if (socketPath.empty() || socketPath.size() >= sizeof to.sun_path) return false;
  std::memcpy(to.sun_path, socketPath.data(), socketPath.size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ssize_t sent = -1;
  do {
    sent = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  ::close(fd);
  return sent == static_cast<ssize_t>(message.size());
}

}  // namespace hk
