// A caller's name with control bytes (a BBS that does not filter names): what reaches
// another caller and the shared files is text without them, and the caller's own record
// still matches the caller (the once-a-day rule holds).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "play_to_game_over.hpp"
#include "terminal/text.hpp"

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

// The 25 rows of a VT100/xterm-like terminal (Debian's python3-pyte) after the caller's
// `bytes`, as UTF-8 text without trailing blanks.
std::vector<std::string> TerminalRows(const std::string& bytes) {
  TempDir dir;
  const std::string in = dir.Write("caller.bin", bytes);
  const std::string out = dir.Path() + "/screen.txt";
  const std::string script = std::string(SPLITJACK_SOURCE_DIR) + "/tests/e2e/terminal_screen.py";
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + in + "' >'" + out + "'").c_str()),
            0);
  std::vector<std::string> rows = SplitLines(ReadFile(out));
  rows.resize(25);
  return rows;
}

// Row `row` (1-based) of that terminal.
std::string TerminalRow(const std::string& bytes, int row) {
  return TerminalRows(bytes)[row - 1];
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

// Records and top-ten places written before names were cleaned: ESC and BEL, an OSC
// (window title), NUL and DEL, Ctrl-Z. The best of them leads.
const std::string kOldRecords = "Ev\x1B[2J\x07il\r\n 900 \r\n01-02-2026\r\n" +
                                std::string("Nul\0Del\x7F", 8) +
                                "\r\n 800 \r\n01-03-2026\r\n"
                                "Title\x1B]0;owned\x07\r\n 700 \r\n01-04-2026\r\n"
                                "Eof\x1A\r\n 600 \r\n01-05-2026\r\n";
const std::string kOldList =
    "sj201u.BLT\r\n 900 ,Ev\x1B[2J\x07il\r\n 700 ,Title\x1B]0;owned\x07\r\n"
    " 600 ,Eof\x1A\r\n" +
    [] {
      std::string rest;
      for (int p = 4; p <= 10; ++p) rest += "0,NO NAME\r\n";
      return rest;
    }();
// Their shown forms.
const std::vector<std::string> kOldShown = {"Ev?[2J?il", "Nul?Del?", "Title?]0;owned?", "Eof?"};

// The rows of `rows` that hold `text`.
int RowsWith(const std::vector<std::string>& rows, const std::string& text) {
  int n = 0;
  for (const std::string& r : rows) n += r.find(text) != std::string::npos;
  return n;
}

TEST(ControlBytesName, OldRecordsReachAnotherCallerAndTheSharedFilesWithoutThem) {
  DoorNode node;
  node.dir.Write("sjscor.dat", kOldRecords);
  node.dir.Write("sj201u.BUL", kOldList);
  SetCaller(node, "Night Owl");

  PtyProcess door = node.Start();
  size_t at = 0;
  ASSERT_TRUE(PlayToGameOver(door, at)) << door.Output();
  ASSERT_TRUE(Reply(door, at, "Would you like to see the Top Ten List?", "y"));
  ASSERT_TRUE(door.WaitFor("to Continue", 10000, at)) << door.Output().substr(at);
  const std::string toTopTen = door.Output();
  door.Send("\r");
  ASSERT_TRUE(door.WaitFor("PRESS ANY KEY TO RETURN TO", 10000, at));
  const std::string toScoreboard = door.Output();
  door.Send(" ");
  EXPECT_EQ(door.Wait(10000), 0);
  const std::string out = door.Output();

  // None of the old names' bytes reach the caller: no OSC (the door sends none of its
  // own), no name raw (the door's own BEL of the game's end stays).
  EXPECT_EQ(out.find("\x1B]"), std::string::npos);
  for (const std::string& raw :
       {std::string("Ev\x1B"), std::string("\x07il"), std::string("owned\x07"),
        std::string("Nul\0", 4), std::string("Del\x7F"), std::string("Eof\x1A")})
    EXPECT_EQ(out.find(raw), std::string::npos) << raw;
  // The best-player field (row 20 from column 17), the top-ten list and the scoreboard as
  // the caller's terminal shows them.
  const std::string board = out.substr(0, out.find("\x1B[20;73f"));
  EXPECT_EQ(TerminalRow(board, 20).substr(16, kOldShown[0].size()), kOldShown[0]);
  const std::vector<std::string> topTen = TerminalRows(toTopTen);
  for (const char* place : {" 2. Ev?[2J?il", " 3. Title?]0;owned?", " 4. Eof?"})
    EXPECT_EQ(RowsWith(topTen, place), 1) << place;
  const std::vector<std::string> scoreboard = TerminalRows(toScoreboard);
  for (const std::string& name : kOldShown) EXPECT_EQ(RowsWith(scoreboard, name + "."), 1) << name;

  // The shared files hold none of them either; the ANSI bulletin only its own colour and
  // cursor sequences.
  for (const char* file : {"sjtopscs.dat", "sj201u.BUL", "sj201u.BLT", "sj201uG.BLT"}) {
    std::string text = node.dir.Read(file);
    if (std::string(file) == "sj201uG.BLT") {
      for (size_t esc; (esc = text.find("\x1B[")) != std::string::npos;) {
        const size_t end = text.find_first_not_of("0123456789;", esc + 2);
        ASSERT_NE(end, std::string::npos) << file;
        ASSERT_TRUE(text[end] == 'm' || text[end] == 'C') << file << ": " << text.substr(esc, 12);
        text.erase(esc, end + 1 - esc);
      }
    }
    std::string controls;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "\r\n") == 0)
        ++i;
      else if (IsControlByte(text[i]))
        controls += text[i];
    }
    EXPECT_EQ(controls, "") << file;
  }
  EXPECT_NE(ToUpper(node.dir.Read("sj201u.BUL")).find("TITLE?]0;OWNED?"), std::string::npos);

  // The player file keeps its old records as they were, and the new one.
  EXPECT_EQ(node.dir.Read("sjscor.dat").substr(0, kOldRecords.size()), kOldRecords);
}

}  // namespace
}  // namespace hk::test
