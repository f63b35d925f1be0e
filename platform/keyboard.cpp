#include "platform/keyboard.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace hk {

namespace {

constexpr int64_t kEscTimeoutMicros = 50'000;
constexpr int kEscTimeoutMillis = 50;

// Feeds the decoder what the terminal has ready, without waiting (bounded per call).
// Feeds what the terminal has sent to the decoder. False once the terminal has gone (a
// hang-up, an end of file or a read error).
bool ReadAvailable(int fd, KeyDecoder& decoder, int64_t nowMicros) {
  unsigned char buf[256];
  for (int round = 0; round < 4; ++round) {
    struct pollfd pfd {
      fd, POLLIN, 0
    };
    if (poll(&pfd, 1, 0) <= 0) return true;
    if (!(pfd.revents & POLLIN)) return !(pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    for (ssize_t i = 0; i < n; ++i) decoder.Feed(buf[i], nowMicros);
    if (n < static_cast<ssize_t>(sizeof buf)) return true;
  }
  return true;
}

}  // namespace

std::optional<std::string> TerminalKeyboard::ReadKey() {
  if (gone_) return std::nullopt;
  int64_t now = clock_.MonotonicMicros();
  if (!ReadAvailable(fd_, decoder_, now)) gone_ = true;
  if (auto k = decoder_.Next(now, kEscTimeoutMicros)) return k;
  if (decoder_.Pending()) {
    // An Esc or a sequence has begun: give the rest of it the Esc time-out to arrive, so
    // a lone Esc is a key now rather than at the next pass.
    clock_.WaitReadable({fd_}, kEscTimeoutMillis);
    now = clock_.MonotonicMicros();
    if (!ReadAvailable(fd_, decoder_, now)) gone_ = true;
    if (auto k = decoder_.Next(now, kEscTimeoutMicros)) return k;
  }
  return std::nullopt;
}

}  // namespace hk
