/*
 * Small helpers over raw descriptors that keep no state between calls: an identity test, a
 * complete write, and a termios edit that leaves applying the result to the caller.
 */
#include "platform/descriptors.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.hpp"

namespace hk {

bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  // A descriptor that cannot be examined, such as a closed one, matches nothing, not even itself.
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    // A write returning 0 sets no errno, so one is supplied for callers that report it.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p{fd, POLLOUT, 0};
    // The second bounds each wait, not the whole call: a slow reader that keeps taking bytes can
    // hold the caller much longer. An interrupted wait goes back to the write.
    const int r = WaitPoll(&p, 1, 1000);
    if (r == 0 || (r < 0 && errno != EINTR)) return false;
  }
  return true;
}

// Works on a copy, so the caller's saved settings remain available for restoring the terminal.
termios RawInput(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  return t;
}

}  // namespace hk
