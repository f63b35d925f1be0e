// One table of what the door relies on from its caller's line, run over every line the
// program can use and the test fake:
//
// | line                                   | far end of the test              |
// |----------------------------------------|----------------------------------|
// | DescriptorLine on a socket             | the other end of a socket pair   |
// | DescriptorLine on a terminal (STDIO)   | a pseudo-terminal's master       |
// | TcpLine                                | a loopback listener's connection |
// | TelnetLine over a DescriptorLine       | a socket pair, telnet both ways  |
// | SerialLine                             | a pseudo-terminal's master       |
// | SelectedLine: HANDLE=n                 | a socket pair                    |
// | SelectedLine: HANDLE=n TELNET          | a socket pair, telnet both ways  |
// | SelectedLine: TCP=port TELNET          | a loopback listener, telnet      |
// | SelectedLine: serial (HATCHKIT_COM1)   | a pseudo-terminal's master       |
// | FakeCallerLine                         | its script and its record        |
//
// Every line keeps every contract below, with two exceptions by design:
// - the fake has no descriptor (PollFd is -1): its input arrives with the clock, and its
//   InputPending tells every byte that has arrived instead;
// - on a pseudo-terminal ComSetDtr(false) cannot reach the far end (a terminal has no DTR
//   line); on a socket it ends the connection, and the fake records it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "door/door.hpp"
#include "door/selected_line.hpp"
#include "fakes/fake_caller_line.hpp"
#include "platform/fd_line.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"
#include "platform/line_test_util.hpp"
#include "platform/serial_line.hpp"
#include "platform/signals.hpp"
#include "platform/tcp_line.hpp"
#include "terminal/console.hpp"
#include "terminal/telnet_line.hpp"

namespace hk {
namespace {

using test::Pty;
using test::ReadFor;
using test::ReportsLoss;
using test::SocketPair;
using test::WriteAll;

using Millis = std::chrono::milliseconds;

int64_t MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start).count();
}

// Every byte, NUL first, in order.
std::string AllBytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

// The far end's telnet: data bytes with 255 doubled going out; coming in, the door's
// option commands taken off and 255 255 read as 255.
std::string TelnetEncode(std::string_view data) {
  std::string out;
  for (const char c : data) {
    out += c;
    if (static_cast<uint8_t>(c) == 255) out += c;
  }
  return out;
}

// Decodes the complete part of `raw`, leaving an unfinished command in it.
std::string TelnetDecode(std::string& raw) {
  std::string data;
  size_t i = 0;
  while (i < raw.size()) {
    const auto b = static_cast<uint8_t>(raw[i]);
    if (b != 255) {
      data += raw[i++];
      continue;
    }
    if (i + 1 >= raw.size()) break;
    const auto verb = static_cast<uint8_t>(raw[i + 1]);
    if (verb == 255) {
      data += raw[i];
      i += 2;
    } else if (verb >= 251 && verb <= 254) {
      if (i + 2 >= raw.size()) break;
      i += 3;
    } else {
      i += 2;
    }
  }
  raw.erase(0, i);
  return data;
}

// A line under test and the far end that the test plays.
class LineRig {
 public:
  virtual ~LineRig() = default;
  virtual CallerLine& Line() = 0;
  // Opens the line as the door does, with the flow control asked.
  virtual void Open(int16_t flowControl = 0) { Line().ComOpen(1, 0, 8, 0, 0, flowControl); }
  // The far end sends data bytes (in its own encoding), in one write.
  virtual void PeerSends(std::string_view data) = 0;
  // The data the far end has received, once `want` bytes have come or `ms` pass.
  virtual std::string PeerReceives(size_t want, int ms = 1000) = 0;
  // The far end goes away.
  virtual void HangUp() = 0;
  // True when the far end sees the line go down within `ms`; nothing when it cannot.
  virtual std::optional<bool> PeerSeesLineDown(int ms) = 0;
  // The far end sends a flood and then `key`, in one write: on a telnet line 8 KiB of
  // IAC NOP (two of the decoder's buffers and more), else data bytes (8 KiB on a socket;
  // on a terminal less than its input queue takes unread).
  virtual void PeerSendsFlood(std::string_view key) = 0;
};

// A far end on a descriptor: a socket or a pseudo-terminal's master.
class DescriptorPeer : public LineRig {
 public:
  void PeerSends(std::string_view data) override {
    WriteAll(PeerFd(), telnet_ ? TelnetEncode(data) : std::string(data));
  }
  std::string PeerReceives(size_t want, int ms) override {
    Line().Flush();
    if (!telnet_) return ReadFor(PeerFd(), want, ms);
    std::string data;
    const auto start = std::chrono::steady_clock::now();
    while (data.size() < want && MillisSince(start) < ms) {
      raw_ += ReadFor(PeerFd(), 1, 20);
      data += TelnetDecode(raw_);
    }
    return data;
  }
  std::optional<bool> PeerSeesLineDown(int ms) override {
    if (!socket_) return std::nullopt;
    const int fd = PeerFd();
    const auto start = std::chrono::steady_clock::now();
    char buffer[4096];
    while (MillisSince(start) < ms) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
  }
  void PeerSendsFlood(std::string_view key) override {
    std::string bytes;
    if (telnet_) {
      for (int i = 0; i < 4096; ++i) bytes += "\xff\xf1";
      bytes += TelnetEncode(key);
    } else {
      bytes = std::string(socket_ ? 8192 : 3000, 'a') + std::string(key);
    }
    WriteAll(PeerFd(), bytes);
  }

 protected:
  virtual int PeerFd() = 0;
  bool telnet_ = false;
  bool socket_ = true;
  std::string raw_;
  RealClock clock_;
};

class SocketDescriptorRig : public DescriptorPeer {
 public:
  CallerLine& Line() override { return line_; }
  void HangUp() override { sockets_.ClosePeer(); }

 protected:
  int PeerFd() override { return sockets_.peer; }
  SocketPair sockets_;
  DescriptorLine line_{clock_, NoHangupSignals(), sockets_.ours, sockets_.ours};
};

class TerminalDescriptorRig : public DescriptorPeer {
 public:
  TerminalDescriptorRig() { socket_ = false; }
  CallerLine& Line() override { return line_; }
  void HangUp() override { pty_.CloseMaster(); }

 protected:
  int PeerFd() override { return pty_.master; }
  Pty pty_;
  DescriptorLine line_{clock_, NoHangupSignals(), pty_.slave, pty_.slave};
};

class SerialRig : public DescriptorPeer {
 public:
  SerialRig() { socket_ = false; }
  CallerLine& Line() override { return line_; }
  void HangUp() override { pty_.CloseMaster(); }

 protected:
  int PeerFd() override { return pty_.master; }
  Pty pty_;
  SerialLine line_{clock_, NoHangupSignals(), pty_.path};
};

class TelnetRig : public DescriptorPeer {
 public:
  TelnetRig() { telnet_ = true; }
  CallerLine& Line() override { return line_; }
  void HangUp() override { sockets_.ClosePeer(); }

 protected:
  int PeerFd() override { return sockets_.peer; }
  SocketPair sockets_;
  TelnetLine line_{
      std::make_unique<DescriptorLine>(clock_, NoHangupSignals(), sockets_.ours, sockets_.ours)};
};

// A loopback listener: the BBS's side of a TCP=port line.
struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 1) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("no loopback listener");
    port = ntohs(addr.sin_port);
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
    if (accepted >= 0) ::close(accepted);
  }
  // The connection the line made (accepted at the first look).
  int Connection() {
    if (accepted == -1 && fd >= 0) accepted = ::accept(fd, nullptr, nullptr);
    return accepted;
  }
  void CloseConnection() {
    Connection();
    if (accepted >= 0) ::close(accepted);
    accepted = -2;
  }
  int fd = -1;
  int accepted = -1;
  int port = 0;
};

class TcpRig : public DescriptorPeer {
 public:
  CallerLine& Line() override { return line_; }
  void HangUp() override { listener_.CloseConnection(); }

 protected:
  int PeerFd() override { return listener_.Connection(); }
  Listener listener_;
  TcpLine line_{clock_, NoHangupSignals(), listener_.port};
};

// The program's own line, chosen by a door's start-up settings.
class SelectedRig : public DescriptorPeer {
 public:
  CallerLine& Line() override { return line_; }

 protected:
  SelectedRig() { line_.Attach(door_); }
  SelectedLine line_;
  Console console_;
  NoKeyboard keys_;
  FileSystem fs_{"."};
  Door door_{line_, console_, keys_, clock_, fs_};
};

template <bool kTelnet>
class SelectedHandleRig : public SelectedRig {
 public:
  SelectedHandleRig() {
    telnet_ = kTelnet;
    door_.lineKind = LineKind::Handle;
    door_.lineHandle = sockets_.ours;
    door_.telnet = kTelnet;
  }
  void HangUp() override { sockets_.ClosePeer(); }

 protected:
  int PeerFd() override { return sockets_.peer; }
  SocketPair sockets_;
};

class SelectedTcpTelnetRig : public SelectedRig {
 public:
  SelectedTcpTelnetRig() {
    telnet_ = true;
    door_.lineKind = LineKind::Tcp;
    door_.tcpPort = listener_.port;
    door_.telnet = true;
  }
  void HangUp() override { listener_.CloseConnection(); }

 protected:
  int PeerFd() override { return listener_.Connection(); }
  Listener listener_;
};

class SelectedSerialRig : public SelectedRig {
 public:
  SelectedSerialRig() {
    socket_ = false;
    door_.lineKind = LineKind::Serial;
    door_.getEnv = [this](const std::string& name) {
      return name == "HATCHKIT_COM1" ? pty_.path : std::string();
    };
  }
  void HangUp() override { pty_.CloseMaster(); }

 protected:
  int PeerFd() override { return pty_.master; }
  Pty pty_;
};

class FakeRig : public LineRig {
 public:
  CallerLine& Line() override { return line_; }
  void PeerSends(std::string_view data) override { line_.Deliver(data); }
  std::string PeerReceives(size_t, int) override { return line_.TakeSent(); }
  void HangUp() override { line_.DropCarrier(); }
  std::optional<bool> PeerSeesLineDown(int) override {
    for (const std::string& op : line_.Ops())
      if (op == "dtr 0") return true;
    return false;
  }
  void PeerSendsFlood(std::string_view key) override {
    line_.Deliver(std::string(8192, 'a') + std::string(key));
  }

 private:
  RealClock clock_;
  FakeCallerLine line_{clock_};
};

template <typename Rig>
class LineContract : public ::testing::Test {
 protected:
  void SetUp() override { rig_ = std::make_unique<Rig>(); }
  CallerLine& line() { return rig_->Line(); }
  LineRig& far() { return *rig_; }
  // Opens the line and takes off what it says at its first opening (telnet's offers).
  void Open(int16_t flowControl = 0) {
    far().Open(flowControl);
    far().PeerReceives(0, 50);
  }
  // What the line has received, read as the door's input loop reads it (waiting on PollFd
  // between passes), until `want` bytes have come or `ms` pass.
  std::string Read(size_t want, int ms = 2000) {
    std::string got;
    const auto start = std::chrono::steady_clock::now();
    while (got.size() < want && MillisSince(start) < ms) {
      if (line().ComCharWaiting()) {
        got += static_cast<char>(line().ComReadChar().value());
        continue;
      }
      test::AwaitInput(line(), 10);
    }
    return got;
  }
  std::unique_ptr<Rig> rig_;
};

using Lines = ::testing::Types<SocketDescriptorRig, TerminalDescriptorRig, TcpRig, TelnetRig,
                               SerialRig, SelectedHandleRig<false>, SelectedHandleRig<true>,
                               SelectedTcpTelnetRig, SelectedSerialRig, FakeRig>;

class LineNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    if (std::is_same_v<T, SocketDescriptorRig>) return "DescriptorOnSocket";
    if (std::is_same_v<T, TerminalDescriptorRig>) return "DescriptorOnTerminal";
    if (std::is_same_v<T, TcpRig>) return "Tcp";
    if (std::is_same_v<T, TelnetRig>) return "Telnet";
    if (std::is_same_v<T, SerialRig>) return "SerialOnPty";
    if (std::is_same_v<T, SelectedHandleRig<false>>) return "SelectedHandle";
    if (std::is_same_v<T, SelectedHandleRig<true>>) return "SelectedHandleTelnet";
    if (std::is_same_v<T, SelectedTcpTelnetRig>) return "SelectedTcpTelnet";
    if (std::is_same_v<T, SelectedSerialRig>) return "SelectedSerialOnPty";
    return "Fake";
  }
};

TYPED_TEST_SUITE(LineContract, Lines, LineNames);

// A line not open reports nothing and throws nothing, also once its far end is gone.
TYPED_TEST(LineContract, ALineNotOpenReportsNothing) {
  CallerLine& line = this->line();
  const auto quiet = [&](const char* when) {
    EXPECT_FALSE(line.IsOpen()) << when;
    EXPECT_FALSE(ReportsLoss([&] { EXPECT_FALSE(line.ComCharWaiting()) << when; })) << when;
    EXPECT_EQ(line.ComReadChar(), std::nullopt) << when;
    EXPECT_FALSE(line.ComCarrierLost()) << when;
    EXPECT_FALSE(line.InputPending()) << when;
    EXPECT_FALSE(ReportsLoss([&] { line.ComSend("x"); })) << when;
  };
  quiet("before the first opening");
  this->Open();
  line.ComClose();
  this->far().HangUp();
  std::this_thread::sleep_for(Millis(20));
  quiet("closed, far end gone");
}

// Every byte, NUL included, goes through unchanged and in order, both ways.
TYPED_TEST(LineContract, EveryByteBothWaysInOrder) {
  this->Open();
  const std::string all = AllBytes();
  this->line().ComSend(all);
  this->line().ComSend(all);
  EXPECT_EQ(this->far().PeerReceives(2 * all.size()), all + all);
  this->far().PeerSends(all);
  EXPECT_EQ(this->Read(all.size()), all);
}

// ComCharWaiting says true exactly while a byte is waiting; ComReadChar never blocks.
TYPED_TEST(LineContract, CharWaitingTellsTheTruthAndReadNeverBlocks) {
  this->Open();
  CallerLine& line = this->line();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(line.ComCharWaiting());
    EXPECT_EQ(line.ComReadChar(), std::nullopt);
  }
  EXPECT_LT(MillisSince(start), 50) << "a look at a quiet line waited";
  this->far().PeerSends("ab");
  const auto arrived = std::chrono::steady_clock::now();
  while (!line.ComCharWaiting() && MillisSince(arrived) < 2000) test::AwaitInput(line, 10);
  std::this_thread::sleep_for(Millis(30));
  for (const char want : std::string("ab")) {
    ASSERT_TRUE(line.ComCharWaiting()) << want;
    EXPECT_EQ(line.ComReadChar(), want);
  }
  test::AwaitInput(line, 10);
  EXPECT_FALSE(line.ComCharWaiting());
  EXPECT_EQ(line.ComReadChar(), std::nullopt);
}

// The door sleeps on PollFd whenever ComCharWaiting says false and InputPending says false:
// at each such moment, a byte received and not read must still wake it. A key behind a
// flood (telnet commands, or data) is read without one sleep that would strand it.
TYPED_TEST(LineContract, AWaitOnPollFdNeverStrandsAReceivedByte) {
  this->Open();
  CallerLine& line = this->line();
  this->far().PeerSendsFlood("K");
  // The whole write has reached the line's side before the reading starts.
  std::this_thread::sleep_for(Millis(100));
  bool gotKey = false;
  const auto start = std::chrono::steady_clock::now();
  while (!gotKey && MillisSince(start) < 3000) {
    if (line.ComCharWaiting()) {
      gotKey = line.ComReadChar() == 'K';
      continue;
    }
    if (line.InputPending()) continue;  // the door's wait then does not sleep
    const int fd = line.PollFd();
    ASSERT_GE(fd, 0) << "the key waits, and no descriptor would wake the door for it";
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 0), 1) << "the key waits inside the line, and the door would "
                                      "sleep on a descriptor with nothing to read";
    if (p.revents & (POLLHUP | POLLERR))
      line.InputMayHaveArrived();
    else
      line.InputArrivedWithCarrier();
  }
  EXPECT_TRUE(gotKey);
}

// A wait on PollFd wakes when input arrives; a line without one tells arrived input by
// InputPending.
TYPED_TEST(LineContract, InputWakesAWaitOnPollFd) {
  this->Open();
  CallerLine& line = this->line();
  const int fd = line.PollFd();
  if (fd < 0) {
    EXPECT_FALSE(line.InputPending());
    this->far().PeerSends("z");
    EXPECT_TRUE(line.InputPending());
    EXPECT_EQ(this->Read(1), "z");
    EXPECT_FALSE(line.InputPending());
    return;
  }
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "a quiet line's descriptor is readable";
  this->far().PeerSends("z");
  EXPECT_EQ(::poll(&p, 1, 1000), 1);
  EXPECT_TRUE(p.revents & POLLIN);
  line.InputArrivedWithCarrier();
  EXPECT_EQ(this->Read(1), "z");
}

// The far end going away wakes a wait, and the line reports a lost carrier: by
// ComCarrierLost and by CarrierLoss from ComCharWaiting and ComSend (ComReadChar never
// throws). Until then it reports none.
TYPED_TEST(LineContract, HangUpIsALostCarrier) {
  this->Open();
  CallerLine& line = this->line();
  EXPECT_FALSE(line.ComCarrierLost());
  EXPECT_FALSE(ReportsLoss([&] { line.ComCharWaiting(); }));
  EXPECT_FALSE(ReportsLoss([&] { line.ComSend("still here"); }));
  line.Flush();
  this->far().HangUp();
  if (const int fd = line.PollFd(); fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 1000), 1) << "a wait sleeps through the hang-up";
    line.InputMayHaveArrived();
  }
  const auto start = std::chrono::steady_clock::now();
  while (!line.ComCarrierLost() && MillisSince(start) < 2000) test::AwaitInput(line, 10);
  EXPECT_TRUE(line.ComCarrierLost());
  EXPECT_LT(MillisSince(start), 1000);
  EXPECT_TRUE(ReportsLoss([&] { line.ComCharWaiting(); }));
  EXPECT_TRUE(ReportsLoss([&] { line.ComSend("gone"); }));
  EXPECT_FALSE(ReportsLoss([&] { line.ComReadChar(); }));
  EXPECT_TRUE(line.IsOpen()) << "a lost carrier does not close the line";
}

// What is sent before ComClose reaches the far end; the line opens again on the same
// connection (the door's idle re-open), and bytes go both ways again.
TYPED_TEST(LineContract, CloseSendsWhatIsHeldAndTheLineOpensAgain) {
  this->Open();
  CallerLine& line = this->line();
  line.ComSend("held");
  line.ComClose();
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(this->far().PeerReceives(4), "held");
  line.ComOpen(1, 0, 8, 0, 0, 3);
  EXPECT_TRUE(line.IsOpen());
  EXPECT_FALSE(line.ComCarrierLost());
  line.ComSend("again");
  EXPECT_EQ(this->far().PeerReceives(5), "again");
  this->far().PeerSends("k");
  EXPECT_EQ(this->Read(1), "k");
}

// ComFlushInput drops what has been received, not what comes after.
TYPED_TEST(LineContract, FlushInputDropsWhatWasReceived) {
  this->Open();
  CallerLine& line = this->line();
  this->far().PeerSends("old");
  EXPECT_EQ(this->Read(1), "o");
  std::this_thread::sleep_for(Millis(30));
  line.ComFlushInput();
  test::AwaitInput(line, 20);
  EXPECT_FALSE(line.ComCharWaiting());
  EXPECT_FALSE(line.InputPending());
  this->far().PeerSends("new");
  EXPECT_EQ(this->Read(3), "new");
}

// ComSetDtr(false) hangs the far end up, after what was sent before it.
TYPED_TEST(LineContract, DtrDropHangsTheFarEndUp) {
  this->Open();
  CallerLine& line = this->line();
  line.ComSend("bye");
  line.ComSetDtr(false);
  EXPECT_EQ(this->far().PeerReceives(3), "bye");
  const std::optional<bool> down = this->far().PeerSeesLineDown(1000);
  if (!down) GTEST_SKIP() << "a pseudo-terminal has no DTR line to drop";
  EXPECT_TRUE(*down);
}

}  // namespace
}  // namespace hk
