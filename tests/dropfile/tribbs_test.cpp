/*
 * Checks that TRIBBS.SYS text read into a caller record gives the expected fields, and that the
 * record written out gives the expected lines. Each test starts from a fresh record, reads the
 * fixture, an edited copy or a short text into it, and then writes it. Changes made between the
 * two steps stand for what happens in the door, so they must follow the read.
 */
#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

// Each change pairs a line number, counted from 1, with its new text; {6, "N"} shows up as out[5]
// after writing.
std::string TribbsWith(const std::vector<std::pair<int, std::string>>& changes) {
  return FixtureWith("synchronet/TRIBBS.SYS", changes);
}

TEST(Tribbs, RoundTripOfALinuxBbsFile) {
  DropFileRecord s = Caller();
  ReadTribbs(DropFixture("synchronet/TRIBBS.SYS"), s, kEvening);
  EXPECT_EQ(s.DropFileKind, kTribbsSys);
  EXPECT_EQ(s.CallerName, "Night Owl");
  EXPECT_EQ(s.CallerFirstName, "Night");
  EXPECT_TRUE(s.GraphicsOn);
  EXPECT_EQ(s.ConnectSpeed, "30000");
  EXPECT_EQ(s.LockedSpeed, "38400");
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_EQ(s.SysopName, "Sysop Name");
  EXPECT_EQ(s.DropBbsName, "My Cool BBS");
  EXPECT_EQ(s.LastCallDate, "01-01-80");

  s.MinutesLeft = 33;  // twelve minutes in the door
  s.SecurityLevel = 60;
  // Eighteen lines and the BBS's nineteenth, the alias, as read.
  EXPECT_EQ(WriteTribbs(s), DropFixture("expected/TRIBBS.SYS"));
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
  // A connect line of exactly "0" reads as LOCAL and goes back as "0". "0 " is kept as text, and a
  // locked "0" then takes that same "0 ". Blanks around the graphics letter are ignored but its
  // case counts: " y " is off. The first name ends at the first blank, so " JANE" gives none.
  const Case cases[] = {
      {{{13, "0"}, {14, "0"}}, "LOCAL", "LOCAL", -1, "Night", {"Y", "0", "0"}},
      {{{13, "0 "}, {14, "0"}}, "0 ", "0 ", -1, "Night", {"Y", "0 ", "0 "}},
      {{{6, " y "}, {2, "JANE Q PUBLIC"}}, "30000", "38400", 0, "JANE", {"N", "30000", "38400"}},
      {{{6, " Y "}, {2, " JANE"}}, "30000", "38400", -1, "", {"Y", "30000", "38400"}},
  };
  for (const Case& c : cases) {
    DropFileRecord s = Caller();
    s.CallerFirstName = "";
    ReadTribbs(TribbsWith(c.lines), s, kEvening);
    EXPECT_EQ(s.ConnectSpeed, c.connect);
    EXPECT_EQ(s.LockedSpeed, c.locked);
    EXPECT_EQ(s.GraphicsOn, c.graphics == -1);
    EXPECT_EQ(s.CallerFirstName, c.firstName);
    const auto out = LinesOf(WriteTribbs(s));
    EXPECT_EQ((std::vector<std::string>{out[5], out[12], out[13]}), c.written);
  }
}

TEST(Tribbs, GraphicsWrittenAsTheDoorEndedUpUsingThem) {
  DropFileRecord s = Caller();
  ReadTribbs(TribbsWith({{6, "N"}}), s, kEvening);
  EXPECT_FALSE(s.GraphicsOn);
  // The writer follows this flag, not the "N" that was read.
  s.GraphicsOn = true;  // the terminal answered the ANSI check
  EXPECT_EQ(LinesOf(WriteTribbs(s))[5], "Y");
}

TEST(Tribbs, ShortFileEmptiesTheSysopName) {
  DropFileRecord s = Caller();
  // Set beforehand so that the empty name below can only come from the read.
  s.SysopName = "From Config";
  ReadTribbs("7\r\nNight Owl\r\n", s, kEvening);
  EXPECT_EQ(s.SysopName, "");
  const auto out = LinesOf(WriteTribbs(s));
  // Two lines in still give all eighteen out; the assertion also guards the index below.
  ASSERT_EQ(out.size(), 18u);
  EXPECT_EQ(out[17], "");
}

}  // namespace
}  // namespace hk::test
