// End-to-end runs of the built door as a BBS starts it: the caller on a pseudo-terminal
// (STDIO) with a DOOR.SYS, hang-ups by closing the line and by SIGHUP, and a LOCAL run
// whose terminal is the sysop's.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

namespace fs = std::filesystem;

// A node directory as a BBS prepares it: the door's data files, a DOOR.SYS and the
// door's configuration naming it.
struct Node {
  TempDir dir;
  std::string doorSys;
  std::string config;
  Node() {
    for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
      fs::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
    doorSys = dir.Write("node1/door.sys",
                        ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
    config = dir.Write("SPLIT.CFG", dir.Path() + "/NODE1/DOOR.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n");
  }
  PtyProcess Start(const std::string& words = "STDIO") {
    return PtyProcess({SPLITJACK_BINARY, config, words}, dir.Path());
  }
};

TEST(DoorRun, StdioCallerGetsStartUpAndMenuAndQuitWritesDropFileBack) {
  Node node;
  const std::string before = ReadFile(node.doorSys);
  PtyProcess door = node.Start();
  ASSERT_TRUE(door.WaitFor("Quit before playing", 10000)) << door.Output();
  // Start-up: DOOR.SYS asks for ANSI colour, but until the terminal has answered the
  // cursor-position request the screen is cleared with a form feed; the answer brings the
  // UTF-8 path probe (this terminal's answers say CP437) and its cleanup, then the game
  // clears the screen in ANSI and the menu follows.
  const std::string startUp =
      "\x0C \x1B[6n"
      "\x1B[6n\x1B[2;1H\xC2\xA2\x1B[6n\x1B[2;1H  \x1B[1;1H"
      "\x1B[1;37;40m\x1B[2J\x1B[H\x1B[1;37;40m\x1B[2J\x1B[H\x1B[9;25f";
  EXPECT_EQ(door.Output().substr(0, startUp.size()), startUp);
  door.Send("4");
  EXPECT_EQ(door.Wait(10000), 0);
  EXPECT_NE(door.Output().find("Thank you for using"), std::string::npos);
  const std::string after = ReadFile(node.doorSys);
  EXPECT_NE(after, before);
  EXPECT_EQ(after.substr(0, 7), "COM1:\r\n");
  EXPECT_TRUE(fs::exists(node.dir.Path() + "/node1/door.sys"));
  EXPECT_FALSE(fs::exists(node.dir.Path() + "/NODE1"));
}

TEST(DoorRun, HangUpByClosingTheLineOrBySighupWritesDropFileBack) {
  for (bool bySignal : {false, true}) {
    Node node;
    const std::string before = ReadFile(node.doorSys);
    PtyProcess door = node.Start();
    ASSERT_TRUE(door.WaitFor("Quit before playing", 10000)) << door.Output();
    if (bySignal) {
      door.Signal(SIGHUP);
    } else {
      door.CloseMaster();
    }
    EXPECT_EQ(door.Wait(3000), 0) << (bySignal ? "SIGHUP" : "close");
    const std::string after = ReadFile(node.doorSys);
    EXPECT_NE(after, before) << (bySignal ? "SIGHUP" : "close");
    EXPECT_EQ(after.substr(0, 7), "COM1:\r\n");
  }
}

TEST(DoorRun, LocalRunShowsStatusRowsAndObeysFunctionKeys) {
  TempDir dir;
  for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
    fs::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
  PtyProcess door({SPLITJACK_BINARY, "LOCAL"}, dir.Path());
  ASSERT_TRUE(door.WaitFor("Quit before playing", 10000)) << door.Output();
  ASSERT_TRUE(door.WaitFor("HOME=Help", 3000)) << door.Output();
  door.Send("\x1B[H");  // Home as xterm sends it: the sysop key help page
  EXPECT_TRUE(door.WaitFor("F10=Chat", 3000, door.Output().size()));
  door.Send("\x1B[19~");  // F8: back to the BBS
  EXPECT_EQ(door.Wait(5000), 0);
}

}  // namespace
}  // namespace hk::test
