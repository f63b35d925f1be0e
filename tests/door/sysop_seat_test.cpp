#include "door/sysop_seat.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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
  EXPECT_EQ(seat.ReadKey(), std::nullopt);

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

// Whether the door has closed its end of a connection.
bool Closed(const OwnedFd& fd) {
  pollfd p{fd.Get(), POLLIN, 0};
  if (::poll(&p, 1, 50) <= 0) return false;
  char c;
  return ::recv(fd.Get(), &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0 || (p.revents & POLLHUP) != 0;
}

TEST_F(Seat, SilentConnectionsAreClosedAndNeverKeepAWatcherOut) {
  std::string why;
  std::vector<OwnedFd> silent;
  for (int i = 0; i < 8; ++i) {
    silent.push_back(ConnectToNode(NodeSocketPath(dir, 1), why));
    seat.Serve(t.door);
  }
  // A watcher that comes now attaches at once: the oldest silent one makes room.
  OwnedFd w = Connect();
  t.door.Present();
  const auto got = Read(w);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].type, watch::kKeysTaken);
  EXPECT_EQ(Count(got, watch::kFrame), 1);
  EXPECT_TRUE(Closed(silent[0]));
  EXPECT_FALSE(Closed(silent[1]));
  // The rest are closed once 2 s have passed without a word; the watcher stays.
  t.clock.AdvanceSeconds(1.9);
  t.door.Present();
  EXPECT_FALSE(Closed(silent[7]));
  t.clock.AdvanceSeconds(0.2);
  t.door.Present();
  for (size_t i = 1; i < silent.size(); ++i) EXPECT_TRUE(Closed(silent[i])) << i;
  EXPECT_FALSE(Closed(w));
  Send(w, watch::kKey, "z");
  seat.Serve(t.door);
  EXPECT_EQ(seat.ReadKey(), "z");
}

TEST_F(Seat, AWatcherWhoseFramingBreaksIsDroppedAndTheKeysPassOn) {
  struct Break {
    const char* how;
    std::string bytes;
  };
  std::string oversized = std::string(1, watch::kKey) + std::string("\xFF\xFF\xFF\xFF", 4);
  std::string unknown;
  watch::AppendMessage(unknown, 'Z');
  for (const Break& b :
       {Break{"a header past the bound", oversized}, Break{"no message of a watcher", unknown}}) {
    OwnedFd first = Connect();
    OwnedFd second = Connect();
    t.door.Present();
    Read(first);
    Read(second);
    // Right behind its attach, in the same write, the first breaks the framing.
    ASSERT_EQ(::send(first.Get(), b.bytes.data(), b.bytes.size(), 0),
              static_cast<ssize_t>(b.bytes.size()));
    seat.Serve(t.door);
    EXPECT_TRUE(Closed(first)) << b.how;
    const auto handedOn = Read(second);
    ASSERT_FALSE(handedOn.empty()) << b.how;
    EXPECT_EQ(handedOn[0].type, watch::kKeysTaken);
    EXPECT_EQ(handedOn[0].payload, "1") << b.how;
    Send(second, watch::kKey, "k");
    seat.Serve(t.door);
    EXPECT_EQ(seat.ReadKey(), "k") << b.how;
  }
}

TEST_F(Seat, AnAttachInTheSameWriteAsABrokenHeaderIsDroppedToo) {
  OwnedFd keeper = Connect();
  t.door.Present();
  Read(keeper);
  std::string why;
  OwnedFd w = ConnectToNode(NodeSocketPath(dir, 1), why);
  std::string bytes;
  watch::AppendMessage(bytes, watch::kAttach);
  bytes += std::string(1, watch::kKey) + std::string("\x7F\0\0\0", 4);
  ASSERT_EQ(::send(w.Get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  seat.Serve(t.door);
  seat.Serve(t.door);
  EXPECT_TRUE(Closed(w));
}

// A door whose drop file wrote `node` as its node number.
TEST(SeatNode, ANodeOutsideTheRangeIsNotWatchedWithOneNote) {
  for (int64_t node : {int64_t{-3}, int64_t{0}, int64_t{65536}, int64_t{123456}}) {
    TestDoor t;
    t.s().NodeNumberAsWritten = node;
    t.s().NodeNumber = node > 32767 ? 32767 : node < 1 ? 1 : static_cast<int16_t>(node);
    SysopSeat seat{t.dir.Path() + "/watch"};
    t.door.seat = &seat;
    t.door.Present();
    t.door.Present();
    EXPECT_FALSE(seat.Listening()) << node;
    EXPECT_FALSE(t.dir.Has("watch")) << node;
    const std::string log = t.dir.Read("HATCHKIT.ERR");
    const std::string note = "the drop file's node " + std::to_string(node) + " is outside 1-32767";
    EXPECT_NE(log.find(note), std::string::npos) << log;
    EXPECT_EQ(log.find(note), log.rfind(note)) << "one note";
  }
}

}  // namespace
}  // namespace hk::test
