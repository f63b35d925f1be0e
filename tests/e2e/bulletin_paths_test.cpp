// The top-ten list's first line written the Linux way: an absolute path and a relative
// one whose directory has a "." in its name. After a game both bulletins stand beside
// the named path, and no bulletin is written anywhere else.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/game_node.hpp"

namespace hk::test {
namespace {

namespace fs = std::filesystem;

// Every file below `root` that holds a bulletin's title line, relative to `root`.
std::vector<std::string> BulletinsBelow(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    if (ReadFile(e.path().string()).find("Split Jack Top Ten Scores") != std::string::npos)
      found.push_back(fs::relative(e.path(), root).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(BulletinPaths, LinuxPathsGetBothBulletinsBesideThem) {
  for (bool absolute : {true, false}) {
    SCOPED_TRACE(absolute ? "absolute" : "relative");
    GameNode node;
    const std::string dirName = absolute ? "abs/dir" : "rel.dir";
    fs::create_directories(node.dir.Path() + "/" + dirName);
    const std::string named = absolute ? node.dir.Path() + "/abs/dir/BLT7" : "rel.dir/BLT7";
    std::string list = named + "\r\n";
    for (int p = 0; p < 10; ++p) list += "0,NO NAME\r\n";
    node.dir.Write("sj201u.BUL", list);

    PtyProcess door = node.Start();
    size_t at = 0;
    ASSERT_TRUE(PlayQuickGame(door, at)) << door.Output();
    EXPECT_EQ(door.Wait(5000), 0);

    EXPECT_EQ(BulletinsBelow(node.dir.Path()),
              (std::vector<std::string>{dirName + "/BLT7", dirName + "/BLT7G"}));
    EXPECT_EQ(node.dir.Read(dirName + "/BLT7G").substr(0, 11), "\x1B[1;37;40m\x1B");
    EXPECT_NE(node.dir.Read(dirName + "/BLT7").find(" 1. Night Owl"), std::string::npos);
    // The list keeps naming the bulletin as the sysop wrote it, and nothing went wrong.
    EXPECT_EQ(node.dir.Read("sj201u.BUL").substr(0, named.size() + 2), named + "\r\n");
    EXPECT_FALSE(node.dir.Has("HATCHKIT.ERR"));
  }
}

}  // namespace
}  // namespace hk::test
