/*
 * Plays the caller at the far end of a DescriptorLine, over a socket pair or a pseudo-terminal,
 * and checks what crosses the line and when the line says the carrier is gone. Output sent to the
 * line is held until a flush, a close, a DTR drop or a full buffer pushes it out, so the tests
 * look at the far end both before and after that step. Loss shows up in two ways, as the result of
 * the carrier check and as a report thrown out of sending or asking for input. Most tests share a
 * fixture that opens the line with XON/XOFF on; the others build their own line to change the flow
 * setting or to use a terminal.
 */
#include "platform/fd_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "line_test_util.hpp"
#include "platform/signals.hpp"

namespace hk {
namespace {

using test::ReadFor;
using test::ReadLine;
using test::SocketPair;
using test::WaitForChar;
using test::WriteAll;

// A descriptor line on one end of a socket pair, opened as the door opens it, on the
// real clock and the process's hang-up signals.
class DescriptorLineTest : public ::testing::Test {
 protected:
  // The last argument sets flow control: with 3 the line obeys XON and XOFF and swallows them,
  // while with 2, as in WithoutXonXoffTheyAreData, they arrive as data.
  void SetUp() override { line_.ComOpen(1, 0, 8, 0, 0, 3); }
  // The signals belong to the whole process, so one noted in this test must not be left to count
  // as a hang-up in a later one.
  void TearDown() override { hangup_.Forget(); }
  RealClock clock_;
  ProcessHangupSignals hangup_;
  SocketPair sockets_;
  // Declared last because it is built from the members above, which must be initialised first.
  // Destruction runs in reverse, so the line is gone before its clock and sockets are. One
  // descriptor serves for both input and output.
  DescriptorLine line_{clock_, hangup_, sockets_.ours, sockets_.ours};
};

TEST_F(DescriptorLineTest, BytesBothWays) {
  EXPECT_FALSE(line_.ComCharWaiting());
  EXPECT_EQ(line_.ComReadChar(), std::nullopt);
  // The byte FF must come out as 255; read through a signed char it would turn into -1.
  WriteAll(sockets_.peer, "Hi\xFF\x01");
  ASSERT_TRUE(WaitForChar(line_));
  EXPECT_EQ(line_.ComReadChar(), 'H');
  EXPECT_EQ(line_.ComReadChar(), 'i');
  EXPECT_EQ(line_.ComReadChar(), 255);
  EXPECT_EQ(line_.ComReadChar(), 1);
  EXPECT_EQ(line_.ComReadChar(), std::nullopt);
  EXPECT_FALSE(line_.ComCharWaiting());

  line_.ComSend("Hello");
  // The length is given because the text starts with a NUL, at which a plain C string would end.
  // NUL, ESC, [, 0 and m make 5 bytes, and with "Hello" the peer gets 10.
  line_.ComSend(std::string_view("\0\x1B[0m", 5));
  EXPECT_EQ(ReadFor(sockets_.peer, 1, 20), "") << "output is held until Flush";
  line_.Flush();
  EXPECT_EQ(ReadFor(sockets_.peer, 10), std::string("Hello\0\x1B[0m", 10));
  EXPECT_FALSE(line_.ComCarrierLost());
  EXPECT_EQ(line_.PollFd(), sockets_.ours);
}

TEST_F(DescriptorLineTest, FlushInputDropsWhatWasReceived) {
  WriteAll(sockets_.peer, "typed ahead");
  ASSERT_TRUE(WaitForChar(line_));
  line_.ComFlushInput();
  EXPECT_FALSE(line_.ComCharWaiting());
  WriteAll(sockets_.peer, "y");
  ASSERT_TRUE(WaitForChar(line_));
  EXPECT_EQ(ReadLine(line_), "y");
}

TEST_F(DescriptorLineTest, ReceiveBufferIsBoundedAndLosesNothing) {
  std::string sent;
  // Three times what the line can hold, so it has to go back to the socket for more as the test
  // empties it. The loop below ends when no more input comes, so a lost byte fails the comparison
  // instead of hanging the test.
  for (size_t i = 0; i < 3 * DescriptorLine::kReceiveBufferBytes; ++i) {
    sent += static_cast<char>('a' + i % 26);
  }
  WriteAll(sockets_.peer, sent);
  std::string got;
  while (got.size() < sent.size() && WaitForChar(line_)) got += ReadLine(line_);
  EXPECT_EQ(got, sent);
}

TEST_F(DescriptorLineTest, PeerCloseIsCarrierLossUntilTheLineCloses) {
  WriteAll(sockets_.peer, "x");
  sockets_.ClosePeer();
  // The loss is noticed while the "x" is still unread: asking for input already reports it, yet
  // the byte can still be fetched afterwards.
  EXPECT_TRUE(line_.ComCarrierLost());
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComCharWaiting(); }));
  EXPECT_EQ(line_.ComReadChar(), 'x') << "the byte that came first is still there";
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComSend("more"); }));
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComCharWaiting(); }));
  // The operations that report by their result never throw; a closed line reports nothing.
  EXPECT_FALSE(test::ReportsLoss([&] {
    line_.ComFlushInput();
    line_.Flush();
    line_.ComClose();
    line_.ComSend("after");
    line_.ComCharWaiting();
  }));
}

TEST_F(DescriptorLineTest, WriteToAClosedPeerIsCarrierLoss) {
  ::shutdown(sockets_.peer, SHUT_RD);
  // The peer has only shut its reading side and its end stays open, so there is no end of file to
  // read. ComSend just holds the bytes; the loss is found by the write that Flush makes.
  line_.ComSend("lost");
  line_.Flush();
  EXPECT_TRUE(line_.ComCarrierLost());
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComSend("x"); }));
}

TEST_F(DescriptorLineTest, LargeOutputGoesOutWithoutFlushAndThroughPartialWrites) {
  int small = 4096;
  ASSERT_EQ(::setsockopt(sockets_.ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  std::string sent;
  // The pattern runs from the space to 'y' and repeats every 90 bytes, so pieces lost or swapped
  // at a partial write show up in the comparison.
  for (int i = 0; i < 300000; ++i) sent += static_cast<char>(' ' + i % 90);
  std::string got;
  // The reader has to run beside the sender: 300,000 bytes do not fit into the small send buffer,
  // and the line would wait for room. The test looks at `got` only after the join.
  std::thread reader([&] { got = ReadFor(sockets_.peer, sent.size(), 2000); });
  // Sent in pieces; every 16 KiB the line writes by itself, the rest on Flush.
  for (size_t pos = 0; pos < sent.size(); pos += 1000) line_.ComSend(sent.substr(pos, 1000));
  line_.Flush();
  reader.join();
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  EXPECT_FALSE(line_.ComCarrierLost());
}

TEST_F(DescriptorLineTest, PeerGoingAwayWhileOutputIsStuckEndsTheWrite) {
  int small = 4096;
  ASSERT_EQ(::setsockopt(sockets_.ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sockets_.ClosePeer();
  });
  // Nobody reads, so 200,000 bytes get stuck long before the peer closes 50 ms later. Both calls
  // are inside because the loss may surface in either.
  const bool reported = test::ReportsLoss([&] {
    line_.ComSend(std::string(200000, 'z'));
    line_.Flush();
  });
  closer.join();
  EXPECT_TRUE(line_.ComCarrierLost());
  EXPECT_TRUE(reported);
}

TEST_F(DescriptorLineTest, DtrDropShutsTheConnectionDown) {
  line_.ComSend("bye");
  line_.ComSetDtr(false);
  // Up to 100 bytes are asked for but 3 arrive: no Flush was called, so the DTR drop itself sent
  // them before it ended the connection.
  EXPECT_EQ(ReadFor(sockets_.peer, 100), "bye") << "held output goes out first, then end of file";
  EXPECT_TRUE(line_.ComCarrierLost());
  // Raising DTR again does not bring the connection back; the next send still reports the loss.
  line_.ComSetDtr(true);
  // The hang-up's modem command meets the line it has itself taken down.
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComSend("ATH1\r\n"); }));
  line_.Flush();
}

TEST_F(DescriptorLineTest, IdleReopenKeepsTheDescriptor) {
  line_.ComSend("before");
  line_.ComClose();
  EXPECT_FALSE(line_.IsOpen());
  EXPECT_EQ(ReadFor(sockets_.peer, 6), "before") << "closing sends what was held";
  EXPECT_GE(::fcntl(sockets_.ours, F_GETFD), 0) << "the descriptor stays open";
  EXPECT_FALSE(line_.ComCarrierLost());
  // Typed while the line is closed. The open descriptor keeps the byte in the socket, and the
  // reopened line must deliver it rather than start empty.
  WriteAll(sockets_.peer, "k");
  line_.ComOpen(1, 0, 8, 0, 0, 3);
  EXPECT_FALSE(line_.ComCarrierLost());
  ASSERT_TRUE(WaitForChar(line_));
  EXPECT_EQ(ReadLine(line_), "k");
  line_.ComSend("after");
  line_.Flush();
  EXPECT_EQ(ReadFor(sockets_.peer, 5), "after");
}

TEST_F(DescriptorLineTest, XonXoffPauseSendingAndAreNotDelivered) {
  // Two literals, because a hex escape takes in every hex digit that follows and would read the b
  // as part of the number.
  WriteAll(sockets_.peer,
           "a\x13"
           "b");
  ASSERT_TRUE(WaitForChar(line_));
  EXPECT_EQ(ReadLine(line_), "ab");
  line_.ComSend("held");
  line_.Flush();
  EXPECT_EQ(ReadFor(sockets_.peer, 1, 50), "") << "XOFF holds the output";
  WriteAll(sockets_.peer, "\x11");
  pollfd p{line_.PollFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1) << "the XON wakes a wait";
  // The XON only lifts the hold once the line has taken it in, so the line is told of the input
  // before the Flush that should send. The XON made the descriptor readable but is never handed on
  // as a character.
  line_.InputMayHaveArrived();
  line_.Flush();
  EXPECT_EQ(ReadFor(sockets_.peer, 4), "held");
  EXPECT_FALSE(line_.ComCharWaiting());
}

TEST_F(DescriptorLineTest, CloseWaitsForXonBeforeSendingHeldOutput) {
  WriteAll(sockets_.peer, "\x13");
  // Takes the XOFF in before there is output, so that ComClose finds the line already held.
  line_.Flush();
  line_.ComSend("last words");
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WriteAll(sockets_.peer, "\x11");
  });
  line_.ComClose();
  releaser.join();
  EXPECT_EQ(ReadFor(sockets_.peer, 10), "last words");
}

TEST(DescriptorLineFlow, WithoutXonXoffTheyAreData) {
  RealClock clock;
  SocketPair sockets;
  DescriptorLine line(clock, NoHangupSignals(), sockets.ours, sockets.ours);
  line.ComOpen(1, 0, 8, 0, 0, 2);
  WriteAll(sockets.peer, "\x13\x11");
  ASSERT_TRUE(WaitForChar(line));
  EXPECT_EQ(ReadLine(line), "\x13\x11");
  line.ComSend("go");
  line.Flush();
  EXPECT_EQ(ReadFor(sockets.peer, 2), "go");
}

TEST_F(DescriptorLineTest, HangupSignalIsCarrierLossAndWakesWaits) {
  for (int sig : {SIGHUP, SIGTERM}) {
    // Each round starts clean, otherwise the SIGHUP of the first would already count as the loss
    // the SIGTERM has to cause.
    hangup_.Forget();
    EXPECT_FALSE(line_.ComCarrierLost());
    ::raise(sig);
    EXPECT_FALSE(hangup_.Arrived()) << "held until a wait lets it in, " << sig;
    const int64_t before = clock_.MonotonicMicros();
    // There is no descriptor to wait for, so only the signal can end this one-second wait early.
    // The limit of 500,000 microseconds is half of it.
    EXPECT_FALSE(clock_.WaitReadable({}, 1000)) << sig;
    EXPECT_LT(clock_.MonotonicMicros() - before, 500'000) << "the wait woke at once, " << sig;
    EXPECT_TRUE(hangup_.Arrived()) << sig;
    EXPECT_TRUE(line_.ComCarrierLost());
    EXPECT_TRUE(test::ReportsLoss([&] { line_.ComCharWaiting(); })) << sig;
    EXPECT_TRUE(test::ReportsLoss([&] { line_.ComSend("x"); })) << sig;
    EXPECT_EQ(WaitPoll(nullptr, 0, 0), 0) << "the signal was taken, so waits do not spin";
  }
}

TEST(DescriptorLineTty, RawModeKeptAcrossReopenRestoredAtTheEnd) {
  test::Pty pty;
  const termios before = pty.Settings();
  // The terminal must start out cooked and echoing, or finding these flags cleared later would
  // prove nothing.
  ASSERT_TRUE(before.c_lflag & ICANON);
  ASSERT_TRUE(before.c_lflag & ECHO);
  const int flagsBefore = ::fcntl(pty.slave, F_GETFL);
  {
    // The line lives in its own block so that its destructor has run before the settings are read
    // again; ComClose alone leaves the terminal raw.
    RealClock clock;
    DescriptorLine line(clock, NoHangupSignals(), pty.slave, pty.slave);
    line.ComOpen(1, 0, 8, 0, 0, 3);
    termios raw = pty.Settings();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_TRUE(::fcntl(pty.slave, F_GETFL) & O_NONBLOCK);

    // Raw: a CR arrives as CR, an LF goes out without a CR added.
    WriteAll(pty.master, "\r\x03");
    // With ISIG off the \x03 is an ordinary byte; in a cooked terminal it would be the interrupt
    // key and never reach the reader.
    ASSERT_TRUE(WaitForChar(line));
    EXPECT_EQ(ReadLine(line), "\r\x03");
    line.ComSend("a\nb");
    line.Flush();
    EXPECT_EQ(ReadFor(pty.master, 3), "a\nb");

    // The idle re-open: no cooked terminal in between.
    line.ComClose();
    EXPECT_FALSE(pty.Settings().c_lflag & (ICANON | ECHO | ISIG));
    line.ComOpen(1, 0, 8, 0, 0, 3);
    EXPECT_FALSE(pty.Settings().c_lflag & ICANON);
    line.ComClose();
  }
  const termios after = pty.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "the destructor restores the terminal";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // O_NONBLOCK belongs to the open file description, which other processes can share, so it has to
  // be put back like the terminal modes.
  EXPECT_EQ(::fcntl(pty.slave, F_GETFL), flagsBefore);
}

TEST(DescriptorLineTty, TerminalHangupIsCarrierLoss) {
  test::Pty pty;
  RealClock clock;
  DescriptorLine line(clock, NoHangupSignals(), pty.slave, pty.slave);
  line.ComOpen(1, 0, 8, 0, 0, 3);
  EXPECT_FALSE(line.ComCarrierLost());
  // Closing the master hangs the slave up. This line listens to no signals, so it has to learn of
  // the loss from the descriptor itself.
  pty.CloseMaster();
  EXPECT_TRUE(line.ComCarrierLost());
  EXPECT_TRUE(test::ReportsLoss([&] { line.ComCharWaiting(); }));
}

}  // namespace
}  // namespace hk
