#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

// A DOOR.SYS of 52 lines with some lines replaced (1-based).
std::string DoorSysWith(const std::vector<std::pair<int, std::string>>& changes) {
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/DOOR.SYS"));
  for (const auto& [n, text] : changes) lines[n - 1] = text;
  return CrlfLines(lines);
}

TEST(DoorSys, RoundTripOfALinuxBbsFile) {
  DropDoor t;
  t.Place("DOOR.SYS", DropFixture("synchronet/DOOR.SYS"));
  ReadDoorSys(t.door);
  DoorState& s = t.s();
  EXPECT_EQ(s.DropFileKind, kDoorSys);
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.ConnectSpeed, "38400");
  EXPECT_EQ(s.CallerName, "Night Owl");
  EXPECT_EQ(s.CallerFirstName, "JOHN");  // left as it was; the start-up derives it
  EXPECT_EQ(s.SecurityLevel, 50);
  EXPECT_EQ(s.TimeLeftMinutes, 45);
  EXPECT_EQ(s.LastCallDate, "03-14-25");
  EXPECT_EQ(s.AnsiRequested, -1);
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 5);
  EXPECT_EQ(s.ErrorCorrecting, 1);
  EXPECT_EQ(s.PageBellOn, -1);

  t.Spend(12);
  s.PageBellOn = 0;  // the sysop's F4
  s.SecurityLevel = 60;
  WriteDoorSys(t.door);
  EXPECT_EQ(t.dir.Read("DOOR.SYS"), DropFixture("expected/DOOR.SYS"));
}

TEST(DoorSys, NameInAnyCaseMixedLineEndsAndNoFinalLineEnd) {
  DropDoor t;
  // LF alone on every other line, and the last line without an end.
  const std::vector<std::string> lines = LinesOf(DropFixture("synchronet/DOOR.SYS"));
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i)
    text += lines[i] + (i + 1 == lines.size() ? "" : i % 2 ? "\r\n" : "\n");
  t.dir.Write("node1/door.sys", text);
  t.s().DropFilePath = "NODE1\\DOOR.SYS";
  ReadDoorSys(t.door);
  EXPECT_EQ(t.s().MessagesLeft, 17);
  EXPECT_EQ(t.s().CallerComment, "");
  WriteDoorSys(t.door);
  // Written back under the name it was found by, with CR LF throughout.
  EXPECT_FALSE(t.dir.Has("node1/DOOR.SYS"));
  EXPECT_FALSE(t.dir.Has("NODE1"));
  const std::string out = t.dir.Read("node1/door.sys");
  EXPECT_EQ(LinesOf(out).size(), 52u);
  EXPECT_EQ(out.substr(out.size() - 6), "\r\n17\r\n");
}

TEST(DoorSys, PortLineDecidesRemoteOrLocal) {
  struct Case {
    const char* line1;
    int16_t comPort;
    const char* speed;
  };
  const Case cases[] = {
      {"COM2:", 2, "38400"}, {"COM4:", 4, "38400"}, {"COM2", 0, "LOCAL"},
      {"COM0:", 0, "LOCAL"}, {"LOCAL", 0, "LOCAL"}, {"com1:", 0, "LOCAL"},
  };
  for (const Case& c : cases) {
    DropDoor t;
    t.Place("DOOR.SYS", DoorSysWith({{1, c.line1}}));
    ReadDoorSys(t.door);
    EXPECT_EQ(t.s().ComPort, c.comPort) << c.line1;
    EXPECT_EQ(t.s().ConnectSpeed, c.speed) << c.line1;
    WriteDoorSys(t.door);
    const auto out = LinesOf(t.dir.Read("DOOR.SYS"));
    EXPECT_EQ(out[0], c.line1);
    EXPECT_EQ(out[1], "38400");
  }
}

TEST(DoorSys, LineConversions) {
  DropDoor t;
  t.Place("DOOR.SYS", DoorSysWith({{17, "1-5-93"},
                                   {20, "gr"},
                                   {6, "y"},
                                   {7, " Y "},
                                   {38, "N"},
                                   {24, "  7"},
                                   {44, "07:45"},
                                   {15, "99999999999"}}));
  ReadDoorSys(t.door);
  const DoorState& s = t.s();
  EXPECT_EQ(s.LastCallDate, "1-5-93");  // no date of two digits each: as read
  EXPECT_EQ(s.AnsiRequested, 0);
  EXPECT_EQ(s.GraphicsText, "gr");
  EXPECT_EQ(s.LocalDisplayOn, 0);
  EXPECT_EQ(s.PrinterOn, -1);
  EXPECT_EQ(s.ErrorCorrecting, 0);
  EXPECT_EQ(s.LogonMinute, 7 * 60 + 45);
  EXPECT_EQ(s.SecurityLevel, INT32_MAX);  // kept in the field's width
  t.Spend(0);
  WriteDoorSys(t.door);
  const auto out = LinesOf(t.dir.Read("DOOR.SYS"));
  EXPECT_EQ(out[5], "N");
  EXPECT_EQ(out[6], "Y");
  EXPECT_EQ(out[16], "1-5-93");
  EXPECT_EQ(out[19], "gr");
  EXPECT_EQ(out[23], "7");
  EXPECT_EQ(out[37], "N");
}

TEST(DoorSys, LastCallDateRewrittenOnlyWhenItIsADate) {
  const std::pair<const char*, const char*> cases[] = {
      {"01/31/93", "01-31-93"},     {"01-31-93", "01-31-93"}, {"Never.", "Never."},
      {"01/31/2025", "01/31/2025"}, {"1/31/93", "1/31/93"},   {"01/31-93", "01/31-93"},
      {"01.31.93", "01.31.93"},     {"0a/31/93", "0a/31/93"}, {"", ""},
  };
  for (const auto& [line, date] : cases) {
    DropDoor t;
    t.Place("DOOR.SYS", DoorSysWith({{17, line}}));
    ReadDoorSys(t.door);
    EXPECT_EQ(t.s().LastCallDate, date) << line;
    WriteDoorSys(t.door);
    EXPECT_EQ(LinesOf(t.dir.Read("DOOR.SYS"))[16], date) << line;
  }
}

TEST(DoorSys, FewerThan52LinesIsInputPastEnd) {
  DropDoor t;
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/DOOR.SYS"));
  lines.pop_back();
  t.Place("DOOR.SYS", CrlfLines(lines));
  t.s().LocalMode = 0;
  EXPECT_EQ(ExpectProgramEnd(t.door, [&] { ReadDoorSys(t.door); }), 0);
  EXPECT_EQ(t.ErrorLog().rfind(ErrorLogPrefix(62, 30), 0), 0u) << t.ErrorLog();
  EXPECT_EQ(t.s().LocalMode, 1);  // line 30 makes the report local
  EXPECT_NE(t.console.RowText(20).find("Input Past End"), std::string::npos);
}

TEST(Userinfo, ReadOverTheDoorSysBesideItAndWrittenBackThere) {
  DropDoor t;
  t.dir.Write("BBS/DOOR.SYS", DropFixture("synchronet/DOOR.SYS"));
  t.dir.Write("BBS/USERINFO.DAT",
              CrlfLines({"JANE DOE", "LOCAL", "x", "ANSI-NG", "N", "18:30:12", "x", "20"}));
  t.s().DropFilePath = "BBS\\USERINFO.DAT";
  ASSERT_TRUE(ReadDropFile(t.door, kUserinfoDat));
  DoorState& s = t.s();
  EXPECT_EQ(s.DropFileKind, kUserinfoDat);
  EXPECT_EQ(s.DropFilePath, "BBS\\USERINFO.DAT");
  EXPECT_EQ(s.CallerName, "JANE DOE");
  EXPECT_EQ(s.ConnectSpeed, "LOCAL");  // local although DOOR.SYS names COM1:
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.AnsiNgText, "ANSI-NG");
  EXPECT_EQ(s.ErrorCorrecting, 0);
  EXPECT_EQ(s.LogonTimeText, "18:30");
  EXPECT_EQ(s.LogonMinute, 18 * 60 + 30);
  EXPECT_EQ(s.TimeLeftMinutes, 20);
  EXPECT_EQ(s.CallerAlias, "");  // lines 9-19 are missing
  EXPECT_EQ(s.NewFilesScanDate, "");
  EXPECT_EQ(s.SecurityLevel, 50);  // from DOOR.SYS

  const std::string userinfo = t.dir.Read("BBS/USERINFO.DAT");
  t.Spend(5);
  ASSERT_TRUE(WriteDropFile(t.door));
  EXPECT_EQ(t.s().DropFilePath, "BBS\\USERINFO.DAT");
  EXPECT_EQ(t.dir.Read("BBS/USERINFO.DAT"), userinfo);
  const auto out = LinesOf(t.dir.Read("BBS/DOOR.SYS"));
  EXPECT_EQ(out[9], "JANE DOE");
  EXPECT_EQ(out[18], "15");
  EXPECT_EQ(out[35], "");
  EXPECT_EQ(out[42], "");
}

TEST(Userinfo, MissingUserinfoReportsLine75) {
  DropDoor t;
  t.dir.Write("DOOR.SYS", DropFixture("synchronet/DOOR.SYS"));
  t.s().DropFilePath = "USERINFO.DAT";
  EXPECT_EQ(ExpectProgramEnd(t.door, [&] { ReadDropFile(t.door, kUserinfoDat); }), 0);
  EXPECT_EQ(t.ErrorLog().rfind(ErrorLogPrefix(53, 75), 0), 0u) << t.ErrorLog();
}

}  // namespace
}  // namespace hk::test
