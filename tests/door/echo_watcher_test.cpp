#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.hpp"
#include "door/input.hpp"
#include "door/sysop_seat.hpp"
#include "fakes/fake_caller_line.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_keyboard.hpp"
#include "platform/console_view.hpp"
#include "platform/watch_socket.hpp"
#include "support/pyte_terminal.hpp"
#include "support/remote_caller.hpp"
#include "support/test_door.hpp"
#include "terminal/cp437.hpp"
#include "terminal/watch_protocol.hpp"

namespace hk::test {
namespace {

// The fake clock's time, with waits that look at the real descriptors (the seat's socket
// and its watchers) without sleeping: the door's wait then serves only what is ready, as
// on the real clock.
class PollingClock : public FakeClock {
 public:
  bool WaitReady(const std::vector<int>& fds, int timeoutMs, std::vector<int>& ready,
                 std::vector<int>& hungUp) override {
    const bool any = RealClock().WaitReady(fds, 0, ready, hungUp);
    if (!any) AdvanceMicros(static_cast<int64_t>(timeoutMs) * 1000);
    return any;
  }
};

// What an 80 x 25 terminal shows, cell by cell, after `bytes`.
std::vector<std::string> Shown(const std::string& bytes) {
  return PlayOnPyte(bytes, PyteMode::kUtf8).cells;
}

// The local screen as the watcher's terminal should show it.
std::vector<std::string> Expected(const Console& c) {
  std::vector<std::string> cells;
  for (int r = 1; r <= ScreenImage::kRows; ++r)
    for (int col = 1; col <= ScreenImage::kCols; ++col)
      cells.push_back(Cp437ToUtf8(c.At(r, col).ch));
  return cells;
}

// A watcher that attaches while the caller is typing is brought up to date with the local
// screen the echoes keep, and the frames that follow keep it equal to a full redraw.
TEST(EchoWatcher, AWatcherAttachingMidInputSeesTheScreenTheEchoesLeft) {
  TempDir dir;
  PollingClock clock;
  FakeCallerLine line{clock};
  FakeKeyboard keyboard{clock};
  Console console;
  FileSystem fs{dir.Path()};
  Door door{line, console, keyboard, clock, fs};
  PrepareRemoteAnsiCaller(door, "Test BBS");
  line.ComOpen(1, 0, 8, 0, 0, 3);
  door.getEnv = [](const std::string&) { return std::string(); };
  SysopSeat seat{dir.Path() + "/watch"};
  door.seat = &seat;
  door.Present();  // the seat listens from the first draw of a remote door
  ASSERT_TRUE(seat.Listening());

  console.Write("\x1B[5;10HName: ");
  door.term.CursorRow = 5;
  door.term.CursorColumn = 16;
  // The watcher connects before the input; the door takes it in at the input's waits,
  // while the keys typed after the first second are still coming.
  std::string why;
  OwnedFd w = ConnectToNode(NodeSocketPath(dir.Path() + "/watch", 1), why);
  ASSERT_GE(w.Get(), 0) << why;
  std::string attach;
  watch::AppendMessage(attach, watch::kAttach);
  ASSERT_EQ(::send(w.Get(), attach.data(), attach.size(), 0), static_cast<ssize_t>(attach.size()));
  line.Deliver("ab");
  for (int i = 0; i < 6; ++i) line.Deliver(std::string(1, static_cast<char>('c' + i)), 1.0 + i);
  line.Deliver("\b\r", 8.0);

  const std::string text = GetInput(door, {.fg = kLightCyan});
  door.Present();
  EXPECT_EQ(text, "abcdefg");

  // What the watcher draws: each frame's cells through its own diff from the last.
  std::string frames;
  std::optional<ScreenImage> drawn;
  int count = 0;
  watch::MessageReader reader(watch::kMaxToWatcher);
  for (;;) {
    pollfd p{w.Get(), POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0 || !ReceiveSome(w.Get(), reader)) break;
    while (auto m = reader.Next()) {
      if (m->type != watch::kFrame) continue;
      const auto image = watch::DecodeFrame(m->payload);
      ASSERT_TRUE(image.has_value());
      frames += RenderFrame(drawn, *image);
      drawn = image;
      ++count;
    }
  }
  ASSERT_GE(count, 3) << "a whole frame, then the echoes' changes";
  const std::vector<std::string> expected = Expected(console);
  EXPECT_EQ(expected[4 * 80 + 15], "a");
  EXPECT_EQ(Shown(frames), expected) << "the frames the watcher got, one after the other";
  EXPECT_EQ(Shown(RenderFrame(std::nullopt, console.Image())), expected) << "a full redraw";
  const PyteScreen watcher = PlayOnPyte(frames, PyteMode::kUtf8);
  EXPECT_EQ(watcher.cursor, (CursorPosition{console.CursorRow(), console.CursorCol()}));
}

}  // namespace
}  // namespace hk::test
