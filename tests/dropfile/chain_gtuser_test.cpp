#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

std::string ChainWith(const std::vector<std::pair<int, std::string>>& changes) {
  return FixtureWith("synchronet/CHAIN.TXT", changes);
}

TEST(ChainTxt, ReadFromALinuxBbsFile) {
  DropFileRecord s = Caller();
  s.TimesOn = 0;
  s.NodeNumber = 5;
  ReadChainTxt(DropFixture("synchronet/CHAIN.TXT"), s);
  EXPECT_EQ(s.DropFileKind, kChainTxt);
  EXPECT_EQ(s.CallerName, "JOHN SMITH");
  EXPECT_EQ(s.LastCallDate, "03/14/25");
  EXPECT_EQ(s.SecurityLevel, 50);
  EXPECT_TRUE(s.AnsiRequested);
  EXPECT_EQ(s.TimeLeftMinutes, 45);
  EXPECT_EQ(s.ConnectSpeed, "38400");
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.TotalUploads, 3);
  EXPECT_EQ(s.TotalDownloads, 12);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.TimesOn, 0);
  EXPECT_TRUE(s.LocalDisplayOn);
  // Line 24, seconds since midnight, is the logon time.
  EXPECT_EQ(s.LogonTimeText, "19:05");
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 5);
}

TEST(ChainTxt, SpeedAnsiAndSecondsLines) {
  struct Case {
    const char* line14;
    const char* line16;
    const char* line20;
    const char* line21;
    int16_t ansi;
    int16_t minutes;
    const char* speed;
    int16_t port;
  };
  const Case cases[] = {
      {"10", "3599", "KB", "0", -1, 59, "LOCAL", 0},
      {"0", "3600", "9600", "2", 0, 60, "9600", 2},
      {"", "", "", "", 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    DropFileRecord s = Caller();
    s.AnsiRequested = false;
    ReadChainTxt(ChainWith({{14, c.line14}, {16, c.line16}, {20, c.line20}, {21, c.line21}}), s);
    EXPECT_EQ(s.AnsiRequested, c.ansi == -1) << c.line14;
    EXPECT_EQ(s.TimeLeftMinutes, c.minutes) << c.line16;
    EXPECT_EQ(s.ConnectSpeed, c.speed) << c.line20;
    EXPECT_EQ(s.ComPort, c.port) << c.line21;
  }
}

TEST(Gtuser, TheOneLineAndItsFields) {
  // First character, first and last name, a field, speeds, terminal, date, minutes allowed
  // and left, and the logon time (19:00, ten minutes before kEvening); a blank straight
  // after the sixth belongs to the date field.
  DropFileRecord s = Caller();
  s.AnsiRequested = false;
  ReadGtuser("  A JOHN SMITH X 19200,2400 ANSI  03/14/25 60 45 19:00  \r\n", s, kEvening);
  EXPECT_EQ(s.DropFileKind, kGtuserBbs);
  EXPECT_EQ(s.SecurityLevel, 52);
  EXPECT_EQ(s.CallerFirstName, "JOHN");
  EXPECT_EQ(s.CallerLastName, "SMITH");
  EXPECT_EQ(s.CallerName, "JOHN SMITH");
  EXPECT_EQ(s.LockedSpeed, "19200");
  EXPECT_EQ(s.ConnectSpeed, "2400");
  EXPECT_TRUE(s.AnsiRequested);
  EXPECT_EQ(s.LastCallDate, "03/14/25");
  EXPECT_EQ(s.LogonTimeText, "19:00");
  EXPECT_EQ(s.TimeLeftMinutes, 35);
  EXPECT_TRUE(s.LocalDisplayOn);
  EXPECT_EQ(s.ComPort, 0);  // the configuration file's lines 5 and 6 give port and node
}

TEST(Gtuser, SecurityCodesLastNameAndLocal) {
  struct Case {
    const char* line;
    int32_t security;
    const char* name;
    const char* speed;
    int16_t minutes;
  };
  const Case cases[] = {
      {"5 JOHN ; X LOCAL ANSI 03/14/25 30 45 19:10", 57, "JOHN  ", "LOCAL", 30},
      {"# A B X 9600 TTY 03/14/25 30 45 19:10", 63, "A B", "9600", 30},
      {"a A B X 9600 TTY 03/14/25 30 45 19:10", 26, "A B", "9600", 30},
      {"z A B X 9600 TTY 03/14/25 30 45 19:10", 1, "A B", "9600", 30},
      {"0 A B X 9600 TTY 03/14/25 30 45 19:10", 62, "A B", "9600", 30},
      {"Z A B X 9600 TTY 03/14/25 30 45 19:10", 27, "A B", "9600", 30},
      // A logon before midnight seen after it: the elapsed time is negative.
      {"Z A B X 9600 TTY 03/14/25 30 45 23:50", 27, "A B", "9600", 30 + 23 * 60 + 50 - 1150},
      // Minute counts past any range are kept in range, never overflowing.
      {"Z A B X 9600 TTY 03/14/25 1E99 1E99 23:59", 27, "A B", "9600", INT16_MAX},
  };
  for (const Case& c : cases) {
    DropFileRecord s = Caller();
    ReadGtuser(c.line, s, kEvening);
    EXPECT_EQ(s.SecurityLevel, c.security) << c.line;
    EXPECT_EQ(s.CallerName, c.name) << c.line;
    EXPECT_EQ(s.ConnectSpeed, c.speed) << c.line;
    EXPECT_EQ(s.TimeLeftMinutes, c.minutes) << c.line;
  }
}

TEST(Gtuser, TooFewBlanksIsIllegalFunctionCall) {
  DropFileRecord s = Caller();
  EXPECT_EQ(
      RuntimeErrorOf([&] { ReadGtuser("A JOHN SMITH X 9600 ANSI 03/14/25 60\r\n", s, kEvening); }),
      5);
}

}  // namespace
}  // namespace hk::test
