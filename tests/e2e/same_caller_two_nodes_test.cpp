// One caller on two nodes of one game directory at once: while the first node plays, the
// second is refused as a second game of the day would be (held, code 0, no drop-file
// write-back) and the first game's record is the only one; another caller plays meanwhile.
// A node killed or hung up in the middle of a game lets the caller play again.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "support/game_node.hpp"

namespace hk::test {
namespace {

constexpr const char* kRefusal = "Sorry! You may only use this door once a day!";

// How many records of `name` a player file holds.
int RecordsOf(const std::string& playerFile, const std::string& name) {
  int n = 0;
  for (size_t at = playerFile.find(name + "\r\n"); at != std::string::npos;
       at = playerFile.find(name + "\r\n", at + 1))
    if (at == 0 || playerFile[at - 1] == '\n') ++n;
  return n;
}

// Another node of the same game directory: its own DOOR.SYS, for `caller`, and its
// configuration naming it.
struct OtherNode {
  const GameNode& game;
  std::string doorSys;
  std::string config;

  OtherNode(const GameNode& g, int node, const std::string& caller) : game(g) {
    std::string text = ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS");
    const auto replaceLine = [&text](int number, const std::string& with) {
      size_t begin = 0;
      for (int i = 1; i < number; ++i) begin = text.find('\n', begin) + 1;
      text.replace(begin, text.find('\n', begin) - begin, with);
    };
    const std::string n = std::to_string(node);
    replaceLine(4, n);
    replaceLine(10, caller);
    doorSys = g.dir.Write("node" + n + "/DOOR.SYS", text);
    config = g.dir.Write("NODE" + n + ".CFG", doorSys + "\r\nTest BBS\r\nJane\r\nDoe\r\n");
  }
  PtyProcess Start() const {
    return PtyProcess({SPLITJACK_BINARY, config, "STDIO"}, game.dir.Path());
  }
};

// Plays node 1 up to the first prompt of the game: the once-a-day check is behind it.
bool IntoTheGame(PtyProcess& door, size_t& at) {
  return Answer(door, at, "Quit before playing", "1") &&
         door.WaitFor("PRESS ANY KEY TO START PLAY", 10000, at);
}

// The rest of a game from its first prompt: quit at the first deal, decline the top-ten
// list, a key at the scoreboard.
bool FinishGame(PtyProcess& door, size_t& at) {
  return Answer(door, at, "PRESS ANY KEY TO START PLAY", " ") && Answer(door, at, "Pot = $", "q") &&
         Answer(door, at, "GAME OVER", " ") && Answer(door, at, "Top Ten List? [Y/n]", "n") &&
         Answer(door, at, "PRESS ANY KEY TO RETURN TO", " ");
}

TEST(SameCallerTwoNodes, TheSecondNodeIsRefusedWhileTheFirstPlaysAndOneRecordIsWritten) {
  GameNode game;
  const OtherNode same(game, 2, "Night Owl");
  const OtherNode other(game, 3, "Early Bird");
  PtyProcess first = game.Start();
  size_t at1 = 0;
  ASSERT_TRUE(IntoTheGame(first, at1)) << first.Output();

  {
    const std::string doorSys = ReadFile(same.doorSys);
    PtyProcess second = same.Start();
    size_t at = 0;
    ASSERT_TRUE(Answer(second, at, "Quit before playing", "1")) << second.Output();
    ASSERT_TRUE(second.WaitFor(kRefusal, 10000, at)) << second.Output();
    const int64_t shown = MonotonicMs();
    EXPECT_EQ(second.Wait(6000), 0);
    EXPECT_GE(MonotonicMs() - shown, 2900) << "the refusal was not held";
    EXPECT_EQ(second.Output().find("PRESS ANY KEY TO START PLAY"), std::string::npos);
    EXPECT_EQ(ReadFile(same.doorSys), doorSys) << "the refused node wrote its drop file";
  }
  {
    // Another caller on another node meanwhile plays a whole game.
    PtyProcess second = other.Start();
    size_t at = 0;
    ASSERT_TRUE(PlayQuickGame(second, at)) << second.Output();
    EXPECT_EQ(second.Wait(5000), 0);
    EXPECT_EQ(second.Output().find(kRefusal), std::string::npos);
  }

  ASSERT_TRUE(FinishGame(first, at1)) << first.Output();
  EXPECT_EQ(first.Wait(5000), 0);
  const std::string records = game.dir.Read("SJSCOR.DAT");
  EXPECT_EQ(RecordsOf(records, "Night Owl"), 1) << records;
  EXPECT_EQ(RecordsOf(records, "Early Bird"), 1) << records;
  EXPECT_EQ(game.dir.Read("HATCHKIT.ERR"), "");
}

TEST(SameCallerTwoNodes, ANodeKilledOrHungUpInTheGameLetsTheCallerPlayAgain) {
  struct Case {
    const char* what;
    int signal;  // 0: the caller hangs up
  };
  for (const Case c : {Case{"kill -9", SIGKILL}, Case{"hang-up", 0}}) {
    SCOPED_TRACE(c.what);
    GameNode game;
    const OtherNode same(game, 2, "Night Owl");
    PtyProcess first = game.Start();
    size_t at1 = 0;
    ASSERT_TRUE(IntoTheGame(first, at1)) << first.Output();
    {
      // Held while node 1 plays (a key ends the refusal's hold).
      PtyProcess refused = same.Start();
      size_t at = 0;
      ASSERT_TRUE(Answer(refused, at, "Quit before playing", "1")) << refused.Output();
      ASSERT_TRUE(Answer(refused, at, kRefusal, " ")) << refused.Output();
      EXPECT_EQ(refused.Wait(5000), 0);
    }
    if (c.signal != 0) {
      first.Signal(c.signal);
    } else {
      first.CloseMaster();
    }
    EXPECT_GE(first.Wait(5000), 0);

    PtyProcess second = same.Start();
    size_t at = 0;
    ASSERT_TRUE(PlayQuickGame(second, at)) << second.Output();
    EXPECT_EQ(second.Wait(5000), 0);
    EXPECT_EQ(second.Output().find(kRefusal), std::string::npos);
    const std::string records = game.dir.Read("SJSCOR.DAT");
    EXPECT_EQ(RecordsOf(records, "Night Owl"), 1) << records;
  }
}

}  // namespace
}  // namespace hk::test
