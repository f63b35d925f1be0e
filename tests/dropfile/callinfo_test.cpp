#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

std::string CallinfoWith(const std::vector<std::pair<int, std::string>>& changes) {
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/CALLINFO.BBS"));
  for (const auto& [n, text] : changes) lines[n - 1] = text;
  return CrlfLines(lines);
}

TEST(Callinfo, RoundTripOfALinuxBbsFile) {
  DropDoor t;
  t.Place("CALLINFO.BBS", DropFixture("synchronet/CALLINFO.BBS"));
  ReadCallinfo(t.door);
  DoorState& s = t.s();
  EXPECT_EQ(s.DropFileKind, kCallinfoBbs);
  EXPECT_EQ(s.ConnectSpeed, "6");  // a code outside the table stays as it is
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.LockedSpeed, "38400");
  EXPECT_EQ(s.AnsiRequested, -1);
  EXPECT_EQ(s.LogonTimeText, "19:10");
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 10);
  EXPECT_EQ(s.LastCallDate, "03-14-25");
  EXPECT_EQ(s.CallinfoLine16, 10240);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.ErrorCorrecting, 0);
  EXPECT_EQ(s.LocalDisplayOn, -1);

  t.Spend(12);
  s.SecurityLevel = 60;
  WriteCallinfo(t.door);
  EXPECT_EQ(t.dir.Read("CALLINFO.BBS"), DropFixture("expected/CALLINFO.BBS"));
}

TEST(Callinfo, SpeedCodesBothWays) {
  struct Case {
    const char* line2;
    const char* speed;
    int16_t local;
  };
  const Case cases[] = {
      {"0", "2400", 0},  {"1", "300", 0},   {"2", "1200", 0}, {"3", "9600", 0},
      {"4", "19200", 0}, {"5", "LOCAL", 1}, {"6", "6", 0},    {"38400", "38400", 0},
  };
  for (const Case& c : cases) {
    DropDoor t;
    t.Place("CALLINFO.BBS", CallinfoWith({{2, c.line2}}));
    ReadCallinfo(t.door);
    EXPECT_EQ(t.s().ConnectSpeed, c.speed) << c.line2;
    EXPECT_EQ(t.s().LocalMode, c.local) << c.line2;
    WriteCallinfo(t.door);
    EXPECT_EQ(LinesOf(t.dir.Read("CALLINFO.BBS"))[1], c.line2);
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
    DropDoor t;
    t.Place("CALLINFO.BBS", CallinfoWith({{2, "3"}, {28, c.line28}, {29, c.line29}}));
    ReadCallinfo(t.door);
    EXPECT_EQ(t.s().ComPort, c.comPort) << c.line29;
    EXPECT_EQ(t.s().ConnectSpeed, c.speed) << c.line29;
    WriteCallinfo(t.door);
    const auto out = LinesOf(t.dir.Read("CALLINFO.BBS"));
    EXPECT_EQ(out[1], std::string(c.speed) == "LOCAL" ? "5" : "3");
    EXPECT_EQ(out[28], c.line29);
  }
}

TEST(Callinfo, ModemNodeAndColourLines) {
  DropDoor t;
  t.Place("CALLINFO.BBS", CallinfoWith({{33, "V.32 MNP5"}, {35, "0"}, {6, "color"}}));
  ReadCallinfo(t.door);
  EXPECT_EQ(t.s().ErrorCorrecting, -1);
  EXPECT_EQ(t.s().NodeNumber, 1);
  EXPECT_EQ(t.s().AnsiRequested, 0);

  DropDoor u;
  u.Place("CALLINFO.BBS", CallinfoWith({{33, "v.32 mnp5"}, {35, "3"}}));
  ReadCallinfo(u.door);
  EXPECT_EQ(u.s().ErrorCorrecting, 0);
  EXPECT_EQ(u.s().NodeNumber, 3);
}

TEST(Callinfo, ShortFileIsWrittenBackWithAll36Lines) {
  DropDoor t;
  std::vector<std::string> lines = LinesOf(DropFixture("synchronet/CALLINFO.BBS"));
  lines.resize(30);
  t.Place("CALLINFO.BBS", CrlfLines(lines));
  t.s().LockedSpeed = "57600";
  t.s().NodeNumber = 4;
  ReadCallinfo(t.door);
  EXPECT_EQ(t.s().NodeNumber, 1);
  EXPECT_EQ(t.s().LockedSpeed, "57600");  // an empty line 31 leaves it
  t.s().LockedSpeed = "";
  WriteCallinfo(t.door);
  const auto out = LinesOf(t.dir.Read("CALLINFO.BBS"));
  ASSERT_EQ(out.size(), 36u);
  const std::vector<std::string> tail(out.begin() + 30, out.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"", "", "", "", "1", ""}));
}

}  // namespace
}  // namespace hk::test
