/*
 * Checks the file layer that lets DOS-style names, with backslashes, drive letters and any case,
 * work on a case-sensitive file system. Each fixture test gets a temporary directory and a
 * FileSystem rooted there, plants files under one spelling, asks for them under another and then
 * looks at the directory itself. Failures are compared by the error number that is thrown, with 0
 * standing for no error. Replacing, appending and locking are also checked for what they leave
 * behind: names, modes, links and stray files.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "platform/program_end.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

using test::ErrorOf;
using test::TempDir;

// The names in a directory, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  // The iterator gives entries in no fixed order, hence the sort. It also returns names that start
  // with a dot, so a leftover temporary would show up in the comparisons.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A line ends at LF, and one CR just before it goes too, so "x\r\r\n" keeps its first CR. A CR
// elsewhere is text. A last line without an end still counts, while an empty text has no lines at
// all.
TEST(SplitLines, LineEndsAndLastLine) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V lines;
  } cases[] = {
      {"a\r\nb\r\n", V{"a", "b"}},
      {"a\nb\n", V{"a", "b"}},
      {"a\r\nb", V{"a", "b"}},
      {"a\r\n\r\nb\r\n", V{"a", "", "b"}},
      {"x\ry\r\n", V{"x\ry"}},
      {"x\r\r\n", V{"x\r"}},
      {"\r\n", V{""}},
      {"", V{}},
      {"tail\r", V{"tail\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(SplitLines, LongLineIsCutAndTheNextLineSurvives) {
  const std::string text = std::string(10000, 'x') + "\r\nnext\r\n";
  // The first 100 characters are kept and the other 9,900 are dropped up to the line end; they do
  // not become further lines.
  const auto lines = SplitLines(text, 100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(100, 'x'));
  EXPECT_EQ(lines[1], "next");
}

class FilesTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FileSystem fs_{dir_.Path()};
};

TEST_F(FilesTest, NamesMatchExistingEntriesWithoutRegardToCase) {
  dir_.Write("sjscor.dat", "scores");
  dir_.Write("Node1/door.sys", "drop");
  EXPECT_EQ(fs_.Resolve("SJSCOR.DAT"), dir_.Path() + "/sjscor.dat");
  EXPECT_EQ(fs_.ReadAll("SJSCOR.DAT"), "scores");
  EXPECT_EQ(fs_.Resolve("NODE1\\DOOR.SYS"), dir_.Path() + "/Node1/door.sys");
  // Both separators may be mixed, and "." components fall away.
  EXPECT_EQ(fs_.Resolve(".\\node1/./Door.Sys"), dir_.Path() + "/Node1/door.sys");

  // An absolute DOS name with a drive, every component in the wrong case.
  std::string dosAbsolute = "C:" + Upper(dir_.Path()) + "\\NODE1\\DOOR.SYS";
  // The name now reads like C:\TMP\X\NODE1\DOOR.SYS. The drive is ignored and the rest is matched
  // from the root, so the directories above the test's own are found by case as well.
  std::replace(dosAbsolute.begin(), dosAbsolute.end(), '/', '\\');
  EXPECT_EQ(fs_.Resolve(dosAbsolute), dir_.Path() + "/Node1/door.sys");
  EXPECT_TRUE(fs_.Exists(dosAbsolute));
  EXPECT_EQ(fs_.Size(dosAbsolute), 4);
}

// 'A' is 65 and 'a' is 97, so A.TXT wins even when a.txt is asked for exactly; otherwise two
// spellings of one name could reach two files.
TEST_F(FilesTest, NamesDifferingOnlyInCaseResolveToTheFirstInByteOrderWhateverTheSpelling) {
  dir_.Write("a.txt", "lower");
  dir_.Write("A.TXT", "upper");
  for (const char* asked : {"a.txt", "A.TXT", "A.txt"})
    EXPECT_EQ(fs_.Resolve(asked), dir_.Path() + "/A.TXT") << asked;
}

TEST_F(FilesTest, MissingComponentsKeepTheirAskedCase) {
  dir_.Write("Node1/door.sys", "");
  EXPECT_EQ(fs_.Resolve("NODE1\\New.Dat"), dir_.Path() + "/Node1/New.Dat");
  // Once a component is missing there is nothing below it to match against, so NODE1 stays as
  // asked although a Node1 exists one level up.
  EXPECT_EQ(fs_.Resolve("NoDir\\NODE1"), dir_.Path() + "/NoDir/NODE1");
  fs_.WriteAtomic("SJTopScs.DAT", "top");
  EXPECT_EQ(Entries(dir_.Path()), (std::vector<std::string>{"Node1", "SJTopScs.DAT"}));
  EXPECT_EQ(dir_.Read("SJTopScs.DAT"), "top");
}

TEST_F(FilesTest, ExistsAndSizeOnlyForRegularFiles) {
  dir_.Write("sub/file.txt", "12345");
  EXPECT_TRUE(fs_.Exists("SUB\\FILE.TXT"));
  EXPECT_FALSE(fs_.Exists("SUB"));
  EXPECT_FALSE(fs_.Exists("missing.txt"));
  // An empty name or a missing directory is a plain "no" here, whereas ReadAll throws for both.
  EXPECT_FALSE(fs_.Exists(""));
  EXPECT_EQ(fs_.Size("sub/FILE.txt"), 5);
  EXPECT_EQ(fs_.Size("missing.txt"), std::nullopt);
  EXPECT_EQ(fs_.Size("nodir/missing.txt"), std::nullopt);
  EXPECT_EQ(fs_.Size("SUB"), std::nullopt);
}

TEST_F(FilesTest, ReadAllStopsAtTheBoundAndReadLinesSplits) {
  dir_.Write("t.txt", "one\r\ntwo\r\n");
  // The bound counts bytes and may fall inside a line end: four bytes of "one\r\n" include the CR
  // but not the LF.
  EXPECT_EQ(fs_.ReadAll("T.TXT", 4), "one\r");
  EXPECT_EQ(fs_.ReadLines("T.TXT"), (std::vector<std::string>{"one", "two"}));
}

// The number depends on where the name fails: a missing last component is 53, a missing or
// unusable directory on the way is 76, a directory in a file's place is 75 and a name that cannot
// be used is 64.
TEST_F(FilesTest, FailuresThrowTheirErrorClass) {
  dir_.Write("file.txt", "x");
  dir_.Write("sub/inner.txt", "x");
  struct Case {
    const char* what;
    std::function<void()> call;
    int number;
  } cases[] = {
      {"missing file", [&] { fs_.ReadAll("nothere.txt"); }, 53},
      {"missing directory", [&] { fs_.ReadAll("nodir\\file.txt"); }, 76},
      {"file used as a directory", [&] { fs_.ReadAll("file.txt\\x"); }, 76},
      {"a directory read as a file", [&] { fs_.ReadAll("SUB"); }, 75},
      {"empty name", [&] { fs_.ReadAll(""); }, 64},
      {"drive only", [&] { fs_.ReadAll("C:"); }, 64},
      {"name too long", [&] { fs_.ReadAll(std::string(300, 'n')); }, 64},
      {"write into a missing directory", [&] { fs_.WriteAtomic("nodir\\new.txt", "x"); }, 76},
      {"write over a directory", [&] { fs_.WriteAtomic("sub", "x"); }, 75},
      {"write a name too long", [&] { fs_.WriteAtomic(std::string(300, 'n'), "x"); }, 64},
      {"append into a missing directory", [&] { fs_.Append("nodir\\log.txt", "x"); }, 76},
      {"lock in a missing directory", [&] { FileLock lock(fs_, "nodir\\lock"); }, 76},
      {"remove a directory", [&] { fs_.Remove("sub"); }, 75},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.number) << c.what;
  // The refused writes, appends and locks must not have created anything, nor the refused Remove
  // deleted the directory.
  EXPECT_EQ(Entries(dir_.Path()), (std::vector<std::string>{"file.txt", "sub"}));
}

TEST_F(FilesTest, UnreadableFileIsPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = dir_.Write("secret.txt", "x");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(ErrorOf([&] { fs_.ReadAll("SECRET.TXT"); }), 70);
  // The file is there but cannot be read, and that counts as not existing.
  EXPECT_FALSE(fs_.Exists("SECRET.TXT"));
}

TEST_F(FilesTest, WriteAtomicKeepsModeAndFoundName) {
  const std::string path = dir_.Write("Sjscor.dat", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  fs_.WriteAtomic("SJSCOR.DAT", "new content");
  // The new content takes the name that was found, not the spelling asked for, so no second file
  // appears beside the old one.
  EXPECT_EQ(Entries(dir_.Path()), (std::vector<std::string>{"Sjscor.dat"}));
  EXPECT_EQ(dir_.Read("Sjscor.dat"), "new content");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits, which must survive the
  // replacement.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FilesTest, WriteAtomicThroughALinkKeepsTheLink) {
  dir_.Write("real.dat", "old");
  const std::string link = dir_.Path() + "/link.dat";
  ASSERT_EQ(::symlink("real.dat", link.c_str()), 0);
  fs_.WriteAtomic("LINK.DAT", "new");
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and could not tell whether a plain file
  // had taken its place.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir_.Read("real.dat"), "new");
}

TEST_F(FilesTest, WriteAtomicFailingPartWayLeavesTheOldFile) {
  dir_.Write("scores.dat", "the old scores\r\n");
  // The write fails after its first kilobyte, as on a full disk.
  EXPECT_EQ(test::InChildWithFileSizeLimit(
                1024,
                [&] {
                  // Run in a child so that the size limit does not stay on the test process. The
                  // error number comes back as the child's result, and the files are then checked
                  // from outside.
                  return ErrorOf([&] { fs_.WriteAtomic("SCORES.DAT", std::string(100000, 'z')); });
                }),
            61);
  EXPECT_EQ(dir_.Read("scores.dat"), "the old scores\r\n");
  EXPECT_EQ(Entries(dir_.Path()), (std::vector<std::string>{"scores.dat"}));
}

TEST_F(FilesTest, AppendCreatesThenAddsAtTheEnd) {
  fs_.Append("Log.Txt", "one\r\n");
  // The second spelling has to find Log.Txt and add to it instead of creating LOG.TXT.
  fs_.Append("LOG.TXT", "two\r\n");
  EXPECT_EQ(Entries(dir_.Path()), (std::vector<std::string>{"Log.Txt"}));
  EXPECT_EQ(dir_.Read("Log.Txt"), "one\r\ntwo\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir_.Path() + "/Log.Txt").c_str(), &st), 0);
  // Only the owner's read and write bits are checked, since the others depend on the umask.
  EXPECT_EQ(st.st_mode & 0600, 0600u);
}

TEST_F(FilesTest, RemoveDeletesAndMissingIsNoError) {
  dir_.Write("Gone.txt", "x");
  fs_.Remove("GONE.TXT");
  EXPECT_FALSE(dir_.Has("Gone.txt"));
  EXPECT_EQ(ErrorOf([&] { fs_.Remove("GONE.TXT"); }), 0);
  // Even a missing directory is no error here, unlike for reading: the file is gone either way.
  EXPECT_EQ(ErrorOf([&] { fs_.Remove("nodir\\GONE.TXT"); }), 0);
}

TEST_F(FilesTest, FileLockExcludesOthersUntilReleased) {
  const std::string path = dir_.Path() + "/Scores.lck";
  const auto tryLock = [&] {
    const int fd = ::open(path.c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    // An open file description lock conflicts with one taken through another open of the same
    // file, even within one process, so the test can compete with itself. A length of zero covers
    // the whole file, and closing the descriptor gives up a lock that was won.
    const bool got = ::fcntl(fd, F_OFD_SETLK, &range) == 0;
    ::close(fd);
    return got;
  };
  {
    FileLock lock(fs_, "Scores.lck");
    EXPECT_TRUE(dir_.Has("Scores.lck"));
    EXPECT_FALSE(tryLock());
  }
  // The open inside does not create files, so this also shows that the lock file stays after the
  // release.
  EXPECT_TRUE(tryLock());
}

}  // namespace
}  // namespace hk
