// The node number as each drop file writes it is kept beside the record's 16-bit field,
// so that a number the field cannot hold is seen as such (the sysop's seat listens only
// for a node of 1-32767).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

TEST(NodeNumber, TheNumberAsWrittenIsKeptBesideTheClampedField) {
  struct Format {
    const char* name;
    std::function<void(const std::string& node, DropFileRecord& s)> read;
    bool belowOneIsOne;  // the reader makes a node below 1 node 1
  };
  const Format formats[] = {
      {"DOOR.SYS",
       [](const std::string& n, DropFileRecord& s) {
         ReadDoorSys(FixtureWith("synchronet/DOOR.SYS", {{4, n}}), s);
       },
       false},
      {"SFDOORS.DAT",
       [](const std::string& n, DropFileRecord& s) {
         ReadSfdoors(FixtureWith("synchronet/SFDOORS.DAT", {{24, n}}), s, kEvening);
       },
       false},
      {"TRIBBS.SYS",
       [](const std::string& n, DropFileRecord& s) {
         ReadTribbs(FixtureWith("synchronet/TRIBBS.SYS", {{11, n}}), s, kEvening);
       },
       false},
      {"CALLINFO.BBS",
       [](const std::string& n, DropFileRecord& s) {
         ReadCallinfo(FixtureWith("synchronet/CALLINFO.BBS", {{35, n}}), s);
       },
       true},
      {"DOOR32.SYS",
       [](const std::string& n, DropFileRecord& s) {
         ReadDoor32Sys(CrlfLines({"2", "7", "38400", "BBS", "7", "John Smith", "Night Owl", "50",
                                  "45", "1", n}),
                       s, kEvening);
       },
       true},
  };
  struct Number {
    std::string text;
    int64_t asWritten;
    int16_t field;  // where the reader keeps a number below 1 as it is
  };
  const Number numbers[] = {
      {"7", 7, 7},
      {"32767", 32767, 32767},
      {"65536", 65536, 32767},
      {"123456", 123456, 32767},
      {"-3", -3, -3},
      {"0", 0, 0},
  };
  for (const Format& f : formats) {
    for (const Number& n : numbers) {
      DropFileRecord s = Caller();
      f.read(n.text, s);
      EXPECT_EQ(s.NodeNumberAsWritten, n.asWritten) << f.name << " " << n.text;
      const int16_t field = f.belowOneIsOne && n.field < 1 ? 1 : n.field;
      EXPECT_EQ(s.NodeNumber, field) << f.name << " " << n.text;
    }
  }
}

}  // namespace
}  // namespace hk::test
