// A caller who walks away from the menu or from a deal: the prompts time out and ask
// again, and the door's keyboard time-out removes the caller about five minutes after the
// last key, without a record of the game.
#include <gtest/gtest.h>

#include "door/clock_helpers.hpp"
#include "dropfile/door_state.hpp"
#include "game/play.hpp"
#include "game/split_jack.hpp"
#include "game_support.hpp"

namespace sj {
namespace {

using hk::test::ExpectProgramEnd;

constexpr char kTimeoutMessage[] = "Keyboard timeout after 5.0 minutes . . .";

// One door run of the game on fakes, its caller about to go idle.
struct IdleRun {
  hk::test::TestDoor t;
  GameState g;
  IdleRun() {
    test::ReadyDoor(t);
    t.s().DropFileKind = hk::kChainTxt;  // nothing to write back
    t.dir.Write("SJMAIN.ANS", test::DataFile("SJMAIN.ANS"));
    g.shuffle = test::FixedDeck({});
  }
  int32_t Now() { return hk::SecondsSinceMidnight(t.door); }
  // Runs `body` until the door ends; the seconds it took.
  template <typename Body>
  int32_t SecondsUntilTheEnd(Body&& body) {
    const int32_t start = Now();
    EXPECT_EQ(ExpectProgramEnd(t.door, body), 0);
    return Now() - start;
  }
};

TEST(IdleCaller, AtTheMenuIsRemovedFiveMinutesAfterTheLastKey) {
  IdleRun r;
  hk::test::TestDoor& t = r.t;
  t.line.Deliver("7", 100);  // not a choice: the menu just asks again
  const int32_t took = r.SecondsUntilTheEnd([&] { RunMainMenu(t.door, r.g); });
  const std::string sent = t.line.Sent();
  EXPECT_NE(sent.find(kTimeoutMessage), std::string::npos);
  // More than 300 seconds idle after the key, then the 2-second pause before the exit.
  EXPECT_GE(took, 100 + 301 + 1);
  EXPECT_LE(took, 100 + 301 + 4);
  // The menu's own 30-second time-out still asked again in between (each time blanking
  // the answer field), without a redraw.
  EXPECT_EQ(test::Count(sent, "Quit before playing"), 1);
  EXPECT_GE(test::Count(sent, "\x1B[14;27f\x1B[1;37;40m  \x1B[0m"), (took - 4) / 31);
}

TEST(IdleCaller, AtADealOrAnAmountIsRemovedFiveMinutesAfterTheLastKey) {
  struct Case {
    const char* name;
    std::string keys;  // at once: the start banner's key, and "b" for the amount prompt
    std::string late;  // 100 seconds in, the caller's last key
  };
  const Case cases[] = {
      {"deal prompt", " ", "x"},
      {"amount prompt", " b", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdleRun f;
    f.t.line.Deliver(c.keys);
    f.t.line.Deliver(c.late, 100);
    const int32_t took = f.SecondsUntilTheEnd([&] { PlayGame(f.t.door, f.g); });
    EXPECT_NE(f.t.line.Sent().find(kTimeoutMessage), std::string::npos);
    EXPECT_GE(took, 100 + 301 + 1);
    EXPECT_LE(took, 100 + 301 + 4);
    // A game the door ended is no game of the day.
    EXPECT_FALSE(f.t.dir.Has("SJSCOR.DAT"));
  }
}

}  // namespace
}  // namespace sj
