// The once-a-day refusal stays readable: the built door holds it on the caller's screen
// for 3 seconds before the BBS gets the line back, a key ends the hold early, and the
// refusal's ending is otherwise as before (code 0, no drop-file write-back).
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/game_node.hpp"

namespace hk::test {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TEST(OnceADayHold, TheRefusalIsHeldUntilAKeyOrThreeSeconds) {
  GameNode node;
  {
    PtyProcess first = node.Start();
    size_t at = 0;
    ASSERT_TRUE(PlayQuickGame(first, at)) << first.Output();
    ASSERT_EQ(first.Wait(5000), 0);
  }
  const std::string doorSys = node.dir.Read("DOOR.SYS");

  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "a key" : "no key");
    PtyProcess again = node.Start();
    size_t at = 0;
    ASSERT_TRUE(Answer(again, at, "Quit before playing", "1")) << again.Output();
    ASSERT_TRUE(again.WaitFor("Sorry! You may only use this door once a day!", 10000, at));
    const int64_t shown = NowMs();
    if (key) {
      again.Drain(500);
      again.Send(" ");
      EXPECT_EQ(again.Wait(1500), 0);
      EXPECT_LT(NowMs() - shown, 2000);
    } else {
      EXPECT_EQ(again.Wait(5000), 0);
      const int64_t held = NowMs() - shown;
      EXPECT_GE(held, 2900);
      EXPECT_LE(held, 4000);
    }
    EXPECT_EQ(node.dir.Read("DOOR.SYS"), doorSys);
  }
}

}  // namespace
}  // namespace hk::test
