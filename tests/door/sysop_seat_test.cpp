#include "door/sysop_seat.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/watch_socket.hpp"
#include "screen/status_line.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

// The characters of one row of a frame's screen.
std::string RowText(const ScreenImage& image, int row) {
  std::string text;
  for (int col = 1; col <= ScreenImage::kCols; ++col)
    text += static_cast<char>(image.At(row, col).ch);
  return text;
}

// A door from fakes with a seat in its scratch directory, and watchers as raw sockets.
struct Seat : ::testing::Test {
  Seat() {
    t.door.seat = &seat;
    t.door.Present();  // the seat listens from the first draw of a remote door
  }
  // A connection that has sent `opening` and been served.
  OwnedFd Connect(char opening = watch::kAttach) {
    std::string why;
    OwnedFd fd = ConnectToNode(NodeSocketPath(dir, 1), why);
    EXPECT_GE(fd.Get(), 0) << why;
    Send(fd, opening);
    seat.Serve(t.door);
    return fd;
  }
  void Send(const OwnedFd& fd, char type, std::string_view payload = {}) {
    std::string out;
    watch::AppendMessage(out, type, payload);
    ASSERT_EQ(::send(fd.Get(), out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
  }
  // Every message waiting on a connection.
  std::vector<watch::Message> Read(const OwnedFd& fd) {
    watch::MessageReader reader(watch::kMaxToWatcher);
    std::vector<watch::Message> got;
    for (;;) {
      pollfd p{fd.Get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0 || !ReceiveSome(fd.Get(), reader)) break;
      while (auto m = reader.Next()) got.push_back(*m);
    }
    return got;
  }
  static int Count(const std::vector<watch::Message>& ms, char type) {
    int n = 0;
    for (const auto& m : ms) n += m.type == type;
    return n;
  }
  TestDoor t;
  std::string dir = t.dir.Path() + "/watch";
  SysopSeat seat{dir};
};

TEST_F(Seat, AWatcherThatStopsReadingNeverHoldsTheDoorUp) {
  ASSERT_TRUE(seat.Listening());
  OwnedFd w = Connect();
  const int small = 4096;
  setsockopt(w.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const auto start = std::chrono::steady_clock::now();
  constexpr int kDraws = 3000;
  for (int i = 0; i < kDraws; ++i) {
    t.console.SetCursor(1 + i % 23, 1);
    t.console.Write("frame " + std::to_string(i) + " of a screen nobody reads in time");
    t.door.Present();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const auto behind = Read(w);
  EXPECT_GE(Count(behind, watch::kFrame), 1);
  EXPECT_LT(Count(behind, watch::kFrame), kDraws) << "frames are skipped, not queued";
  // Once it has taken what was queued (the rest of the frame it was behind on comes
  // first), the next draw brings it up to date.
  t.console.SetCursor(24, 1);
  t.console.Write("the last frame");
  bool shown = false;
  for (int i = 0; i < 3 && !shown; ++i) {
    t.door.Present();
    for (const auto& m : Read(w)) {
      const auto image = m.type == watch::kFrame ? watch::DecodeFrame(m.payload) : std::nullopt;
      if (image) shown = shown || RowText(*image, 24).starts_with("the last frame");
    }
  }
  EXPECT_TRUE(shown);
}

TEST_F(Seat, KeysComeFromTheFirstWatcherThenTheNext) {
  OwnedFd first = Connect();
  OwnedFd second = Connect();
  t.door.Present();
  const auto toFirst = Read(first);
  const auto toSecond = Read(second);
  ASSERT_FALSE(toFirst.empty());
  EXPECT_EQ(toFirst[0].type, watch::kKeysTaken);
  EXPECT_EQ(toFirst[0].payload, "1");
  EXPECT_EQ(toSecond[0].payload, "0");
  EXPECT_EQ(Count(toSecond, watch::kFrame), 1) << "the second watcher gets the screen too";

  Send(second, watch::kKey, "b");
  Send(first, watch::kKey, "a");
  Send(first, watch::kKey, "ab");  // no key string: dropped
  seat.Serve(t.door);
  EXPECT_EQ(seat.ReadKey(), "a");
  EXPECT_EQ(seat.ReadKey(), "");

  first.Reset();
  seat.Serve(t.door);
  const auto handedOn = Read(second);
  ASSERT_FALSE(handedOn.empty());
  EXPECT_EQ(handedOn[0].type, watch::kKeysTaken);
  EXPECT_EQ(handedOn[0].payload, "1");
  Send(second, watch::kKey, std::string("\0H", 2));
  seat.Serve(t.door);
  EXPECT_EQ(seat.ReadKey(), std::string("\0H", 2));
}

TEST_F(Seat, TheStatusQueryIsOneLineWithTheStatusRowsMinutes) {
  // MinutesLeft is brought up to date only for the write-back: the query must not use it.
  t.s().MinutesLeft = 0;
  t.s().TimeLeftMinutes = 45;
  t.clock.AdvanceSeconds(3 * 60 + 1);
  t.door.activity = "playing";
  StatusLine(t.door, StatusMode::Full);
  const std::string row = t.console.RowText(25);
  const int shown = std::atoi(row.substr(68, 5).c_str());
  // Three minutes in the door have counted, and no stale 0 is shown.
  EXPECT_TRUE(shown > 0 && shown < 45) << row;
  OwnedFd q = Connect(watch::kQuery);
  const auto reply = Read(q);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].type, watch::kStatus);
  EXPECT_EQ(reply[0].payload, "1\tJOHN SMITH\t" + std::to_string(shown) + "\tplaying");
}

}  // namespace
}  // namespace hk::test
