// A whole game as a caller plays it through a BBS: the caller on a pseudo-terminal with a
// DOOR.SYS, the menu, the instructions, the scoreboard, a game quit at the first deal,
// the files it leaves, and the refusal of a second game the same day.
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

// Continues the conversation: waits for `prompt` after `from`, then types `keys`.
bool Answer(PtyProcess& door, size_t& from, const std::string& prompt, const std::string& keys) {
  if (!door.WaitFor(prompt, 10000, from)) return false;
  from = door.Output().find(prompt, from) + prompt.size();
  door.Send(keys);
  return true;
}

TEST(GameRun, MenuInstructionsScoreboardAGameAndTheOnceADayRule) {
  TempDir dir;
  for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
    fs::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
  dir.Write("DOOR.SYS", ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
  const std::string config =
      dir.Write("SPLIT.CFG", dir.Path() + "/DOOR.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n");

  {
    PtyProcess door({SPLITJACK_BINARY, config, "STDIO"}, dir.Path());
    size_t at = 0;
    ASSERT_TRUE(Answer(door, at, "Quit before playing", "2")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "to Exit", "\r")) << door.Output();  // the first page
    ASSERT_TRUE(Answer(door, at, "to Continue", "\r")) << door.Output();
    // Back at the menu; no scoreboard exists before the first game.
    ASSERT_TRUE(Answer(door, at, "Quit before playing", "3")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "File not found!", "")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "Quit before playing", "1")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "PRESS ANY KEY TO START PLAY", " ")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "Pot = $", "q")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "GAME OVER", " ")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "Top Ten List? [Y/n]", "y")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "Top Ten Scores", "")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "to Continue", "\r")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "SPLIT-JACK SCORES", "")) << door.Output();
    ASSERT_TRUE(Answer(door, at, "PRESS ANY KEY TO RETURN TO Test BBS", " ")) << door.Output();
    EXPECT_EQ(door.Wait(5000), 0);
  }

  // The game's files: one record with the starting money as the total, the scoreboard
  // built from it, the top-ten list with the caller in first place and both bulletins.
  const std::string record = ReadFile(dir.Path() + "/SJSCOR.DAT");
  EXPECT_EQ(record.substr(0, 19), "Night Owl\r\n 1000 \r\n") << record;
  const std::string board = ReadFile(dir.Path() + "/sjtopscs.dat");
  EXPECT_EQ(board.substr(0, 68),
            "**********************SPLIT-JACK SCORES***************************\r\n");
  EXPECT_EQ(board.substr(68, 40), "Night Owl........... 1000...............");
  const std::string list = ReadFile(dir.Path() + "/sj201u.BUL");
  EXPECT_EQ(list.substr(0, 12), "sj201u.BLT\r\n");
  EXPECT_EQ(list.substr(12, 20), " 1000 ,Night Owl\r\n 0");
  EXPECT_TRUE(dir.Has("sj201u.BLT"));
  EXPECT_TRUE(dir.Has("sj201uG.BLT"));

  // A second game the same day is refused, and the door ends without writing anything.
  const std::string doorSys = ReadFile(dir.Path() + "/DOOR.SYS");
  PtyProcess again({SPLITJACK_BINARY, config, "STDIO"}, dir.Path());
  size_t at = 0;
  ASSERT_TRUE(Answer(again, at, "Quit before playing", "1")) << again.Output();
  EXPECT_TRUE(again.WaitFor("Sorry! You may only use this door once a day!", 10000, at));
  EXPECT_EQ(again.Wait(5000), 0);
  EXPECT_EQ(ReadFile(dir.Path() + "/DOOR.SYS"), doorSys);
  EXPECT_EQ(ReadFile(dir.Path() + "/SJSCOR.DAT"), record);
}

}  // namespace
}  // namespace hk::test
