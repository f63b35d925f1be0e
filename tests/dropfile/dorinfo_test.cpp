/*
 * Checks the DORINFOx.DEF reader and writer on bytes held in memory. ReadAs names the file in a
 * caller's record and runs ReadDorinfo over the bytes; the tests compare the record's fields, and
 * some change it as a door session would and compare WriteDorinfo's output. DorinfoWith varies
 * single lines of one fixture, so a difference in the result comes from the lines it names.
 */
#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

std::string DorinfoWith(const std::vector<std::pair<int, std::string>>& changes) {
  return FixtureWith("synchronet/DORINFO1.DEF", changes);
}

// A DORINFOx.DEF read as the file `name`.
DropFileRecord ReadAs(const std::string& name, const std::string& bytes,
                      DropFileRecord s = Caller()) {
  // The path must be set before the read, because the reader takes the node number from the digit
  // in the file's name.
  s.DropFilePath = name;
  ReadDorinfo(bytes, s, kEvening);
  return s;
}

TEST(Dorinfo, RoundTripOfALinuxBbsFile) {
  DropFileRecord s = ReadAs("DORINFO1.DEF", DropFixture("synchronet/DORINFO1.DEF"));
  EXPECT_EQ(s.DropFileKind, kDorinfoDef);
  EXPECT_EQ(s.CallerName, "NIGHT OWL");
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.ConnectSpeed, "38400");
  EXPECT_EQ(s.LockedSpeed, "38400");
  EXPECT_TRUE(s.AnsiRequested);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.TimesOn, 1);
  EXPECT_EQ(s.LastCallDate, "01-01-80");
  EXPECT_EQ(s.LogonTimeText, "19:10");
  // The logon time is that of kEvening, handed to the reader: 19 * 60 + 10 = 1150.
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 10);

  s.MinutesLeft = 33;  // twelve minutes in the door
  s.SecurityLevel = 60;
  EXPECT_EQ(WriteDorinfo(s), DropFixture("expected/DORINFO1.DEF"));
}

TEST(Dorinfo, NodeDigitOfTheName) {
  // The bytes are the same in each case, so only the name can change the node. A letter or 0 in
  // the digit's place gives node 1, and a directory or lower case does not hide the digit.
  const std::pair<const char*, int16_t> cases[] = {
      {"DORINFO3.DEF", 3}, {"DORINFOA.DEF", 1}, {"DORINFO0.DEF", 1}, {"BBS/dorinfo7.def", 7}};
  for (const auto& [name, node] : cases)
    EXPECT_EQ(ReadAs(name, DropFixture("synchronet/DORINFO1.DEF")).NodeNumber, node) << name;
}

TEST(Dorinfo, PortRuleComparedExactly) {
  struct Case {
    const char* line4;
    int16_t comPort;
    int16_t localBefore;
    int16_t localAfter;
    const char* speed;
  };
  // COM0 sets local mode and the speed LOCAL; COM2 clears local mode. The lower-case com2 and COM5
  // match no port: they give port 1 and leave LocalMode as it was, 0 or 1.
  const Case cases[] = {
      {"COM0", 1, 0, 1, "LOCAL"}, {"COM2", 2, 1, 0, "38400"}, {"COM4", 4, 0, 0, "38400"},
      {"com2", 1, 0, 0, "38400"}, {"COM5", 1, 1, 1, "38400"},
  };
  for (const Case& c : cases) {
    DropFileRecord before = Caller();
    before.LocalMode = c.localBefore;
    const DropFileRecord s = ReadAs("DORINFO1.DEF", DorinfoWith({{4, c.line4}}), before);
    EXPECT_EQ(s.ComPort, c.comPort) << c.line4;
    EXPECT_EQ(s.LocalMode, c.localAfter) << c.line4;
    EXPECT_EQ(s.ConnectSpeed, c.speed) << c.line4;
    EXPECT_EQ(s.LockedSpeed, c.speed) << c.line4;
  }
  // A local caller's file is written back with COM0.
  const DropFileRecord s = ReadAs("DORINFO1.DEF", DorinfoWith({{4, "COM0"}}));
  // ComPort is 1 after COM0 just as after COM1, so the port number alone could not bring this line
  // back.
  EXPECT_EQ(LinesOf(WriteDorinfo(s))[3], "COM0");
}

TEST(Dorinfo, LinesTrimmedSpeedGraphicsAndLine13) {
  DropFileRecord before = Caller();
  // Cleared first, so that a speed found afterwards could only have come from the file.
  before.ConnectSpeed = "";
  DropFileRecord s = ReadAs("DORINFO1.DEF",
                            DorinfoWith({{1, "  MY COOL BBS  "},
                                         {5, "9600"},
                                         {7, " JOHN"},
                                         {8, "DOE "},
                                         {10, "2"},
                                         {11, "-5"},
                                         {13, "EXTRA"}}),
                            before);
  EXPECT_EQ(s.DropBbsName, "MY COOL BBS");
  EXPECT_EQ(s.ConnectSpeed, "");  // a speed line without a blank gives no speed
  EXPECT_EQ(s.SpeedLine, "9600");
  EXPECT_EQ(s.CallerName, "JOHN DOE");
  EXPECT_TRUE(s.AnsiRequested);
  s.MinutesLeft = 20;
  EXPECT_EQ(WriteDorinfo(s), CrlfLines({"MY COOL BBS", "SYSOP", "NAME", "COM1", "9600", "0", "JOHN",
                                        "DOE", "AUSTIN, TX", "2", "-5", " 20", "EXTRA"}));

  EXPECT_FALSE(ReadAs("DORINFO1.DEF", DorinfoWith({{10, "0"}})).AnsiRequested);
}

TEST(Dorinfo, ShortFileReadsEmptyLines) {
  DropFileRecord before = Caller();
  // Preset, so that the 0 below shows that a missing line overwrites the old level.
  before.SecurityLevel = 99;
  const DropFileRecord s = ReadAs("DORINFO1.DEF", "MY BBS\nSYSOP\n", before);
  EXPECT_EQ(s.SecurityLevel, 0);
  // First and last name are joined with a blank, which is all that remains when both are empty.
  EXPECT_EQ(s.CallerName, " ");
  EXPECT_EQ(s.ComPort, 1);
}

}  // namespace
}  // namespace hk::test
