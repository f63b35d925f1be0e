/*
 * Covers the DOOR32.SYS reader, the rule that decides whether such a logon is local, and the
 * capitalising of caller names. The reader only stores the comm type and handle; Door32IsLocal
 * judges them later, together with a flag passed by its caller. The tests use tables of small
 * cases, with the drop file built in memory.
 */
#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

// Only the four varying lines are parameters: 1, 2, 10 and 11. The others are fixed, and the test
// below expects their values.
std::string Door32(const std::string& commType, const std::string& handle,
                   const std::string& emulation, const std::string& node) {
  return CrlfLines({commType, handle, "38400", "My Cool BBS 1.0", "7", "John Smith", "Night Owl",
                    "50", "45", emulation, node});
}

TEST(Door32Sys, ElevenLinesRead) {
  struct Case {
    std::string commType, handle, emulation, node;
    int16_t graphics;
    int16_t nodeNumber;
  };
  // Any emulation here but 0 turns graphics on, and a node of 0 or an empty node line becomes 1.
  const Case cases[] = {
      {"2", "7", "1", "3", -1, 3},
      {"1", "4", "4", "1", -1, 1},
      {"0", "0", "0", "0", 0, 1},
      {"0", "9", "2", "", -1, 1},
  };
  for (const Case& c : cases) {
    DropFileRecord s = Caller();
    // Both flags start off, so finding them on shows that the emulation line set them.
    s.GraphicsOn = false;
    s.AnsiRequested = false;
    ReadDoor32Sys(Door32(c.commType, c.handle, c.emulation, c.node), s, kEvening);
    EXPECT_EQ(s.DropFileKind, kDoor32Sys);
    EXPECT_EQ(s.Door32CommType, std::stoi(c.commType));
    EXPECT_EQ(s.Door32Handle, std::stoi(c.handle));
    EXPECT_EQ(s.ConnectSpeed, "38400");  // whether the logon is local the door decides
    EXPECT_EQ(s.CallerName, "John Smith");
    EXPECT_EQ(s.CallerAlias, "Night Owl");
    EXPECT_EQ(s.UserRecordNumber, 7);
    EXPECT_EQ(s.SecurityLevel, 50);
    EXPECT_EQ(s.TimeLeftMinutes, 45);
    EXPECT_EQ(s.GraphicsOn, c.graphics == -1);
    EXPECT_EQ(s.AnsiRequested, c.graphics == -1);
    EXPECT_EQ(s.NodeNumber, c.nodeNumber);
    // The eleven lines hold no date or logon time: the date is a fixed one, and 19:10 is the
    // kEvening passed in.
    EXPECT_EQ(s.LastCallDate, "01-01-80");
    EXPECT_EQ(s.LogonTimeText, "19:10");
    EXPECT_EQ(s.TimesOn, 1);
  }
}

TEST(Door32Sys, LocalOnlyForCommTypeZeroWithoutASocket) {
  DropFileRecord s;
  for (int16_t type : {0, 1, 2}) {
    s.Door32CommType = type;
    EXPECT_EQ(Door32IsLocal(s, false), type == 0) << type;
    EXPECT_FALSE(Door32IsLocal(s, true)) << type;
  }
}

TEST(NameCase, Examples) {
  // A letter is a capital at the start or after anything that is not a letter, so 3RD gives 3Rd.
  // II, III and IV stay in capitals as a third word; in BOB II the numeral is the second word and
  // becomes Ii, and VII is not among those kept.
  const std::pair<const char*, const char*> cases[] = {
      {"JOHN SMITH III", "John Smith III"},
      {"john smith iv", "John Smith IV"},
      {"JOHN SMITH II", "John Smith II"},
      {"BOB II", "Bob Ii"},
      {"MARY ANN VII", "Mary Ann Vii"},
      {"JOHN SMITH JR", "John Smith Jr"},
      {"O'NEIL", "O'Neil"},
      {"JEAN-LUC", "Jean-Luc"},
      {"MCDONALD", "Mcdonald"},
      {"3RD", "3Rd"},
      {"", ""},
      {"   ", "   "},
      {"J\x8ERGEN", "J\x8ERgen"},  // bytes above 127 end a word and stay as they are
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NameCase(in), out) << in;
}

}  // namespace
}  // namespace hk::test
