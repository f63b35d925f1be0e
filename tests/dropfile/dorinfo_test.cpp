#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

std::string DorinfoWith(const std::vector<std::pair<int, std::string>>& changes) {
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/DORINFO1.DEF"));
  for (const auto& [n, text] : changes) {
    if (lines.size() < static_cast<size_t>(n)) lines.resize(n);
    lines[n - 1] = text;
  }
  return CrlfLines(lines);
}

TEST(Dorinfo, RoundTripOfALinuxBbsFile) {
  DropDoor t;
  t.Place("DORINFO1.DEF", DropFixture("synchronet/DORINFO1.DEF"));
  ReadDorinfo(t.door);
  DoorState& s = t.s();
  EXPECT_EQ(s.DropFileKind, kDorinfoDef);
  EXPECT_EQ(s.CallerName, "NIGHT OWL");
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.ConnectSpeed, "38400");
  EXPECT_EQ(s.LockedSpeed, "38400");
  EXPECT_EQ(s.AnsiRequested, -1);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.TimesOn, 1);
  EXPECT_EQ(s.LastCallDate, "01-01-80");
  EXPECT_EQ(s.LogonTimeText, "19:10");
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 10);

  t.Spend(12);
  s.SecurityLevel = 60;
  WriteDorinfo(t.door);
  EXPECT_EQ(t.dir.Read("DORINFO1.DEF"), DropFixture("expected/DORINFO1.DEF"));
}

TEST(Dorinfo, NodeDigitOfTheName) {
  const std::pair<const char*, int16_t> cases[] = {
      {"DORINFO3.DEF", 3}, {"DORINFOA.DEF", 1}, {"DORINFO0.DEF", 1}, {"BBS/dorinfo7.def", 7}};
  for (const auto& [name, node] : cases) {
    DropDoor t;
    t.Place(name, DropFixture("synchronet/DORINFO1.DEF"));
    ReadDorinfo(t.door);
    EXPECT_EQ(t.s().NodeNumber, node) << name;
  }
}

TEST(Dorinfo, PortRuleComparedExactly) {
  struct Case {
    const char* line4;
    int16_t comPort;
    int16_t localBefore;
    int16_t localAfter;
    const char* speed;
  };
  const Case cases[] = {
      {"COM0", 1, 0, 1, "LOCAL"}, {"COM2", 2, 1, 0, "38400"}, {"COM4", 4, 0, 0, "38400"},
      {"com2", 1, 0, 0, "38400"}, {"COM5", 1, 1, 1, "38400"},
  };
  for (const Case& c : cases) {
    DropDoor t;
    t.Place("DORINFO1.DEF", DorinfoWith({{4, c.line4}}));
    t.s().LocalMode = c.localBefore;
    ReadDorinfo(t.door);
    EXPECT_EQ(t.s().ComPort, c.comPort) << c.line4;
    EXPECT_EQ(t.s().LocalMode, c.localAfter) << c.line4;
    EXPECT_EQ(t.s().ConnectSpeed, c.speed) << c.line4;
    EXPECT_EQ(t.s().LockedSpeed, c.speed) << c.line4;
  }
  // A local caller's file is written back with COM0.
  DropDoor t;
  t.Place("DORINFO1.DEF", DorinfoWith({{4, "COM0"}}));
  ReadDorinfo(t.door);
  WriteDorinfo(t.door);
  EXPECT_EQ(LinesOf(t.dir.Read("DORINFO1.DEF"))[3], "COM0");
}

TEST(Dorinfo, LinesTrimmedSpeedGraphicsAndLine13) {
  DropDoor t;
  t.Place("DORINFO1.DEF", DorinfoWith({{1, "  MY COOL BBS  "},
                                       {5, "9600"},
                                       {7, " JOHN"},
                                       {8, "DOE "},
                                       {10, "2"},
                                       {11, "-5"},
                                       {13, "EXTRA"}}));
  t.s().ConnectSpeed = "";
  ReadDorinfo(t.door);
  const DoorState& s = t.s();
  EXPECT_EQ(s.DropBbsName, "MY COOL BBS");
  EXPECT_EQ(s.ConnectSpeed, "");  // a speed line without a blank gives no speed
  EXPECT_EQ(s.SpeedLine, "9600");
  EXPECT_EQ(s.CallerName, "JOHN DOE");
  EXPECT_EQ(s.AnsiRequested, -1);
  t.s().TimeLeftMinutes = 30;
  t.Spend(10);
  WriteDorinfo(t.door);
  EXPECT_EQ(t.dir.Read("DORINFO1.DEF"),
            CrlfLines({"MY COOL BBS", "SYSOP", "NAME", "COM1", "9600", "0", "JOHN", "DOE",
                       "AUSTIN, TX", "2", "-5", " 20", "EXTRA"}));

  DropDoor u;
  u.Place("DORINFO1.DEF", DorinfoWith({{10, "0"}}));
  ReadDorinfo(u.door);
  EXPECT_EQ(u.s().AnsiRequested, 0);
}

TEST(Dorinfo, ShortFileReadsEmptyLines) {
  DropDoor t;
  t.Place("DORINFO1.DEF", "MY BBS\nSYSOP\n");
  t.s().SecurityLevel = 99;
  ReadDorinfo(t.door);
  EXPECT_EQ(t.s().SecurityLevel, 0);
  EXPECT_EQ(t.s().CallerName, " ");
  EXPECT_EQ(t.s().ComPort, 1);
}

}  // namespace
}  // namespace hk::test
