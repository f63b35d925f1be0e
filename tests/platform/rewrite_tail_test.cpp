// An append that first cuts off the end of the file; it says the file's stamp after it.
// (It takes no lock: its caller holds a lock file of its own.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

TEST(RewriteTail, CutsWhereTheTailSaysThenAppendsAndSaysTheStampAfter) {
  test::TempDir dir;
  FileSystem fs(dir.Path());
  dir.Write("Scores.dat", "whole\r\ncut sh");
  std::string seen;
  const FileStamp stamp = fs.RewriteTail("SCORES.DAT", [&](const FileReader& file) {
    seen = file.ReadAt(0, 100);
    return FileTail{7, "next\r\n"};
  });
  EXPECT_EQ(seen, "whole\r\ncut sh");
  EXPECT_EQ(dir.Read("Scores.dat"), "whole\r\nnext\r\n");
  EXPECT_EQ(stamp, fs.Stamp("scores.dat"));
  EXPECT_EQ(stamp.size, 13u);

  // A new file: the tail sees nothing. A keep past the end keeps everything.
  fs.RewriteTail("new.dat", [&](const FileReader& file) {
    seen = file.ReadAt(0, 100);
    return FileTail{99, "first\r\n"};
  });
  EXPECT_EQ(seen, "");
  fs.RewriteTail("new.dat", [](const FileReader&) { return FileTail{99, "second\r\n"}; });
  EXPECT_EQ(dir.Read("new.dat"), "first\r\nsecond\r\n");
}

TEST(RewriteTail, AFailedWritePutsTheOldContentBack) {
  test::TempDir dir;
  FileSystem fs(dir.Path());
  const std::string old = std::string(600, 'a') + "\r\n" + std::string(300, 'b');
  dir.Write("scores.dat", old);
  // The write fails past the first kilobyte, as on a full disk.
  EXPECT_EQ(test::InChildWithFileSizeLimit(1024,
                                           [&] {
                                             try {
                                               fs.RewriteTail("SCORES.DAT", [](const FileReader&) {
                                                 return FileTail{602, std::string(5000, 'z')};
                                               });
                                             } catch (const RuntimeError& e) {
                                               return static_cast<int>(e.number);
                                             }
                                             return 0;
                                           }),
            61);
  EXPECT_EQ(dir.Read("scores.dat"), old);
}

}  // namespace
}  // namespace hk
