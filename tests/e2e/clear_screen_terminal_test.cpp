// The screen clear on a caller's terminal that is no PC: the instructions' second page,
// as a VT100/xterm-like terminal (pyte) shows it, starts at the top row.
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_node.hpp"
#include "terminal/text.hpp"

namespace hk::test {
namespace {

// The lines of `text`, split at `end`.
std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
    lines.push_back(text.substr(at, next - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// What the terminal shows after the caller's `bytes`: its 25 rows (trailing blanks
// removed), then "cursor ROW COLUMN". Debian's own python3 carries python3-pyte.
std::vector<std::string> TerminalScreen(const std::string& bytes) {
  TempDir dir;
  const std::string file = dir.Write("caller.bin", bytes);
  const std::string command = "/usr/bin/python3 '" + std::string(SPLITJACK_SOURCE_DIR) +
                              "/tests/e2e/terminal_screen.py' '" + file + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  return Lines(out, "\n");
}

TEST(ClearScreenOnATerminal, InstructionsPageTwoStartsAtTheTopRow) {
  DoorNode node;
  PtyProcess door = node.Start();
  size_t at = 0;
  ASSERT_TRUE(Reply(door, at, "Quit before playing", "2")) << door.Output();
  ASSERT_TRUE(Reply(door, at, "to Exit", "\r")) << door.Output();  // the end of page 1
  ASSERT_TRUE(door.WaitFor("to Continue", 10000, at)) << door.Output();
  door.Drain(200);

  const std::vector<std::string> rows = TerminalScreen(door.Output());
  ASSERT_EQ(rows.size(), 26u);
  // Page 2 is the file's lines from the 22nd on, shown from row 1 down.
  const std::vector<std::string> page =
      Lines(ReadFile(std::string(SPLITJACK_SOURCE_DIR) + "/data/sjinstru.dat"), "\r\n");
  ASSERT_GT(page.size(), 21u);
  for (size_t i = 21; i < page.size(); ++i)
    EXPECT_EQ(rows[i - 21], TrimRight(page[i])) << "row " << i - 20;
  for (size_t row = page.size() - 21; row < 22; ++row) EXPECT_EQ(rows[row], "") << row + 1;
  EXPECT_NE(rows[22].find("Press <ENTER> to Continue"), std::string::npos) << rows[22];

  door.Send("\r");
  ASSERT_TRUE(Reply(door, at, "Quit before playing", "4")) << door.Output();
  EXPECT_EQ(door.Wait(10000), 0);
}

}  // namespace
}  // namespace hk::test
