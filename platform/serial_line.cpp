/*
 * Runs the caller's line over a serial device. ComOpen picks the path, opens it, saves the
 * terminal settings, applies its own and hands the descriptor to the DescriptorLine base; ComClose
 * writes out, marks the line closed and lets CloseDevice put the saved settings back. ttySaved_
 * and modemLines_ record what the opened device answered to, and later calls skip what it lacks.
 */
#include "platform/serial_line.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptors.hpp"
#include "platform/program_end.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

// The termios speed constant for a rate in bits per second; B0 when there is none.
speed_t SpeedConstant(int32_t bps) {
  switch (bps) {
    case 300:
      return B300;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return B0;
  }
}

tcflag_t SizeBits(int16_t dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

SerialLine::SerialLine(Clock& clock, HangupSignals& hangup, std::string devicePath)
    : DescriptorLine(clock, hangup), path_(std::move(devicePath)) {}

SerialLine::SerialLine(Clock& clock, HangupSignals& hangup, EnvLookup getEnv)
    : DescriptorLine(clock, hangup), getEnv_(std::move(getEnv)) {}

SerialLine::~SerialLine() {
  if (IsOpen()) SerialLine::ComClose();
  CloseDevice();
}

// A UART base address counts as its COM number: 0x2F8 becomes 2, which gives HATCHKIT_COM2 if set,
// else /dev/ttyS1. Ports below 1 have no default device, so they yield "" unless the environment
// names one.
std::string SerialLine::SerialDevicePath(int port, const EnvLookup& getEnv) {
  switch (port) {
    case 0x3F8:
      port = 1;
      break;
    case 0x2F8:
      port = 2;
      break;
    case 0x3E8:
      port = 3;
      break;
    case 0x2E8:
      port = 4;
      break;
    default:
      break;
  }
  if (getEnv) {
    std::string named = getEnv("HATCHKIT_COM" + std::to_string(port));
    if (!named.empty()) return named;
  }
  if (port < 1) return "";
  return "/dev/ttyS" + std::to_string(port - 1);
}

void SerialLine::ComOpen(int16_t port, int16_t, int16_t dataBits, int16_t parity, int32_t speed,
                         int16_t flowControl) {
  if (IsOpen()) SerialLine::ComClose();
  // With a lookup, each open derives the path from its port; with a fixed devicePath the port is
  // ignored.
  if (getEnv_) path_ = SerialDevicePath(port, getEnv_);
  if (path_.empty()) throw RuntimeError{.number = 64, .why = "no serial device for the port"};
  // O_NONBLOCK: the open must not wait for carrier, and reads never block.
  fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    // Copied at once, since later calls may overwrite errno.
    const int err = errno;
    throw RuntimeError{static_cast<int16_t>(err == ENOENT                   ? 53
                                            : err == EACCES || err == EPERM ? 70
                                                                            : 75),
                       0, WithoutControlBytes(path_), err};
  }
  ttySaved_ = ::tcgetattr(fd_, &saved_) == 0;
  if (ttySaved_) {
    termios t = RawInput(saved_);
    t.c_oflag &= ~OPOST;
    // The door watches DCD itself; the system must neither wait for it nor hang up.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~HUPCL;
    const speed_t rate = SpeedConstant(speed);
    // Speed 0 keeps the device's own rate, size and parity. A rate without a constant, such as
    // 14400, keeps only the old rate: B0 would mean hang up.
    if (speed != 0) {
      t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
      t.c_cflag |= SizeBits(dataBits);
      if (parity == 1) t.c_cflag |= PARENB | PARODD;
      if (parity == 2) t.c_cflag |= PARENB;
      if (rate != B0) {
        ::cfsetispeed(&t, rate);
        ::cfsetospeed(&t, rate);
      }
    }
    t.c_cflag &= ~CRTSCTS;
    // 1 is XON/XOFF, 2 is RTS/CTS and 3 is both.
    if (flowControl == 2 || flowControl == 3) t.c_cflag |= CRTSCTS;
    if (flowControl == 1 || flowControl == 3) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = 17;
    t.c_cc[VSTOP] = 19;
    ::tcsetattr(fd_, TCSANOW, &t);
  }
  int lines = 0;
  // Fails on devices without modem lines, such as a pseudo-terminal.
  modemLines_ = ::ioctl(fd_, TIOCMGET, &lines) == 0;
  if (modemLines_) {
    const int raise = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &raise);
  }
  UseDescriptor(fd_);
  ClearLost();
  // XON and XOFF are the system's business here (IXON), so the line does not filter them.
  MarkOpen(false);
}

void SerialLine::ComClose() {
  if (!IsOpen()) return;
  // Must come before CloseDevice, while the descriptor is still there to write to.
  WriteOut(true);
  MarkClosed();
  CloseDevice();
}

void SerialLine::CloseDevice() {
  if (fd_ < 0) return;
  if (ttySaved_) {
    termios restore = saved_;
    // Closing must not hang the caller up: the BBS gets the caller back.
    restore.c_cflag &= ~HUPCL;
    ::tcsetattr(fd_, TCSANOW, &restore);
    ttySaved_ = false;
  }
  ::close(fd_);
  // The number may be reused by a later open, so neither this class nor the base keeps it.
  fd_ = -1;
  UseDescriptor(-1);
}

void SerialLine::ComSetDtr(bool on) {
  if (!IsOpen() || !modemLines_) return;
  // Lowering DTR usually makes a modem hang up, so output goes first.
  if (!on) WriteOut(true);
  const int dtr = TIOCM_DTR;
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &dtr);
}

// Carrier counts as present whenever it cannot be read, so a line without modem signals does not
// look like a lost caller.
bool SerialLine::CarrierDetect() {
  if (!modemLines_ || fd_ < 0) return true;
  int lines = 0;
  if (::ioctl(fd_, TIOCMGET, &lines) != 0) return true;
  return (lines & TIOCM_CAR) != 0;
}

}  // namespace hk
