#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.hpp"
#include "door/input.hpp"
#include "fakes/fake_caller_line.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_keyboard.hpp"
#include "screen/display.hpp"
#include "support/remote_caller.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

// A caller line that notes, at each flush, whether the typed character has been sent yet
// and what the local screen shows where its echo goes.
class FlushWatchingLine : public FakeCallerLine {
 public:
  FlushWatchingLine(Clock& clock, const Console& console, int row, int col)
      : FakeCallerLine(clock), console_(console), row_(row), col_(col) {}
  void Flush() override {
    FakeCallerLine::Flush();
    if (Sent().find('x') != std::string::npos && !echoFlushed_) {
      echoFlushed_ = true;
      cellAtEchoFlush_ = console_.At(row_, col_).ch;
    }
  }
  bool echoFlushed_ = false;
  uint8_t cellAtEchoFlush_ = 0;

 private:
  const Console& console_;
  int row_;
  int col_;
};

struct EchoDoor {
  explicit EchoDoor(int row, int col) : line(clock, console, row, col) {
    PrepareRemoteAnsiCaller(door, "Test BBS");
    line.ComOpen(1, 0, 8, 0, 0, 3);
    door.term.CursorRow = static_cast<int16_t>(row);
    door.term.CursorColumn = static_cast<int16_t>(col);
  }
  TempDir dir;
  FakeClock clock;
  Console console;
  FlushWatchingLine line;
  FakeKeyboard keyboard{clock};
  FileSystem fs{dir.Path()};
  Door door{line, console, keyboard, clock, fs};
};

// The typed character is written to the caller before the local screen takes it, and the
// local screen has it when the input is done.
TEST(EchoOrder, TheCallerHasTheEchoBeforeTheLocalScreenAndTheLocalScreenAfter) {
  EchoDoor t(5, 16);
  t.line.Deliver("x");
  EXPECT_EQ(GetInput(t.door, {.maxLen = 1, .fg = kLightCyan}), "x");
  ASSERT_TRUE(t.line.echoFlushed_) << "the echo is flushed to the caller at once";
  EXPECT_NE(t.line.cellAtEchoFlush_, 'x') << "the local screen follows the caller's echo";
  EXPECT_EQ(t.console.At(5, 16).ch, 'x');
}

// An echo whose send finds the carrier gone still reaches the local screen (and a
// watcher's next frame), as an echo did when the local screen took it first.
TEST(EchoOrder, AnEchoThatFindsTheCarrierGoneStillReachesTheLocalScreen) {
  EchoDoor t(7, 20);
  t.line.DropCarrier();
  EXPECT_THROW(PrintAt(t.door, "x", {.fg = kLightCyan, .raw = true}), CarrierLoss);
  EXPECT_EQ(t.console.At(7, 20).ch, 'x');
  EXPECT_EQ(t.line.Sent().find('x'), std::string::npos);
}

}  // namespace
}  // namespace hk::test
