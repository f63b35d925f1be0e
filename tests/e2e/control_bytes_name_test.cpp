// A caller's name with control bytes (a BBS that does not filter names): what reaches
// another caller and the shared files is text without them, and the caller's own record
// still matches the caller (the once-a-day rule holds).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.hpp"
#include "play_to_game_over.hpp"

namespace hk::test {
namespace {

// ESC [2J (clears a terminal's screen) and BEL in a name.
const std::string kHostileName = "Ev\x1B[2J\x07il";
// What stands for it: each control byte as "?".
const std::string kShownName = "Ev?[2J?il";

// The node's DOOR.SYS with `caller` as line 10.
void SetCaller(const DoorNode& node, const std::string& caller) {
  std::vector<std::string> lines = SplitLines(ReadFile(node.doorSys));
  lines[9] = caller;
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  node.dir.Write("node1/door.sys", text);
}

// Row `row` (1-based) of a VT100/xterm-like terminal (Debian's python3-pyte) after the
// caller's `bytes`.
std::string TerminalRow(const std::string& bytes, int row) {
  TempDir dir;
  const std::string in = dir.Write("caller.bin", bytes);
  const std::string out = dir.Path() + "/screen.txt";
  const std::string script = std::string(SPLITJACK_SOURCE_DIR) + "/tests/e2e/terminal_screen.py";
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + in + "' >'" + out + "'").c_str()),
            0);
  const std::vector<std::string> rows = SplitLines(ReadFile(out));
  return rows.size() > static_cast<size_t>(row) ? rows[row - 1] : "";
}

// Plays a whole game to the door's end; the caller's bytes.
std::string PlayGame(const DoorNode& node) {
  PtyProcess door = node.Start();
  size_t at = 0;
  EXPECT_TRUE(PlayToGameOver(door, at)) << door.Output();
  EXPECT_TRUE(Reply(door, at, "Would you like to see the Top Ten List?", "n"));
  EXPECT_TRUE(Reply(door, at, "PRESS ANY KEY TO RETURN TO", " "));
  EXPECT_EQ(door.Wait(10000), 0);
  return door.Output();
}

TEST(ControlBytesName, ReachesOtherCallersAndSharedFilesAsTextWithoutThem) {
  DoorNode node;
  SetCaller(node, kHostileName);
  PlayGame(node);

  // Another caller sees the best player's name as text, and the scoreboard with it.
  SetCaller(node, "Night Owl");
  const std::string other = PlayGame(node);
  EXPECT_EQ(other.find("Ev\x1B"), std::string::npos);
  // The board as the first deal shows it: the best player's name in row 20 from column 17.
  const std::string board = other.substr(0, other.find("\x1B[20;73f"));
  EXPECT_EQ(TerminalRow(board, 20).substr(16, kShownName.size()), kShownName);

  for (const char* file :
       {"SJSCOR.DAT", "sjtopscs.dat", "sj201u.BUL", "sj201u.BLT", "sj201uG.BLT"}) {
    const std::string text = node.dir.Read(file);
    EXPECT_EQ(text.find("Ev\x1B"), std::string::npos) << file;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << file;
    EXPECT_NE(ToUpper(text).find(ToUpper(kShownName)), std::string::npos) << file << ": " << text;
  }

  // The caller's own record matches the caller: the same day, the door refuses.
  SetCaller(node, kHostileName);
  PtyProcess again = node.Start();
  size_t at = 0;
  ASSERT_TRUE(Reply(again, at, "Quit before playing", "1")) << again.Output();
  EXPECT_TRUE(again.WaitFor("Sorry! You may only use this door once a day!", 10000, at))
      << again.Output().substr(at);
  EXPECT_EQ(again.Wait(10000), 0);
}

}  // namespace
}  // namespace hk::test
