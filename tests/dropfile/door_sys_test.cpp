/*
 * Checks reading and writing of the 52-line DOOR.SYS, and of USERINFO.DAT, which is read on top of
 * it. The tests change lines of a fixture, read it into a DropFileRecord and look at both the
 * fields and the text written back. Some lines are rebuilt from fields and others come back as
 * read, so a change to the reader can show up in the writer's output. USERINFO.DAT has to be read
 * second, because it replaces only part of the record.
 */
#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

// A DOOR.SYS of 52 lines with some lines replaced (1-based).
std::string DoorSysWith(const std::vector<std::pair<int, std::string>>& changes) {
  return FixtureWith("synchronet/DOOR.SYS", changes);
}

TEST(DoorSys, RoundTripOfALinuxBbsFile) {
  DropFileRecord s = Caller();
  ReadDoorSys(DropFixture("synchronet/DOOR.SYS"), s);
  EXPECT_EQ(s.DropFileKind, kDoorSys);
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.ConnectSpeed, "38400");
  EXPECT_EQ(s.CallerName, "Night Owl");
  EXPECT_EQ(s.CallerFirstName, "JOHN");  // left as it was; the start-up derives it
  EXPECT_EQ(s.SecurityLevel, 50);
  EXPECT_EQ(s.TimeLeftMinutes, 45);
  EXPECT_EQ(s.LastCallDate, "03-14-25");
  EXPECT_TRUE(s.AnsiRequested);
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 5);
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_TRUE(s.PageBellOn);

  // The time line is written from MinutesLeft, not from the TimeLeftMinutes that was read: 45 - 12
  // = 33.
  s.MinutesLeft = 33;    // twelve minutes in the door
  s.PageBellOn = false;  // the sysop's F4
  s.SecurityLevel = 60;
  EXPECT_EQ(WriteDoorSys(s), DropFixture("expected/DOOR.SYS"));
}

TEST(DoorSys, MixedLineEndsAndNoFinalLineEnd) {
  // LF alone on every other line, and the last line without an end.
  const std::vector<std::string> lines = LinesOf(DropFixture("synchronet/DOOR.SYS"));
  std::string text;
  // Counting from 0, even lines end in LF and odd ones in CR LF, while the last gets nothing, so
  // the reader must accept a final line that simply stops.
  for (size_t i = 0; i < lines.size(); ++i)
    text += lines[i] + (i + 1 == lines.size() ? "" : i % 2 ? "\r\n" : "\n");
  DropFileRecord s = Caller();
  ReadDoorSys(text, s);
  EXPECT_EQ(s.MessagesLeft, 17);
  EXPECT_EQ(s.CallerComment, "");
  // Written back with CR LF throughout.
  const std::string out = WriteDoorSys(s);
  EXPECT_EQ(LinesOf(out).size(), 52u);
  EXPECT_EQ(out.substr(out.size() - 6), "\r\n17\r\n");
  // An empty line ended by LF alone would put two LFs side by side; with CR LF a CR always stands
  // between them.
  EXPECT_EQ(out.find("\n\n"), std::string::npos);
}

TEST(DoorSys, PortLineDecidesRemoteOrLocal) {
  struct Case {
    const char* line1;
    int16_t comPort;
    const char* speed;
  };
  // The port counts only as COM in capitals, a digit other than 0 and a colon. COM2 without its
  // colon is a local logon.
  const Case cases[] = {
      {"COM2:", 2, "38400"}, {"COM4:", 4, "38400"}, {"COM2", 0, "LOCAL"},
      {"COM0:", 0, "LOCAL"}, {"LOCAL", 0, "LOCAL"}, {"com1:", 0, "LOCAL"},
  };
  for (const Case& c : cases) {
    DropFileRecord s = Caller();
    ReadDoorSys(DoorSysWith({{1, c.line1}}), s);
    EXPECT_EQ(s.ComPort, c.comPort) << c.line1;
    EXPECT_EQ(s.ConnectSpeed, c.speed) << c.line1;
    const auto out = LinesOf(WriteDoorSys(s));
    EXPECT_EQ(out[0], c.line1);
    EXPECT_EQ(out[1], "38400");
  }
}

TEST(DoorSys, LineConversions) {
  DropFileRecord s = Caller();
  // The changes mix case, blanks and size: a small y is not a yes, blanks around Y are ignored,
  // and a number too large for its field stops at the largest value instead of wrapping.
  ReadDoorSys(DoorSysWith({{17, "1-5-93"},
                           {20, "gr"},
                           {6, "y"},
                           {7, " Y "},
                           {38, "N"},
                           {24, "  7"},
                           {44, "07:45"},
                           {15, "99999999999"}}),
              s);
  EXPECT_EQ(s.LastCallDate, "1-5-93");  // no date of two digits each: as read
  EXPECT_FALSE(s.AnsiRequested);
  EXPECT_EQ(s.GraphicsText, "gr");
  EXPECT_FALSE(s.LocalDisplayOn);
  EXPECT_TRUE(s.PrinterOn);
  EXPECT_FALSE(s.ErrorCorrecting);
  EXPECT_EQ(s.LogonMinute, 7 * 60 + 45);
  EXPECT_EQ(s.SecurityLevel, INT32_MAX);  // kept in the field's width
  const auto out = LinesOf(WriteDoorSys(s));
  // Flag lines are written from the fields, so the small y that read as off goes back as N, and
  // the padded Y loses its blanks.
  EXPECT_EQ(out[5], "N");
  EXPECT_EQ(out[6], "Y");
  EXPECT_EQ(out[16], "1-5-93");
  EXPECT_EQ(out[19], "gr");
  EXPECT_EQ(out[23], "7");
  EXPECT_EQ(out[37], "N");
}

TEST(DoorSys, LastCallDateRewrittenOnlyWhenItIsADate) {
  // Only two digits, slash, two digits, slash, two digits is rewritten with dashes. A four-digit
  // year, a single-digit month, mixed separators or a letter leaves the text as it came.
  const std::pair<const char*, const char*> cases[] = {
      {"01/31/93", "01-31-93"},     {"01-31-93", "01-31-93"}, {"Never.", "Never."},
      {"01/31/2025", "01/31/2025"}, {"1/31/93", "1/31/93"},   {"01/31-93", "01/31-93"},
      {"01.31.93", "01.31.93"},     {"0a/31/93", "0a/31/93"}, {"", ""},
  };
  for (const auto& [line, date] : cases) {
    DropFileRecord s = Caller();
    ReadDoorSys(DoorSysWith({{17, line}}), s);
    EXPECT_EQ(s.LastCallDate, date) << line;
    EXPECT_EQ(LinesOf(WriteDoorSys(s))[16], date) << line;
  }
}

TEST(DoorSys, FewerThan52LinesIsInputPastEnd) {
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/DOOR.SYS"));
  // One line short, 51, is enough to raise run-time error 62; missing lines are not filled in as
  // they are for USERINFO.DAT.
  lines.pop_back();
  DropFileRecord s = Caller();
  EXPECT_EQ(RuntimeErrorOf([&] { ReadDoorSys(CrlfLines(lines), s); }), 62);
}

TEST(Userinfo, ReadOverTheDoorSysValues) {
  DropFileRecord s = Caller();
  ReadDoorSys(DropFixture("synchronet/DOOR.SYS"), s);
  // Only eight lines are given. The time loses its seconds, 18:30:12 becoming 18:30, and fields
  // whose lines are missing are emptied instead of keeping the DOOR.SYS value.
  ReadUserinfo(CrlfLines({"JANE DOE", "LOCAL", "x", "ANSI-NG", "N", "18:30:12", "x", "20"}), s);
  EXPECT_EQ(s.DropFileKind, kUserinfoDat);
  EXPECT_EQ(s.CallerName, "JANE DOE");
  EXPECT_EQ(s.ConnectSpeed, "LOCAL");  // local although DOOR.SYS names COM1:
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.AnsiNgText, "ANSI-NG");
  EXPECT_FALSE(s.ErrorCorrecting);
  EXPECT_EQ(s.LogonTimeText, "18:30");
  EXPECT_EQ(s.LogonMinute, 18 * 60 + 30);
  EXPECT_EQ(s.TimeLeftMinutes, 20);
  EXPECT_EQ(s.CallerAlias, "");  // lines 9-19 are missing
  EXPECT_EQ(s.NewFilesScanDate, "");
  EXPECT_EQ(s.SecurityLevel, 50);  // from DOOR.SYS

  // Its exit writes the DOOR.SYS.
  s.MinutesLeft = 15;
  const auto out = LinesOf(WriteDoorSys(s));
  EXPECT_EQ(out[9], "JANE DOE");
  EXPECT_EQ(out[18], "15");
  EXPECT_EQ(out[35], "");
  EXPECT_EQ(out[42], "");
}

}  // namespace
}  // namespace hk::test
