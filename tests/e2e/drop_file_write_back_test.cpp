// The built door hands back the drop files of today's BBS software the way they came:
// Synchronet's nineteen-line TRIBBS.SYS keeps its alias, a DOS end-of-file byte adds no
// line, and WWIV's "Never." stays a word.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

// Runs the door on a STDIO caller with `file` holding `content`, quits at the menu and
// returns the drop file as written back.
std::string QuitAndReadBack(const std::string& file, const std::string& content) {
  TempDir dir;
  CopyDoorData(dir);
  const std::string path = dir.Write("node1/" + file, content);
  const std::string config = dir.Write("SPLIT.CFG", path + "\r\nTest BBS\r\nJane\r\nDoe\r\n");
  PtyProcess door({SPLITJACK_BINARY, config, "STDIO"}, dir.Path());
  EXPECT_TRUE(door.WaitFor("Quit before playing", 10000)) << door.Output();
  door.Send("4");
  EXPECT_TRUE(door.WaitFor("Thank you for using", 10000)) << door.Output();
  EXPECT_EQ(door.Wait(10000), 0);
  return ReadFile(path);
}

std::string Synchronet(const std::string& file) {
  return ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/" + file);
}

TEST(DropFileWriteBack, SynchronetsTribbsSysComesBackWithNineteenLines) {
  const std::vector<std::string> out =
      SplitLines(QuitAndReadBack("TRIBBS.SYS", Synchronet("TRIBBS.SYS")));
  ASSERT_EQ(out.size(), 19u);
  EXPECT_EQ(out[18], "Night Owl");
}

TEST(DropFileWriteBack, DorinfoEndingInCtrlZComesBackWithItsTwelveLines) {
  const std::string out = QuitAndReadBack("DORINFO1.DEF", Synchronet("DORINFO1.DEF") + "\x1A");
  EXPECT_EQ(SplitLines(out).size(), 12u);
  EXPECT_EQ(out.find('\x1A'), std::string::npos);
}

TEST(DropFileWriteBack, DoorSysLastCallNeverStaysAsRead) {
  std::vector<std::string> lines = SplitLines(Synchronet("DOOR.SYS"));
  lines[16] = "Never.";
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  const std::vector<std::string> out = SplitLines(QuitAndReadBack("DOOR.SYS", text));
  ASSERT_EQ(out.size(), 52u);
  EXPECT_EQ(out[16], "Never.");
}

}  // namespace
}  // namespace hk::test
