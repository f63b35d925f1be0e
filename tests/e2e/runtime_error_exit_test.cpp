// The exit code of a run-time error: the one of the normal end, so that no BBS takes it
// for a hang-up; the error itself is in HATCHKIT.ERR.
#include <string>

#include <gtest/gtest.h>

#include "door_node.hpp"

namespace hk::test {
namespace {

TEST(RuntimeErrorExit, AnEmptyInstructionsFileEndsWithTheNormalEndsCode) {
  // The normal end: the caller quits from the menu.
  DoorNode quit;
  PtyProcess normal = quit.Start();
  size_t at = 0;
  ASSERT_TRUE(Reply(normal, at, "Quit before playing", "4")) << normal.Output();
  const int normalCode = normal.Wait(10000);
  EXPECT_EQ(normalCode, 0);

  // The instructions file is empty: its first read fails with "Input Past End".
  DoorNode node;
  node.dir.Write("sjinstru.dat", "");
  const std::string before = ReadFile(node.doorSys);
  PtyProcess door = node.Start();
  at = 0;
  ASSERT_TRUE(Reply(door, at, "Quit before playing", "2")) << door.Output();
  EXPECT_EQ(door.Wait(10000), normalCode);
  const std::string log = node.dir.Read("HATCHKIT.ERR");
  EXPECT_EQ(log.rfind("Hatchkit: ERROR #  62  in Line ", 0), 0u) << log;
  EXPECT_EQ(ReadFile(node.doorSys), before);  // no write-back on this path
}

}  // namespace
}  // namespace hk::test
