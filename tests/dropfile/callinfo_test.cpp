/*
 * Checks that CALLINFO.BBS is read into a DropFileRecord and written back without losing what the
 * BBS put there. Most tests change a few lines of one fixture, read it, check the fields and then
 * compare single lines of the written text. The reader fills a record that already holds values,
 * so some tests set a field first to see whether it is kept or replaced.
 */
#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

std::string CallinfoWith(const std::vector<std::pair<int, std::string>>& changes) {
  return FixtureWith("synchronet/CALLINFO.BBS", changes);
}

TEST(Callinfo, RoundTripOfALinuxBbsFile) {
  DropFileRecord s = Caller();
  ReadCallinfo(DropFixture("synchronet/CALLINFO.BBS"), s);
  EXPECT_EQ(s.DropFileKind, kCallinfoBbs);
  EXPECT_EQ(s.ConnectSpeed, "6");  // a code outside the table stays as it is
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.LockedSpeed, "38400");
  EXPECT_TRUE(s.AnsiRequested);
  EXPECT_EQ(s.LogonTimeText, "19:10");
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 10);
  EXPECT_EQ(s.LastCallDate, "03-14-25");
  EXPECT_EQ(s.CallinfoLine16, 10240);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_FALSE(s.ErrorCorrecting);
  EXPECT_TRUE(s.LocalDisplayOn);

  s.MinutesLeft = 33;  // twelve minutes in the door
  s.MinutesUsed = 12;
  s.SecurityLevel = 60;
  // The whole text is compared, so lines the door has no use for must also come back unchanged.
  EXPECT_EQ(WriteCallinfo(s), DropFixture("expected/CALLINFO.BBS"));
}

TEST(Callinfo, SpeedCodesBothWays) {
  struct Case {
    const char* line2;
    const char* speed;
    int16_t local;
  };
  // The codes are not in order of speed, and 5 marks a local logon instead of a speed. Text that
  // is no known code is kept as the speed itself.
  const Case cases[] = {
      {"0", "2400", 0},  {"1", "300", 0},   {"2", "1200", 0}, {"3", "9600", 0},
      {"4", "19200", 0}, {"5", "LOCAL", 1}, {"6", "6", 0},    {"38400", "38400", 0},
  };
  for (const Case& c : cases) {
    DropFileRecord s = Caller();
    ReadCallinfo(CallinfoWith({{2, c.line2}}), s);
    EXPECT_EQ(s.ConnectSpeed, c.speed) << c.line2;
    EXPECT_EQ(s.LocalMode, c.local) << c.line2;
    EXPECT_EQ(LinesOf(WriteCallinfo(s))[1], c.line2);
  }
}

TEST(Callinfo, PortAndRemoteLinesMakeTheRunLocal) {
  struct Case {
    const char* line28;
    const char* line29;
    int16_t comPort;
    const char* speed;
  };
  const Case cases[] = {
      {"REMOTE", "COM2:", 2, "9600"}, {"REMOTE", "COM4", 4, "9600"}, {"REMOTE", "COM0", 0, "LOCAL"},
      {"REMOTE", "", 0, "LOCAL"},     {"local", "COM1", 1, "LOCAL"},
  };
  for (const Case& c : cases) {
    DropFileRecord s = Caller();
    ReadCallinfo(CallinfoWith({{2, "3"}, {28, c.line28}, {29, c.line29}}), s);
    EXPECT_EQ(s.ComPort, c.comPort) << c.line29;
    EXPECT_EQ(s.ConnectSpeed, c.speed) << c.line29;
    const auto out = LinesOf(WriteCallinfo(s));
    EXPECT_EQ(out[1], std::string(c.speed) == "LOCAL" ? "5" : "3");
    EXPECT_EQ(out[28], c.line29);
  }
}

TEST(Callinfo, ModemNodeAndColourLines) {
  DropFileRecord s = Caller();
  ReadCallinfo(CallinfoWith({{33, "V.32 MNP5"}, {35, "0"}, {6, "color"}}), s);
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_FALSE(s.AnsiRequested);

  DropFileRecord u = Caller();
  // The modem text is matched with its case: the same words in small letters do not count as error
  // correcting.
  ReadCallinfo(CallinfoWith({{33, "v.32 mnp5"}, {35, "3"}}), u);
  EXPECT_FALSE(u.ErrorCorrecting);
  EXPECT_EQ(u.NodeNumber, 3);
}

TEST(Callinfo, ShortFileIsWrittenBackWithAll36Lines) {
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/CALLINFO.BBS"));
  lines.resize(30);
  DropFileRecord s = Caller();
  s.LockedSpeed = "57600";
  s.NodeNumber = 4;
  ReadCallinfo(CrlfLines(lines), s);
  // A missing node line gives node 1, not the 4 the record held before.
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.LockedSpeed, "57600");  // an empty line 31 leaves it
  s.LockedSpeed = "";
  const auto out = LinesOf(WriteCallinfo(s));
  ASSERT_EQ(out.size(), 36u);
  const std::vector<std::string> tail(out.begin() + 30, out.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"", "", "", "", "1", ""}));
}

}  // namespace
}  // namespace hk::test
