// A player file whose last record was cut short (a crash, a full disk, an old copy): after
// the next game the file holds whole, aligned records, the scoreboard reads each of them,
// and the error log says what was dropped.
#include <string>

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "support/game_node.hpp"

namespace hk::test {
namespace {

TEST(CutPlayerFile, TheNextGameLeavesWholeAlignedRecords) {
  const std::string whole = "Al Pha\r\n 500 \r\n06-01-2026\r\nBe Ta\r\n 300 \r\n06-02-2026\r\n";
  struct Case {
    const char* name;
    std::string cut;
    std::string noted;  // the dropped lines as the error log quotes them
  };
  const Case cases[] = {
      {"date missing", "Cut Short\r\n 700 \r\n", "\"Cut Short\" \" 700 \""},
      {"cut inside the total", "Cut Short\r\n 7", "\"Cut Short\" \" 7\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameNode node;
    node.dir.Write("sjscor.dat", whole + c.cut);
    PtyProcess door = node.Start();
    size_t at = 0;
    ASSERT_TRUE(PlayQuickGame(door, at)) << door.Output();
    EXPECT_EQ(door.Wait(5000), 0);

    const std::string after = node.dir.Read("sjscor.dat");
    ASSERT_EQ(after.substr(0, whole.size()), whole);
    const std::vector<std::string> added = SplitLines(after.substr(whole.size()));
    ASSERT_EQ(added.size(), 3u) << after;
    EXPECT_EQ(added[0], "Night Owl");
    EXPECT_EQ(added[1], " 1000 ");
    EXPECT_EQ(added[2].size(), 10u);
    EXPECT_EQ(after.substr(after.size() - 2), "\r\n");

    // Every whole record on the scoreboard, highest first; the cut one nowhere.
    const std::vector<std::string> board = SplitLines(node.dir.Read("sjtopscs.dat"));
    ASSERT_EQ(board.size(), 4u);
    EXPECT_EQ(board[1].substr(0, 40), "Night Owl........... 1000...............");
    EXPECT_EQ(board[2].substr(0, 40), "Al Pha.............. 500................");
    EXPECT_EQ(board[3].substr(0, 40), "Be Ta............... 300................");

    const std::string log = node.dir.Read("HATCHKIT.ERR");
    EXPECT_EQ(log.find("Split Jack: dropped a cut record (" + std::to_string(c.cut.size()) +
                       " bytes) from the end of SJSCOR.DAT: " + c.noted + " ON "),
              0u)
        << log;
  }
}

}  // namespace
}  // namespace hk::test
