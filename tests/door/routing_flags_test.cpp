// The flags that route and colour the door's text are fields of the drop file's record,
// which the door keeps once: what the running door changes in them is what its next text
// takes and what the write-back writes, with no second copy to fall behind either.
#include <gtest/gtest.h>

#include <string>

#include "door/drop_files.hpp"
#include "door/input.hpp"
#include "door/startup.hpp"
#include "door_fixture.hpp"
#include "dropfile/drop_test.hpp"
#include "screen/display.hpp"

namespace hk::test {
namespace {

struct RoutingFlags : DoorFixture {
  // Puts a drop file into the scratch directory and reads it as the start-up does.
  void Read(const std::string& name, const std::string& content) {
    t.dir.Write(name, content);
    s.DropFilePath = name;
    ASSERT_TRUE(ReadDropFile(d, DropFileKindForPath(name)));
  }
  // Line n (1-based) of the drop file the door writes back now.
  std::string WrittenLine(size_t n) {
    EXPECT_TRUE(WriteDropFile(d, false));
    const std::vector<std::string> lines = LinesOf(t.dir.Read(s.DropFilePath));
    return n <= lines.size() ? lines[n - 1] : "(no line " + std::to_string(n) + ")";
  }
  // What a clear of the screen sends the caller.
  std::string ClearSent() {
    t.line.TakeSent();
    ClearScreen(d, 0);
    return t.line.TakeSent();
  }
  // The sysop presses a key one second into an input, which Enter then ends.
  void SysopKey(uint8_t scan) {
    t.keyboard.Press(Ext(scan), 1);
    t.keyboard.Press("\r", 1);
    GetInput(d, {.fg = kLightGreen});
  }
};

// TRIBBS.SYS says the caller has no graphics; the terminal answers the door's ANSI probe.
TEST_F(RoutingFlags, AnAnsweredProbeGivesTheCallerSequencesAndWritesTheGraphicsFlag) {
  Read("TRIBBS.SYS", FixtureWith("synchronet/TRIBBS.SYS", {{6, "N"}}));
  ASSERT_FALSE(s.GraphicsOn);
  EXPECT_EQ(ClearSent(), "\x0C");
  EXPECT_EQ(WrittenLine(6), "N");

  t.line.Deliver("\x1B[1;1R", 0.3);
  ASSERT_TRUE(DetectAnsi(d));
  const std::string cleared = ClearSent();
  EXPECT_NE(cleared.find("\x1B[2J\x1B[H"), std::string::npos) << testing::PrintToString(cleared);
  EXPECT_EQ(cleared.find('\x0C'), std::string::npos);
  EXPECT_EQ(WrittenLine(6), "Y");
}

// F9 switches the local display off and on: the local screen follows, the caller's text is
// untouched, and DOOR.SYS's local-display line says each state.
TEST_F(RoutingFlags, TheSysopsDisplayKeyRoutesTextAndWritesTheDisplayFlag) {
  Read("DOOR.SYS", DropFixture("synchronet/DOOR.SYS"));
  ASSERT_TRUE(s.LocalDisplayOn);
  const std::string blank(80, ' ');

  SysopKey(key::kF9);
  PrintAt(d, "unseen", {.fg = kWhite, .row = 4, .column = 1});
  EXPECT_EQ(t.console.RowText(4), blank);
  EXPECT_NE(t.line.Sent().find("unseen"), std::string::npos);
  EXPECT_EQ(WrittenLine(6), "N");

  SysopKey(key::kF9);
  t.line.TakeSent();
  PrintAt(d, "seen", {.fg = kWhite, .row = 5, .column = 1});
  EXPECT_EQ(t.console.RowText(5).substr(0, 4), "seen");
  EXPECT_NE(t.line.Sent().find("seen"), std::string::npos);
  EXPECT_EQ(WrittenLine(6), "Y");
}

}  // namespace
}  // namespace hk::test
