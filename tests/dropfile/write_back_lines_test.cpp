// What the text writers keep of a file's lines: the lines a BBS wrote after the last one
// its format defines come back as read, and a DOS end-of-file byte is no line at all.
#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

// The text formats that are written back, with their line counts, readers and writers.
struct Format {
  const char* file;
  size_t lines;
  void (*read)(std::string_view, DropFileRecord&);
  std::string (*write)(const DropFileRecord&);
};
const Format kFormats[] = {
    {"DOOR.SYS", 52, &ReadDoorSys, &WriteDoorSys},
    {"CALLINFO.BBS", 36, &ReadCallinfo, &WriteCallinfo},
    {"DORINFO1.DEF", 13,
     [](std::string_view b, DropFileRecord& s) {
       s.DropFilePath = "DORINFO1.DEF";
       ReadDorinfo(b, s, kEvening);
     },
     &WriteDorinfo},
    {"SFDOORS.DAT", 32, [](std::string_view b, DropFileRecord& s) { ReadSfdoors(b, s, kEvening); },
     &WriteSfdoors},
    {"TRIBBS.SYS", 18, [](std::string_view b, DropFileRecord& s) { ReadTribbs(b, s, kEvening); },
     &WriteTribbs},
};

// The Synchronet file cut or padded with empty lines to exactly the format's lines.
std::vector<std::string> FormatLines(const Format& f) {
  std::vector<std::string> lines = LinesOf(DropFixture(std::string("synchronet/") + f.file));
  lines.resize(f.lines);
  return lines;
}

// Reads `content` as the format's file, five minutes pass, and the writer's bytes.
std::string RoundTrip(const Format& f, const std::string& content) {
  DropFileRecord s = Caller();
  f.read(content, s);
  s.MinutesLeft = static_cast<int16_t>(s.TimeLeftMinutes - 5);
  s.MinutesUsed = 5;
  return f.write(s);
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
  DropFileRecord s = Caller();
  ReadTribbs(DropFixture("synchronet/TRIBBS.SYS"), s, kEvening);
  const std::vector<std::string> out = LinesOf(WriteTribbs(s));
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
  DropFileRecord s = Caller();
  ReadDorinfo(DropFixture("synchronet/DORINFO1.DEF") + "\x1A", s, kEvening);
  EXPECT_EQ(s.DorinfoLine13, "");
  EXPECT_EQ(LinesOf(WriteDorinfo(s)).size(), 12u);
}

TEST(WriteBackLines, DorinfoWithAnEmptyThirteenthLineKeepsTheLinesAfterIt) {
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/DORINFO1.DEF"));
  lines.push_back("");
  lines.push_back("FOURTEEN");
  DropFileRecord s = Caller();
  ReadDorinfo(CrlfLines(lines), s, kEvening);
  const std::vector<std::string> out = LinesOf(WriteDorinfo(s));
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[12], "");
  EXPECT_EQ(out[13], "FOURTEEN");
}

TEST(WriteBackLines, UserinfoLeavesTheDoorSysTailAsRead) {
  DropFileRecord s = Caller();
  ReadDoorSys(DropFixture("synchronet/DOOR.SYS") + "DOOR.SYS LINE 53\r\n", s);
  std::vector<std::string> userinfo(19, "x");
  userinfo.push_back("USERINFO LINE 20");
  ReadUserinfo(CrlfLines(userinfo), s);
  const std::vector<std::string> out = LinesOf(WriteDoorSys(s));
  ASSERT_EQ(out.size(), 53u);
  EXPECT_EQ(out[52], "DOOR.SYS LINE 53");
}

}  // namespace
}  // namespace hk::test
