// The command line's words as a BBS gives them: a configuration file whose path holds
// the letters of a keyword (a "local" or a "telnet" directory) makes none.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_node.hpp"

namespace hk::test {
namespace {

TEST(CommandLineWords, AConfigurationUnderLocalOrTelnetDirectoriesIsAPlainStdioRun) {
  for (const char* configName : {"usr/local/etc/node1.cfg", "srv/telnet/node1.cfg"}) {
    SCOPED_TRACE(configName);
    DoorNode node(configName);
    const std::string before = ReadFile(node.doorSys);
    PtyProcess door = node.Start({"Stdio"});
    size_t at = 0;
    // The caller gets the start-up and the menu: no local run, and no telnet negotiation
    // (it would come first, as IAC bytes).
    ASSERT_TRUE(Reply(door, at, "Quit before playing", "4")) << door.Output();
    EXPECT_EQ(door.Output().substr(0, 6), "\x0C \x1B[6n");
    EXPECT_EQ(door.Output().find('\xFF'), std::string::npos);
    EXPECT_EQ(door.Wait(10000), 0);
    // A remote run's orderly end writes the drop file back; a local run would not.
    EXPECT_NE(ReadFile(node.doorSys), before);
  }
}

// What one run of the built door in `dir` wrote on standard output and error, and its
// exit status; standard input is /dev/null.
struct DoorRun {
  std::string out, err;
  int status = -1;
};
DoorRun RunDoorWords(const TempDir& dir, const std::vector<std::string>& words) {
  std::string command = "cd '" + dir.Path() + "' && '" + SPLITJACK_BINARY + "'";
  for (const std::string& w : words) command += " '" + w + "'";
  command += " </dev/null >run.out 2>run.err";
  const int raw = std::system(command.c_str());
  DoorRun r{dir.Read("run.out"), dir.Read("run.err"), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
  return r;
}

TEST(CommandLineWords, WordsTheDoorDoesNotTakeGetTheUsageAndExitTwo) {
  struct Case {
    std::vector<std::string> words;
    int status;
    const char* onStdout;  // "" when nothing may be written there
    const char* onStderr;
  };
  const Case cases[] = {
      // No words: the usage, not the error screen a missing configuration gives.
      {{}, 2, "", "Usage: splitjack CONFIG"},
      {{"--frobnicate"}, 2, "", "unknown option --frobnicate\n\nSplit Jack 2.01"},
      {{"--stdio", "STDIO"}, 2, "", "unknown option --stdio"},
      {{"--"}, 2, "", "unknown option --"},
      {{"watch", "--list"}, 2, "", "unknown option --list\nUsage: splitjack watch"},
      {{"watch", "2", "--force"}, 2, "", "unknown option --force"},
      {{"watch", "--user"}, 2, "", "Usage: splitjack watch"},
      {{"--help"}, 0, "/%IRQ%     the IRQ from the environment variable IRQ", ""},
      {{"--help"}, 0, "  /n         the serial port's IRQ as one digit", ""},
      {{"--help"}, 0, "--version  the door's version", ""},
      // The caller encodings' words and lines, from their table.
      {{"--help"}, 0, "[TELNET] [UTF8 | CP437]\n                        [/n", ""},
      {{"--help"},
       0,
       "line carries raw telnet\n"
       "  UTF8       the caller's terminal takes UTF-8 (else the door measures it)\n"
       "  CP437      the caller's terminal takes CP437, the IBM PC character set\n"
       "  /n ",
       ""},
      {{"--version"}, 0, "splitjack 2.01\n", ""},
      {{"watch", "--help"}, 0, "Usage: splitjack watch [--user NAME] [NODE]\n", ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& w : c.words) shown += "[" + w + "]";
    SCOPED_TRACE(shown);
    TempDir dir;
    const DoorRun r = RunDoorWords(dir, c.words);
    EXPECT_EQ(r.status, c.status);
    if (*c.onStdout) {
      EXPECT_NE(r.out.find(c.onStdout), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
    }
    if (*c.onStderr) {
      EXPECT_NE(r.err.find(c.onStderr), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    // Refused before the start-up: no error log in the current directory.
    EXPECT_FALSE(dir.Has("HATCHKIT.ERR"));
  }
}

TEST(CommandLineWords, AMissingConfigurationStillGetsTheErrorScreenAndItsLog) {
  TempDir dir;
  const DoorRun r = RunDoorWords(dir, {"nothing-here.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(dir.Read("HATCHKIT.ERR").find("ERROR #"), std::string::npos);
}

TEST(CommandLineWords, AFileNamedLikeAnOptionIsTheConfiguration) {
  DoorNode node("--node1.cfg");
  PtyProcess door({SPLITJACK_BINARY, "--node1.cfg", "STDIO"}, node.dir.Path());
  size_t at = 0;
  ASSERT_TRUE(Reply(door, at, "Quit before playing", "4")) << door.Output();
  EXPECT_EQ(door.Wait(10000), 0);
}

}  // namespace
}  // namespace hk::test
