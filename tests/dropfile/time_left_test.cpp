// The minutes left that every text writer puts back: a BBS's "unlimited" time, capped at
// the 16-bit range when read, and the sysop's Up key on top of it keep the top of the
// range instead of wrapping to an expired time.
#include <gtest/gtest.h>

#include "door/sysop_keys.hpp"
#include "dropfile/drop_test.hpp"
#include "platform/keyboard.hpp"

namespace hk::test {
namespace {

TEST(TimeLeft, EveryWriterKeepsTheTopOfTheRange) {
  struct Case {
    const char* file;
    int line;             // the time-left line, read and written back
    const char* written;  // what the writer puts there
  } cases[] = {
      {"DOOR.SYS", 19, "32767"},   {"CALLINFO.BBS", 5, "32767"}, {"DORINFO1.DEF", 12, " 32767"},
      {"SFDOORS.DAT", 7, "32767"}, {"TRIBBS.SYS", 7, "32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DropDoor t;
    std::vector<std::string> lines = LinesOf(DropFixture(std::string("synchronet/") + c.file));
    lines[c.line - 1] = "99999";
    t.Place(c.file, CrlfLines(lines));
    ASSERT_TRUE(ReadDropFile(t.door, DropFileKindForPath(c.file)));
    EXPECT_EQ(t.s().TimeLeftMinutes, 32767);
    HandleSysopKey(t.door, key::Extended(key::kUp));
    t.Spend(1);
    EXPECT_EQ(t.s().MinutesLeft, 32767);
    ASSERT_TRUE(WriteDropFile(t.door));
    EXPECT_EQ(LinesOf(t.dir.Read(c.file))[c.line - 1], c.written);
  }
}

}  // namespace
}  // namespace hk::test
