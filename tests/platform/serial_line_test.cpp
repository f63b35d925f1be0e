/*
 * Runs the serial line against a pseudo-terminal: the tests act as the caller by reading and
 * writing the master, while the line opens the other side by its path. The fixture builds the line
 * closed, so its tests call Open before they use it. What the line sends is pushed out by Flush or
 * ComClose before the master is read. The first two tests need no terminal, as they check the
 * choice of device path and a failed open.
 */
#include "platform/serial_line.hpp"

#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <map>
#include <thread>

#include "line_test_util.hpp"
#include "platform/program_end.hpp"
#include "platform/signals.hpp"

namespace hk {
namespace {

using test::Pty;
using test::ReadFor;
using test::ReadLine;
using test::WaitForChar;
using test::WriteAll;

TEST(SerialDevicePath, EnvironmentFirstThenTheStandardDevices) {
  const std::map<std::string, std::string> env = {{"HATCHKIT_COM2", "/dev/ttyUSB0"},
                                                  {"HATCHKIT_COM7", "/dev/ttyACM1"}};
  const SerialLine::EnvLookup getEnv = [&](const std::string& name) {
    const auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  // An address is matched to its port before the lookup: 0x2F8 gives the same override as port 2.
  // Port 3 has no entry and falls back to /dev/ttyS2, one below its number.
  struct Case {
    int port;
    const char* path;
  } cases[] = {
      {1, "/dev/ttyS0"},
      {2, "/dev/ttyUSB0"},
      {3, "/dev/ttyS2"},
      {4, "/dev/ttyS3"},
      {7, "/dev/ttyACM1"},
      {0x3F8, "/dev/ttyS0"},
      {0x2F8, "/dev/ttyUSB0"},
      {0x2E8, "/dev/ttyS3"},
      {0, ""},
      {-1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SerialLine::SerialDevicePath(c.port, getEnv), c.path) << c.port;
  EXPECT_EQ(SerialLine::SerialDevicePath(2, nullptr), "/dev/ttyS1");
}

TEST(SerialLine, MissingDeviceIsARuntimeError) {
  RealClock clock;
  // Built outside the try block: a missing device must show up in ComOpen, not in the constructor.
  SerialLine line(clock, NoHangupSignals(), "/dev/no-such-serial-device");
  try {
    line.ComOpen(1, 0, 8, 0, 0, 3);
    ADD_FAILURE() << "opened a device that does not exist";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number, 53);
  }
  EXPECT_FALSE(line.IsOpen());
}

class SerialLineTest : public ::testing::Test {
 protected:
  // A signal belongs to the whole process, so a hang-up raised in one test could otherwise count
  // as carrier loss in the next.
  void TearDown() override { hangup_.Forget(); }
  void Open(int16_t flowControl = 3, int32_t speed = 0) {
    line_.ComOpen(1, 0, 8, 0, speed, flowControl);
  }
  RealClock clock_;
  ProcessHangupSignals hangup_;
  Pty pty_;
  // Declared last because it is built from the three members above; it is also destroyed before
  // them.
  SerialLine line_{clock_, hangup_, pty_.path};
};

TEST_F(SerialLineTest, PseudoTerminalHasCarrierUntilTheOtherSideCloses) {
  Open();
  EXPECT_TRUE(line_.IsOpen());
  EXPECT_FALSE(line_.HasModemLines());
  WriteAll(pty_.master, "1\r");
  ASSERT_TRUE(WaitForChar(line_));
  EXPECT_EQ(ReadLine(line_), "1\r");
  line_.ComSend("\x1B[6n");
  line_.Flush();
  EXPECT_EQ(ReadFor(pty_.master, 4), "\x1B[6n");
  line_.ComSetDtr(false);  // no modem lines: nothing to drop
  EXPECT_FALSE(line_.ComCarrierLost());

  pty_.CloseMaster();
  EXPECT_TRUE(line_.ComCarrierLost());
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComCharWaiting(); }));
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComSend("x"); }));
}

TEST_F(SerialLineTest, RawModeWithoutHangupOnCloseAndSettingsRestored) {
  termios before = pty_.Settings();
  // HUPCL is switched on first, so that finding it off after the open proves the line cleared it.
  before.c_cflag |= HUPCL;
  ::cfsetispeed(&before, B2400);
  ::cfsetospeed(&before, B2400);
  ASSERT_EQ(::tcsetattr(pty_.slave, TCSANOW, &before), 0);

  Open(3, 0);
  const termios open = pty_.Settings();
  EXPECT_FALSE(open.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(open.c_oflag & OPOST);
  EXPECT_FALSE(open.c_cflag & HUPCL);
  EXPECT_TRUE(open.c_cflag & CLOCAL);
  EXPECT_TRUE(open.c_iflag & IXON);
  EXPECT_EQ(::cfgetospeed(&open), B2400) << "speed 0 keeps the speed found";

  line_.ComClose();
  EXPECT_FALSE(line_.IsOpen());
  const termios after = pty_.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag & ~HUPCL) << "all but hang-up on close";
  EXPECT_EQ(::cfgetospeed(&after), B2400);
}

TEST_F(SerialLineTest, SpeedAndFlowControlAsAsked) {
  Open(0, 9600);
  const termios t = pty_.Settings();
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  // CSIZE is a multi-bit field, so the whole field is compared; testing for CS8 bits alone would
  // also accept CS7.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
}

TEST_F(SerialLineTest, XoffFromTheCallerHoldsOutputUntilXon) {
  Open(1);
  // The "a" gives the wait something to return for, since the XOFF behind it yields no character.
  WriteAll(pty_.master, "a\x13");
  ASSERT_TRUE(WaitForChar(line_));
  EXPECT_EQ(ReadLine(line_), "a") << "XOFF is not delivered";
  line_.ComSend("held");
  // Flush may block while output is held, so the XON has to come from another thread.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WriteAll(pty_.master, "\x11");
  });
  line_.Flush();
  releaser.join();
  EXPECT_EQ(ReadFor(pty_.master, 4), "held");
  EXPECT_FALSE(line_.ComCharWaiting()) << "XON is not delivered";
}

TEST_F(SerialLineTest, IdleReopenKeepsTheLineWorking) {
  Open();
  line_.ComSend("before");
  // Closed without a Flush: bytes sent just before must still reach the other side.
  line_.ComClose();
  EXPECT_EQ(ReadFor(pty_.master, 6), "before");
  EXPECT_EQ(line_.PollFd(), -1);
  Open();
  EXPECT_FALSE(line_.ComCarrierLost());
  WriteAll(pty_.master, "k");
  ASSERT_TRUE(WaitForChar(line_));
  EXPECT_EQ(ReadLine(line_), "k");
  line_.ComSend("after");
  line_.Flush();
  EXPECT_EQ(ReadFor(pty_.master, 5), "after");
}

// The master stays open here, so the loss can come only from the signal.
TEST_F(SerialLineTest, HangupSignalIsCarrierLoss) {
  Open();
  EXPECT_FALSE(line_.ComCarrierLost());
  ::raise(SIGHUP);
  clock_.WaitReadable({}, 1000);  // the wait that takes it
  EXPECT_TRUE(line_.ComCarrierLost());
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComCharWaiting(); }));
}

}  // namespace
}  // namespace hk
