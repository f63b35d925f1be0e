/*
 * Checks WriteAll on non-blocking pipes with a slow reader, with nobody reading and on a bad
 * descriptor, and checks RawInput's terminal mode on a pseudo-terminal. The pipe tests rely on one
 * mebibyte being more than a pipe holds by default, so a write has to wait for room.
 */
#include "platform/descriptors.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace hk {
namespace {

// A pipe whose write end does not block.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  // A test that closes an end early sets it to -1, so that it is not closed twice.
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
};

TEST(WriteAll, WaitsForASlowReaderAndWritesEverything) {
  Pipe p;
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(p.fds[0], buf, sizeof buf)) > 0) {
      got.append(buf, static_cast<size_t>(n));
      // Sleeping through the first 64 KiB lets the pipe fill, so the writer meets a full one.
      if (got.size() < 65536) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_TRUE(WriteAll(p.fds[1], data));
  // Closing the write end gives the reader its end of file; joining first would hang.
  close(p.fds[1]);
  p.fds[1] = -1;
  reader.join();
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

TEST(WriteAll, GivesUpOnADescriptorThatTakesNothingForASecond) {
  Pipe p;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteAll(p.fds[1], std::string(1 << 20, 'x')));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(WriteAll, ReportsTheWritesError) {
  EXPECT_FALSE(WriteAll(-1, "x"));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(WriteAll(-1, ""));
}

TEST(RawInput, ATerminalPassesEveryByteAsTypedWithoutEcho) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  termios raw = RawInput(t);
  // With both at 0 a read returns at once even when there is no input; the poll does the waiting.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  // Enter, Ctrl-C, Ctrl-S, Ctrl-Z, Backspace and a high byte: none is taken or changed.
  const std::string typed = "a\r\x03\x13\x1A\x7F\xE9\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string got;
  for (int i = 0; i < 50 && got.size() < typed.size(); ++i) {
    pollfd p{slave, POLLIN, 0};
    poll(&p, 1, 100);
    char buf[64];
    const ssize_t n = read(slave, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, typed);
  // Nothing echoed back to the other side.
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace hk
