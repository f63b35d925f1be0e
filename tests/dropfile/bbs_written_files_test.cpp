#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

// Drop files as Linux BBS packages write them for a native door: Synchronet's in its socket
// and standard-I/O modes and Envy's were copied from the node directory while the door ran;
// ViSiON-3's is laid out line for line as its door launcher writes it.
struct BbsFile {
  const char* fixture;
  const char* callerName;
  int32_t securityLevel;
  int16_t timeLeftMinutes;
  int16_t comPort;  // DOOR.SYS line 1: a serial port, or 0 for a local logon
  int16_t nodeNumber;
  size_t lines;  // the lines the write-back keeps
};

TEST(BbsWrittenFiles, DoorSysFieldsAsTheBbsesFillThem) {
  const BbsFile files[] = {
      // Synchronet: COM1: whatever the node, LF line ends, line 19 the minutes left.
      {"synchronet/socket/DOOR.SYS", "Alice", 50, 239, 1, 1, 52},
      {"synchronet/stdio/DOOR.SYS", "Alice", 50, 239, 1, 1, 52},
      // Envy: the caller's real name in line 10, a ten-character date in line 17.
      {"envy/door.sys", "Frank Tester", 10, 120, 1, 1, 52},
      // ViSiON-3: line 19 always 255, the real time in seconds in line 18 (3480).
      {"vision3/DOOR.SYS", "Gina Tester", 20, 255, 1, 2, 52},
  };
  for (const BbsFile& f : files) {
    const std::string bytes = DropFixture(f.fixture);
    DropFileRecord s = Caller();
    ReadDoorSys(bytes, s);
    EXPECT_EQ(s.DropFileKind, kDoorSys) << f.fixture;
    EXPECT_EQ(s.CallerName, f.callerName) << f.fixture;
    EXPECT_EQ(s.SecurityLevel, f.securityLevel) << f.fixture;
    EXPECT_EQ(s.TimeLeftMinutes, f.timeLeftMinutes) << f.fixture;
    EXPECT_EQ(s.ComPort, f.comPort) << f.fixture;
    EXPECT_EQ(s.NodeNumber, f.nodeNumber) << f.fixture;

    // Written back with CR LF, the lines the BBS reads back as they came (Synchronet takes
    // 15, 23, 25, 29, 30 and 42 into its user record; its flags line 23 comes back without
    // the blanks that pad it, which Synchronet reads as the same flags).
    const std::vector<std::string> in = LinesOf(bytes);
    const std::vector<std::string> out = LinesOf(WriteDoorSys(s));
    ASSERT_EQ(out.size(), f.lines) << f.fixture;
    for (size_t line : {1u, 10u, 15u, 25u, 29u, 30u, 42u})
      EXPECT_EQ(out[line - 1], in[line - 1]) << f.fixture << " line " << line;
    EXPECT_EQ(out[22].find_first_not_of(' '), std::string::npos) << f.fixture;
  }
}

TEST(BbsWrittenFiles, SynchronetFlagsLineKeepsTheCallersFlags) {
  // A caller with flags A, D and Z in the padded field Synchronet writes.
  DropFileRecord s = Caller();
  ReadDoorSys(FixtureWith("synchronet/socket/DOOR.SYS", {{23, "AD                       Z"}}), s);
  EXPECT_EQ(LinesOf(WriteDoorSys(s))[22], "AD                       Z");
  ReadDoorSys(FixtureWith("synchronet/socket/DOOR.SYS", {{23, "AD                        "}}), s);
  EXPECT_EQ(LinesOf(WriteDoorSys(s))[22], "AD");
}

TEST(BbsWrittenFiles, SynchronetDoor32SysInBothModes) {
  struct Case {
    const char* fixture;
    int16_t commType;
    int32_t handle;
    bool localWithoutALiveHandle;
  };
  // Socket mode: telnet and the pass-through socket Synchronet opened for the door. Standard
  // I/O: comm type 0 and no handle, so only the command line's STDIO makes the caller remote.
  const Case cases[] = {
      {"synchronet/socket/DOOR32.SYS", 2, 17, false},
      {"synchronet/stdio/DOOR32.SYS", 0, -1, true},
  };
  for (const Case& c : cases) {
    DropFileRecord s = Caller();
    ReadDoor32Sys(DropFixture(c.fixture), s, kEvening);
    EXPECT_EQ(s.DropFileKind, kDoor32Sys) << c.fixture;
    EXPECT_EQ(s.Door32CommType, c.commType) << c.fixture;
    EXPECT_EQ(s.Door32Handle, c.handle) << c.fixture;
    EXPECT_EQ(s.CallerName, "Alice") << c.fixture;
    EXPECT_EQ(s.SecurityLevel, 50) << c.fixture;
    EXPECT_EQ(s.TimeLeftMinutes, 239) << c.fixture;
    EXPECT_EQ(Door32IsLocal(s, false), c.localWithoutALiveHandle) << c.fixture;
  }
}

}  // namespace
}  // namespace hk::test
