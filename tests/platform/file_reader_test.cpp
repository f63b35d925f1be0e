// A file read where it is asked for, in pieces, never whole; and the tail rewrite that
// cuts more than it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

TEST(FileReader, ReadsAnyRangeAndEverythingInPieces) {
  test::TempDir dir;
  FileSystem fs(dir.Path());
  std::string content;
  // Counting upwards keeps the text from repeating at a fixed distance, so a read from a wrong
  // offset shows.
  for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i) + ",";
  dir.Write("Big.dat", content);

  const FileReader file = fs.OpenReader("BIG.DAT");
  EXPECT_EQ(file.Size(), static_cast<int64_t>(content.size()));
  EXPECT_EQ(file.ReadAt(5, 10), content.substr(5, 10));
  // A range that crosses the end is cut to what exists, 3 bytes of the 10 asked for; one that
  // starts past the end gives an empty string, not an error.
  EXPECT_EQ(file.ReadAt(content.size() - 3, 10), content.substr(content.size() - 3));
  EXPECT_EQ(file.ReadAt(content.size() + 5, 10), "");
  // Starting at the size itself gives no bytes at all, so back and largest stay empty and 0.
  for (uint64_t from : {uint64_t{0}, uint64_t{70000}, uint64_t{content.size()}}) {
    std::string back;
    size_t largest = 0;
    file.ReadPieces(
        [&](std::string_view piece) {
          back += piece;
          largest = std::max(largest, piece.size());
        },
        from);
    EXPECT_EQ(back, content.substr(from));
    // With this limit the whole file takes at least four pieces, as 3 * 65536 is 196,608.
    EXPECT_LE(largest, 65536u);
  }

  // Gives 0 when the open succeeds, so a missing error fails the comparison.
  const auto errorOf = [&](const char* name) {
    try {
      fs.OpenReader(name);
    } catch (const RuntimeError& e) {
      return static_cast<int>(e.number);
    }
    return 0;
  };
  EXPECT_EQ(errorOf("missing.dat"), 53);
  ::mkdir((dir.Path() + "/sub").c_str(), 0755);
  EXPECT_EQ(errorOf("sub"), 75);
}

TEST(FileReader, ATailRewriteThatCutsMoreThanItWritesShortensTheFile) {
  test::TempDir dir;
  FileSystem fs(dir.Path());
  dir.Write("scores.dat", "whole\r\n" + std::string(5000, 'c'));
  // The callback sees the old file, 7 + 5000 bytes, and returns where the new tail starts and its
  // text. The result is 7 + 6 = 13 bytes, with none of the old tail behind it.
  fs.RewriteTail("SCORES.DAT", [](const FileReader& file) {
    EXPECT_EQ(file.Size(), 5007);
    return FileTail{7, "next\r\n"};
  });
  EXPECT_EQ(dir.Read("scores.dat"), "whole\r\nnext\r\n");

  // A derived file written without the flush is replaced all the same.
  fs.WriteAtomic("scores.dat", "new", false);
  EXPECT_EQ(dir.Read("scores.dat"), "new");
}

}  // namespace
}  // namespace hk
