// The built door with a caller whose BBS gives the most time a drop file can hold: the
// sysop's Up key on top of it keeps the caller in the door, and DOOR.SYS comes back with
// the top of the range instead of a wrapped, expired time.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "support/fd_caller.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

TEST(TimeLeftRun, UpKeyAt32767MinutesKeepsTheCallerAndWritesTheFigureBack) {
  TempDir dir;
  CopyDoorData(dir);
  std::vector<std::string> lines =
      SplitLines(ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
  lines[18] = "32767";
  std::string doorSys;
  for (const std::string& l : lines) doorSys += l + "\r\n";
  const std::string path = dir.Write("node1/DOOR.SYS", doorSys);
  const std::string config = dir.Write("SPLIT.CFG", path + "\r\nTest BBS\r\nJane\r\nDoe\r\n");

  HandleRun run({SPLITJACK_BINARY, config}, dir.Path());
  ASSERT_TRUE(run.caller.WaitFor("Quit before playing", 10000, 0)) << run.caller.Output();
  const size_t since = run.caller.Output().size();
  run.sysop.Send("\x1B[A");  // Up: five minutes more
  // The time checks run every second; two of them pass with the caller still there.
  run.sysop.Drain(2500);
  ASSERT_TRUE(run.sysop.Running());
  EXPECT_EQ(run.caller.Output().find("time has expired", since), std::string::npos);
  run.caller.Send("4");
  ASSERT_TRUE(run.caller.WaitFor("Thank you for using", 10000, since)) << run.caller.Output();
  EXPECT_EQ(run.sysop.Wait(5000), 0);
  const std::vector<std::string> now = SplitLines(ReadFile(path));
  ASSERT_EQ(now.size(), 52u);
  EXPECT_EQ(now[18], "32767");
}

}  // namespace
}  // namespace hk::test
