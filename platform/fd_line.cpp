#include "platform/fd_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptors.hpp"

namespace hk {

namespace {

constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;
// One poll slice: hang-up signals are looked at at least this often.
constexpr int kSliceMs = 1000;

bool IsSocket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

}  // namespace

DescriptorLine::DescriptorLine(Clock& clock, HangupSignals& hangup, int readFd, int writeFd,
                               bool ownsFds)
    : clock_(clock), hangup_(hangup), readFd_(readFd), writeFd_(writeFd), owns_(ownsFds) {}

int64_t DescriptorLine::NowMs() {
  return clock_.MonotonicMicros() / 1000;
}

DescriptorLine::~DescriptorLine() {
  if (open_) DescriptorLine::ComClose();
  RestoreModes();
  if (owns_) {
    if (readFd_ >= 0) ::close(readFd_);
    if (writeFd_ >= 0 && writeFd_ != readFd_) ::close(writeFd_);
  }
}

void DescriptorLine::UseDescriptor(int fd) {
  readFd_ = fd;
  writeFd_ = fd;
}

void DescriptorLine::MarkDrained() {
  drained_ = true;
  drainedAtMs_ = NowMs();
}

void DescriptorLine::NoInputArrived() {
  MarkDrained();
  carrierSeenAtMs_ = drainedAtMs_;
}

void DescriptorLine::InputArrivedWithCarrier() {
  drained_ = false;
  carrierSeenAtMs_ = NowMs();
}

bool DescriptorLine::CarrierRecentlySeen() {
  return carrierSeenAtMs_ >= 0 && NowMs() - carrierSeenAtMs_ < kDrainedHoldMs;
}

void DescriptorLine::MarkOpen(bool softwareFlow) {
  drained_ = false;
  open_ = true;
  softwareFlow_ = softwareFlow;
  paused_ = false;
}

void DescriptorLine::ComOpen(int16_t, int16_t, int16_t, int16_t, int32_t, int16_t flowControl) {
  if (!open_ && !modesSaved_) {
    savedReadFlags_ = ::fcntl(readFd_, F_GETFL);
    savedWriteFlags_ = ::fcntl(writeFd_, F_GETFL);
    if (savedReadFlags_ >= 0) ::fcntl(readFd_, F_SETFL, savedReadFlags_ | O_NONBLOCK);
    if (savedWriteFlags_ >= 0) ::fcntl(writeFd_, F_SETFL, savedWriteFlags_ | O_NONBLOCK);
    ttySaved_ = ::isatty(readFd_) && ::tcgetattr(readFd_, &savedTty_) == 0;
    if (ttySaved_) {
      // Raw bytes both ways; the line format (speed, size, parity) stays as it was.
      termios raw = RawInput(savedTty_);
      raw.c_oflag &= ~OPOST;
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(readFd_, TCSANOW, &raw);
    }
    modesSaved_ = true;
  }
  MarkOpen(flowControl == 1 || flowControl == 3);
}

void DescriptorLine::RestoreModes() {
  if (!modesSaved_) return;
  if (ttySaved_) ::tcsetattr(readFd_, TCSANOW, &savedTty_);
  if (savedReadFlags_ >= 0) ::fcntl(readFd_, F_SETFL, savedReadFlags_);
  if (savedWriteFlags_ >= 0) ::fcntl(writeFd_, F_SETFL, savedWriteFlags_);
  modesSaved_ = false;
  ttySaved_ = false;
}

// The terminal stays raw until the line is destroyed: between the idle re-open's close
// and open a cooked terminal would echo the caller's keys and turn Ctrl-C into SIGINT.
void DescriptorLine::ComClose() {
  if (!open_) return;
  WriteOut(true);
  open_ = false;
  paused_ = false;
}

void DescriptorLine::Accept(uint8_t byte) {
  if (softwareFlow_ && (byte == kXon || byte == kXoff)) {
    paused_ = byte == kXoff;
    return;
  }
  received_[(head_ + count_) % received_.size()] = byte;
  ++count_;
}

void DescriptorLine::Receive() {
  if (readFd_ < 0 || lost_) return;
  // After a read that found nothing more, the next ones wait for a poll to report input
  // (InputMayHaveArrived) or for a short while to pass: the input loop's passes between
  // two waits then cost no system calls, and a hang-up is still seen within the while.
  if (drained_ && NowMs() - drainedAtMs_ < kDrainedHoldMs) return;
  // While more than half a buffer is still waiting it is served first: a byte-by-byte
  // reader (the telnet decoder) then costs one read per half buffer, not one per byte.
  if (count_ > received_.size() / 2 && count_ < received_.size()) return;
  drained_ = false;
  uint8_t chunk[1024];
  while (count_ < received_.size()) {
    const size_t room = received_.size() - count_;
    const size_t want = room < sizeof chunk ? room : sizeof chunk;
    const ssize_t n = ::read(readFd_, chunk, want);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) Accept(chunk[i]);
      // A short read took all there was; with no end of input reported by the last wait,
      // another would only find nothing.
      if (static_cast<size_t>(n) < want && CarrierRecentlySeen()) return MarkDrained();
      continue;
    }
    if (n == 0) {
      lost_ = true;
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) lost_ = true;
    return MarkDrained();
  }
  // A full buffer reads nothing more; a hang-up still shows in poll.
  pollfd p{readFd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
    lost_ = true;
  }
}

bool DescriptorLine::Gone() {
  if (hangup_.Arrived()) return true;
  return lost_ || !CarrierDetect();
}

void DescriptorLine::ComFlushInput() {
  if (!open_) return;
  // What the system holds for us has been received too: take it in and drop it, but
  // only a bounded amount, so that a caller sending without pause cannot hold us here.
  for (int i = 0; i < 16; ++i) {
    count_ = 0;
    head_ = 0;
    drained_ = false;
    Receive();
    if (count_ == 0) break;
  }
  count_ = 0;
  head_ = 0;
}

bool DescriptorLine::ComCharWaiting() {
  if (!open_) return false;
  Receive();
  if (Gone()) throw CarrierLoss{};
  return count_ > 0;
}

std::optional<uint8_t> DescriptorLine::ComReadChar() {
  if (!open_) return std::nullopt;
  if (count_ == 0) Receive();
  if (count_ == 0) return std::nullopt;
  const uint8_t byte = received_[head_];
  head_ = (head_ + 1) % received_.size();
  --count_;
  return byte;
}

void DescriptorLine::ComSend(std::string_view text) {
  if (!open_) return;
  if (Gone()) {
    out_.clear();
    outPos_ = 0;
    throw CarrierLoss{};
  }
  out_.append(text);
  if (out_.size() - outPos_ >= kSendFlushBytes) {
    WriteOut(true);
    if (Gone()) throw CarrierLoss{};
  }
}

bool DescriptorLine::ComCarrierLost() {
  if (!open_) return false;
  // The carrier check looks at the descriptor itself (an end of file is the carrier gone),
  // unless a wait has just found no hang-up on it: an end of file since shows at the next.
  if (!CarrierRecentlySeen()) drained_ = false;
  Receive();
  return Gone();
}

void DescriptorLine::ComSetDtr(bool on) {
  if (!open_ || on) return;
  WriteOut(true);
  // Our side of a connection goes down; a pipe or terminal just stops counting as a line.
  if (IsSocket(writeFd_)) ::shutdown(writeFd_, SHUT_RDWR);
  lost_ = true;
}

void DescriptorLine::Flush() {
  if (!open_) return;
  Receive();
  WriteOut(false);
}

bool DescriptorLine::WaitWritable(int ms) {
  const short events = clock_.WaitWritable(writeFd_, {}, ms);
  drained_ = false;
  return !((events & (POLLERR | POLLHUP | POLLNVAL)) && !(events & POLLOUT));
}

void DescriptorLine::WaitReadable(int ms) {
  clock_.WaitReadable({readFd_}, ms);
  drained_ = false;
}

void DescriptorLine::WriteOut(bool waitOutXoff) {
  const auto drop = [this] {
    out_.clear();
    outPos_ = 0;
  };
  if (writeFd_ < 0) return drop();
  int64_t lastProgress = NowMs();
  const int64_t xoffSince = lastProgress;
  while (outPos_ < out_.size()) {
    if (Gone()) return drop();
    if (paused_) {
      if (!waitOutXoff) return;
      if (NowMs() - xoffSince >= kXoffLimitMs) {
        // An XOFF that nobody lifts must not hold the door for ever.
        paused_ = false;
        continue;
      }
      WaitReadable(kSliceMs);
      Receive();
      lastProgress = NowMs();
      continue;
    }
    const ssize_t n = ::write(writeFd_, out_.data() + outPos_, out_.size() - outPos_);
    if (n > 0) {
      outPos_ += static_cast<size_t>(n);
      lastProgress = NowMs();
      if (softwareFlow_) Receive();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (NowMs() - lastProgress >= kStallLimitMs || !WaitWritable(kSliceMs)) {
        lost_ = true;
        return drop();
      }
      if (softwareFlow_) Receive();
      continue;
    }
    // Zero bytes written, or an error (EPIPE, EIO, ECONNRESET...): the far end cannot
    // take output any more.
    lost_ = true;
    return drop();
  }
  drop();
}

// True for a descriptor that is an open socket.
bool IsOpenSocket(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace hk
