/*
 * Checks the SFDOORS.DAT reader and writer on bytes in memory: ReadSfdoors fills a caller's
 * record, and WriteSfdoors turns that record back into lines. The tests cover a whole fixture, the
 * spellings of speed and flag lines, and a file that ends early.
 */
#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

std::string SfdoorsWith(const std::vector<std::pair<int, std::string>>& changes) {
  return FixtureWith("synchronet/SFDOORS.DAT", changes);
}

TEST(Sfdoors, RoundTripOfALinuxBbsFile) {
  DropFileRecord s = Caller();
  // Both flags start off, so that finding them on proves the file set them.
  s.GraphicsOn = false;
  s.AnsiRequested = false;
  ReadSfdoors(DropFixture("synchronet/SFDOORS.DAT"), s, kEvening);
  EXPECT_EQ(s.DropFileKind, kSfdoorsDat);
  EXPECT_EQ(s.ConnectSpeed, "38400");
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_TRUE(s.GraphicsOn);
  EXPECT_TRUE(s.AnsiRequested);
  EXPECT_EQ(s.LogonSeconds, 68700);
  // 68700 seconds are 19 hours and 5 minutes; the parts are not padded with zeros.
  EXPECT_EQ(s.LogonTimeText, "19:5");
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 10);  // the door's start, not line 15
  EXPECT_EQ(s.LastCallDate, "03-15-25");   // always today
  EXPECT_EQ(s.TimesOn, 1);
  EXPECT_EQ(s.SfdoorsLine8, 69000);

  s.MinutesLeft = 33;  // twelve minutes in the door
  s.SecurityLevel = 60;
  EXPECT_EQ(WriteSfdoors(s), DropFixture("expected/SFDOORS.DAT"));
}

TEST(Sfdoors, SpeedLogonTimeAndFlagWords) {
  struct Case {
    const char* line5;
    const char* line10;
    const char* line15;
    const char* line21;
    const char* speed;
    const char* logonText;
    int16_t graphics;
    const char* written5;
    const char* written21;
  };
  const Case cases[] = {
      {"0", "true", "34200", "", "LOCAL", "9:30", -1, "0", "FALSE"},
      {"", "FALSE", "3660", "TRUE", "LOCAL", "1:1", 0, "0", "TRUE"},
      {"9600", "True", "0", "true", "9600", "0:0", -1, "9600", "TRUE"},
      {"9600", "yes", "86399", "FALSE", "9600", "23:59", 0, "9600", "FALSE"},
  };
  for (const Case& c : cases) {
    DropFileRecord s = Caller();
    s.GraphicsOn = false;
    ReadSfdoors(SfdoorsWith({{5, c.line5}, {10, c.line10}, {15, c.line15}, {21, c.line21}}), s,
                kEvening);
    EXPECT_EQ(s.ConnectSpeed, c.speed) << c.line5;
    EXPECT_EQ(s.LogonTimeText, c.logonText) << c.line15;
    EXPECT_EQ(s.GraphicsOn, c.graphics == -1) << c.line10;
    const auto out = LinesOf(WriteSfdoors(s));
    EXPECT_EQ(out[4], c.written5);
    EXPECT_EQ(out[9], c.line10);
    EXPECT_EQ(out[20], c.written21);
  }
}

TEST(Sfdoors, ShortFileGivesALocalRun) {
  DropFileRecord s = Caller();
  ReadSfdoors("7\nNight Owl\n", s, kEvening);
  EXPECT_EQ(s.ConnectSpeed, "LOCAL");
  EXPECT_EQ(s.NodeNumber, 0);
  // The writer fills the file out to 32 lines although only two were read.
  EXPECT_EQ(LinesOf(WriteSfdoors(s)).size(), 32u);
}

}  // namespace
}  // namespace hk::test
