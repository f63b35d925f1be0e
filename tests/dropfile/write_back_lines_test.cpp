// What the text writers keep of a file's lines: the lines a BBS wrote after the last one
// its format defines come back as read, and a DOS end-of-file byte is no line at all.
#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

// The text formats that are written back, with their line counts.
struct Format {
  const char* file;
  size_t lines;
};
constexpr Format kFormats[] = {
    {"DOOR.SYS", 52},    {"CALLINFO.BBS", 36}, {"DORINFO1.DEF", 13},
    {"SFDOORS.DAT", 32}, {"TRIBBS.SYS", 18},
};

// The Synchronet file cut or padded with empty lines to exactly the format's lines.
std::vector<std::string> FormatLines(const Format& f) {
  std::vector<std::string> lines = LinesOf(DropFixture(std::string("synchronet/") + f.file));
  lines.resize(f.lines);
  return lines;
}

// Reads `content` as the format's file, spends five minutes and writes it back.
std::string RoundTrip(const Format& f, const std::string& content) {
  DropDoor t;
  t.Place(f.file, content);
  EXPECT_TRUE(ReadDropFile(t.door, DropFileKindForPath(f.file)));
  t.Spend(5);
  EXPECT_TRUE(WriteDropFile(t.door));
  return t.dir.Read(f.file);
}

TEST(WriteBackLines, LinesAfterTheFormatsLastComeBackAsRead) {
  const std::vector<std::string> tail = {"ALIAS ONE", "  blanks kept  ", "", "last"};
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.file);
    std::vector<std::string> lines = FormatLines(f);
    lines.insert(lines.end(), tail.begin(), tail.end());
    const std::vector<std::string> out = LinesOf(RoundTrip(f, CrlfLines(lines)));
    ASSERT_EQ(out.size(), f.lines + tail.size());
    EXPECT_EQ(std::vector<std::string>(out.begin() + static_cast<ptrdiff_t>(f.lines), out.end()),
              tail);
  }
}

TEST(WriteBackLines, SynchronetsTribbsSysComesBackWithItsNineteenthLine) {
  DropDoor t;
  t.Place("TRIBBS.SYS", DropFixture("synchronet/TRIBBS.SYS"));
  ReadTribbs(t.door);
  WriteTribbs(t.door);
  const std::vector<std::string> out = LinesOf(t.dir.Read("TRIBBS.SYS"));
  ASSERT_EQ(out.size(), 19u);
  EXPECT_EQ(out[18], "Night Owl");
}

TEST(WriteBackLines, DosEndOfFileByteEndsTheFile) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.file);
    const std::string plain = CrlfLines(FormatLines(f));
    const std::string expected = RoundTrip(f, plain);
    // After the last line end, after a last line without one, and before a BBS's tail.
    for (const std::string& content : {plain + "\x1A", plain.substr(0, plain.size() - 2) + "\x1A",
                                       plain + "\x1A" + "junk after it\r\n"}) {
      EXPECT_EQ(RoundTrip(f, content), expected);
    }
  }
}

TEST(WriteBackLines, DorinfoEndingInCtrlZHasNoThirteenthLine) {
  DropDoor t;
  t.Place("DORINFO1.DEF", DropFixture("synchronet/DORINFO1.DEF") + "\x1A");
  ReadDorinfo(t.door);
  EXPECT_EQ(t.s().DorinfoLine13, "");
  WriteDorinfo(t.door);
  EXPECT_EQ(LinesOf(t.dir.Read("DORINFO1.DEF")).size(), 12u);
}

TEST(WriteBackLines, DorinfoWithAnEmptyThirteenthLineKeepsTheLinesAfterIt) {
  DropDoor t;
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/DORINFO1.DEF"));
  lines.push_back("");
  lines.push_back("FOURTEEN");
  t.Place("DORINFO1.DEF", CrlfLines(lines));
  ReadDorinfo(t.door);
  WriteDorinfo(t.door);
  const std::vector<std::string> out = LinesOf(t.dir.Read("DORINFO1.DEF"));
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[12], "");
  EXPECT_EQ(out[13], "FOURTEEN");
}

TEST(WriteBackLines, UserinfoRewritesItsDoorSysWithTheDoorSysTail) {
  DropDoor t;
  t.dir.Write("BBS/DOOR.SYS", DropFixture("synchronet/DOOR.SYS") + "DOOR.SYS LINE 53\r\n");
  std::vector<std::string> userinfo(19, "x");
  userinfo.push_back("USERINFO LINE 20");
  t.dir.Write("BBS/USERINFO.DAT", CrlfLines(userinfo));
  t.s().DropFilePath = "BBS\\USERINFO.DAT";
  ASSERT_TRUE(ReadDropFile(t.door, kUserinfoDat));
  ASSERT_TRUE(WriteDropFile(t.door));
  const std::vector<std::string> out = LinesOf(t.dir.Read("BBS/DOOR.SYS"));
  ASSERT_EQ(out.size(), 53u);
  EXPECT_EQ(out[52], "DOOR.SYS LINE 53");
}

}  // namespace
}  // namespace hk::test
