// DescriptorLine's time limits on the door's clock: a far end that takes no output for
// 120 seconds counts as gone, and an XOFF that nobody lifts holds output for at most 30
// seconds. The fake clock moves on with every wait, so each limit takes no real time.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "fakes/fake_clock.hpp"
#include "line_test_util.hpp"
#include "platform/fd_line.hpp"
#include "platform/signals.hpp"

namespace hk {
namespace {

using test::ReadFor;
using test::SocketPair;
using test::WriteAll;

struct LineLimits : ::testing::Test {
  FakeClock clock;
  SocketPair sockets;
  DescriptorLine line{clock, NoHangupSignals(), sockets.ours, sockets.ours};
  double SecondsFrom(int64_t startMicros) {
    return static_cast<double>(clock.MonotonicMicros() - startMicros) / 1e6;
  }
};

TEST_F(LineLimits, AFarEndThatTakesNothingFor120SecondsIsGone) {
  int small = 4096;
  ASSERT_EQ(::setsockopt(sockets.ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  line.ComOpen(1, 0, 8, 0, 0, 0);
  const int64_t start = clock.MonotonicMicros();
  // More than the line holds back and more than the socket takes; the peer never reads.
  EXPECT_TRUE(test::ReportsLoss([&] { line.ComSend(std::string(256 * 1024, 'z')); }));
  EXPECT_GE(SecondsFrom(start), DescriptorLine::kStallLimitMs / 1000.0);
  EXPECT_LE(SecondsFrom(start), DescriptorLine::kStallLimitMs / 1000.0 + 1.01);
  EXPECT_TRUE(line.ComCarrierLost());
}

TEST_F(LineLimits, AnXoffNobodyLiftsHoldsOutputFor30Seconds) {
  line.ComOpen(1, 0, 8, 0, 0, 3);
  WriteAll(sockets.peer, "\x13");
  line.Flush();  // takes the XOFF in
  line.ComSend("last words");
  line.Flush();
  EXPECT_EQ(ReadFor(sockets.peer, 1, 20), "") << "XOFF holds the output";
  const int64_t start = clock.MonotonicMicros();
  line.ComClose();  // what must go now waits for an XON, but not for ever
  EXPECT_GE(SecondsFrom(start), DescriptorLine::kXoffLimitMs / 1000.0);
  EXPECT_LE(SecondsFrom(start), DescriptorLine::kXoffLimitMs / 1000.0 + 1.01);
  EXPECT_EQ(ReadFor(sockets.peer, 10), "last words");
}

}  // namespace
}  // namespace hk
