// The built door at a game's end with a damaged top-ten list sj201u.BUL: it is rebuilt
// as a missing one would be, with a line in HATCHKIT.ERR, and the game ends as usual;
// nothing is written under a name taken from the damage.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "play_to_game_over.hpp"

namespace hk::test {
namespace {

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

TEST(DamagedTopTen, IsRebuiltAtTheGamesEndWithALineInTheLog) {
  // Twelve lines of bytes of every value but LF, NUL and ESC among them.
  std::string garbage;
  for (int i = 0; i < 12 * 50; ++i) {
    const char c = static_cast<char>((i * 37 + i / 7) & 0xFF);
    garbage += i % 50 == 49 ? '\n' : c == '\n' ? '\0' : c;
  }
  std::string places;
  for (int p = 0; p < 10; ++p) places += std::to_string(p) + ",Place\r\n";
  const struct {
    const char* what;
    std::string list;
  } cases[] = {
      {"binary garbage", garbage},
      {"three lines", "sj201u.BLT\r\n100 ,Old One\r\n0,NO NAME\r\n"},
      {"an empty first line", "\r\n" + places},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    node.dir.Write("sj201u.BUL", c.list);
    const std::set<std::string> before = Entries(node.dir.Path());
    PtyProcess door = node.Start();
    size_t at = 0;
    ASSERT_TRUE(PlayToGameOver(door, at)) << door.Output();
    ASSERT_TRUE(Reply(door, at, "Would you like to see the Top Ten List?", "n"))
        << door.Output().substr(at);
    ASSERT_TRUE(Reply(door, at, "PRESS ANY KEY TO RETURN TO", " ")) << door.Output().substr(at);
    EXPECT_EQ(door.Wait(10000), 0);

    const std::vector<std::string> list = SplitLines(node.dir.Read("sj201u.BUL"));
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[0], "sj201u.BLT");
    EXPECT_NE(list[1].find(","), std::string::npos);
    EXPECT_EQ(list[10], " 0 ,NO NAME");
    const std::string log = node.dir.Read("HATCHKIT.ERR");
    EXPECT_EQ(log.rfind("Split Jack: rebuilt the damaged top-ten list sj201u.BUL (", 0), 0u) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // What the game adds: the record, the scoreboard, the bulletins, the locks, the
    // callers' claims, the log (and the directory of the node's sysop socket, which every remote
    // run makes).
    std::set<std::string> added;
    for (const std::string& n : Entries(node.dir.Path()))
      if (!before.count(n)) added.insert(n);
    EXPECT_EQ(added, (std::set<std::string>{"SJSCOR.DAT", "sjtopscs.dat", "sj201u.BLT",
                                            "sj201uG.BLT", "sj201u.LCK", "SJSCOR.LCK", "sj201u.CLM",
                                            "HATCHKIT.ERR", "watch", "sjscor.idx"}));
  }
}

}  // namespace
}  // namespace hk::test
