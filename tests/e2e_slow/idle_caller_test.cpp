// A caller who walks away from the menu, in real time: the built door on a
// pseudo-terminal with a DOOR.SYS removes the caller with the keyboard time-out between
// 300 and 310 seconds after the last key, through the orderly exit.
#include <chrono>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "support/game_node.hpp"

namespace hk::test {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TEST(IdleCallerRealTime, AtTheMenuIsRemovedBetween300And310SecondsAfterTheLastKey) {
  GameNode node;
  const std::string doorSys = node.dir.Read("DOOR.SYS");
  PtyProcess door = node.Start();
  ASSERT_TRUE(door.WaitFor("Quit before playing", 10000)) << door.Output();
  door.Drain(1000);

  // The last key: no choice of the menu, which asks again (and again after each of its
  // own 30-second time-outs).
  const size_t from = door.Output().size();
  door.Send("7");
  const int64_t lastKey = NowMs();
  ASSERT_TRUE(door.WaitFor("Keyboard timeout after 5.0 minutes . . .", 330000, from))
      << door.Output().substr(from);
  const int64_t removedAfter = NowMs() - lastKey;
  EXPECT_GE(removedAfter, 300000);
  EXPECT_LE(removedAfter, 310000);

  EXPECT_EQ(door.Wait(10000), 0);
  EXPECT_NE(door.Output().find("Thank you for using", from), std::string::npos);
  EXPECT_NE(node.dir.Read("DOOR.SYS"), doorSys);  // written back
  std::cout << "removed " << removedAfter << " ms after the last key\n";
}

}  // namespace
}  // namespace hk::test
