#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

std::string TribbsWith(const std::vector<std::pair<int, std::string>>& changes) {
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/TRIBBS.SYS"));
  for (const auto& [n, text] : changes) lines[n - 1] = text;
  return CrlfLines(lines);
}

TEST(Tribbs, RoundTripOfALinuxBbsFile) {
  DropDoor t;
  t.Place("TRIBBS.SYS", DropFixture("synchronet/TRIBBS.SYS"));
  ReadTribbs(t.door);
  DoorState& s = t.s();
  EXPECT_EQ(s.DropFileKind, kTribbsSys);
  EXPECT_EQ(s.CallerName, "Night Owl");
  EXPECT_EQ(s.CallerFirstName, "Night");
  EXPECT_EQ(s.GraphicsOn, -1);
  EXPECT_EQ(s.ConnectSpeed, "30000");
  EXPECT_EQ(s.LockedSpeed, "38400");
  EXPECT_EQ(s.ErrorCorrecting, -1);
  EXPECT_EQ(s.SysopName, "Sysop Name");
  EXPECT_EQ(s.DropBbsName, "My Cool BBS");
  EXPECT_EQ(s.LastCallDate, "01-01-80");

  t.Spend(12);
  s.SecurityLevel = 60;
  WriteTribbs(t.door);
  // Eighteen lines and the BBS's nineteenth, the alias, as read.
  EXPECT_EQ(t.dir.Read("TRIBBS.SYS"), DropFixture("expected/TRIBBS.SYS"));
}

TEST(Tribbs, LinesReadAsTheyStand) {
  struct Case {
    std::vector<std::pair<int, std::string>> lines;
    const char* connect;
    const char* locked;
    int16_t graphics;
    const char* firstName;
    std::vector<std::string> written;  // lines 6, 13, 14
  };
  const Case cases[] = {
      {{{13, "0"}, {14, "0"}}, "LOCAL", "LOCAL", -1, "Night", {"Y", "0", "0"}},
      {{{13, "0 "}, {14, "0"}}, "0 ", "0 ", -1, "Night", {"Y", "0 ", "0 "}},
      {{{6, " y "}, {2, "JANE Q PUBLIC"}}, "30000", "38400", 0, "JANE", {"N", "30000", "38400"}},
      {{{6, " Y "}, {2, " JANE"}}, "30000", "38400", -1, "", {"Y", "30000", "38400"}},
  };
  for (const Case& c : cases) {
    DropDoor t;
    t.s().CallerFirstName = "";
    t.Place("TRIBBS.SYS", TribbsWith(c.lines));
    ReadTribbs(t.door);
    EXPECT_EQ(t.s().ConnectSpeed, c.connect);
    EXPECT_EQ(t.s().LockedSpeed, c.locked);
    EXPECT_EQ(t.s().GraphicsOn, c.graphics);
    EXPECT_EQ(t.s().CallerFirstName, c.firstName);
    WriteTribbs(t.door);
    const auto out = LinesOf(t.dir.Read("TRIBBS.SYS"));
    EXPECT_EQ((std::vector<std::string>{out[5], out[12], out[13]}), c.written);
  }
}

TEST(Tribbs, GraphicsWrittenAsTheDoorEndedUpUsingThem) {
  DropDoor t;
  t.Place("TRIBBS.SYS", TribbsWith({{6, "N"}}));
  ReadTribbs(t.door);
  EXPECT_EQ(t.s().GraphicsOn, 0);
  t.s().GraphicsOn = -1;  // the terminal answered the ANSI check
  WriteTribbs(t.door);
  EXPECT_EQ(LinesOf(t.dir.Read("TRIBBS.SYS"))[5], "Y");
}

TEST(Tribbs, ShortFileEmptiesTheSysopName) {
  DropDoor t;
  t.s().SysopName = "From Config";
  t.Place("TRIBBS.SYS", "7\r\nNight Owl\r\n");
  ReadTribbs(t.door);
  EXPECT_EQ(t.s().SysopName, "");
  WriteTribbs(t.door);
  const auto out = LinesOf(t.dir.Read("TRIBBS.SYS"));
  ASSERT_EQ(out.size(), 18u);
  EXPECT_EQ(out[17], "");
}

}  // namespace
}  // namespace hk::test
