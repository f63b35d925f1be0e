#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

TEST(DropFileKinds, PathTailSelectsTheKind) {
  struct Case {
    const char* path;
    int16_t kind;
  };
  const Case cases[] = {
      {"/SBBS/NODE1/DOOR32.SYS", kDoor32Sys},
      {"C:\\PCB\\PCBOARD.SYS", kPcboardSys},
      {"D:\\PCB\\USERS.SYS", kUsersSys},
      {"/SBBS/NODE1/DOOR.SYS", kDoorSys},
      {"/bbs/door.sys", kDoorSys},
      {"CALLINFO.BBS", kCallinfoBbs},
      {"/SBBS/NODE1/CHAIN.TXT", kChainTxt},
      {"D:\\BBS\\DORINFO3.DEF", kDorinfoDef},
      {"DORINFO1.DEF", kDorinfoDef},
      {"DORINFOA.DEF", kDorinfoDef},
      {"/DORINFO/X.DEF", kLocalRun},  // "DORINFO" must be within the last 12
      {"SFDOORS.DAT", kSfdoorsDat},
      {"D:\\BBS\\USERINFO.DAT", kUserinfoDat},
      {"GTUSER.BBS", kGtuserBbs},
      {"TRIBBS.SYS", kTribbsSys},
      {"/SBBS/NODE1/DOOR.TXT", kLocalRun},
      {"", kLocalRun},
  };
  for (const Case& c : cases) EXPECT_EQ(DropFileKindForPath(c.path), c.kind) << c.path;
}

TEST(DropFileKinds, WritersByKind) {
  DropDoor t;
  // Read-only kinds write nothing and are no error; kinds outside the table are.
  for (int16_t kind : {kChainTxt, kGtuserBbs, kDoor32Sys}) {
    t.s().DropFileKind = kind;
    t.s().DropFilePath = "NOTHERE.TXT";
    EXPECT_TRUE(WriteDropFile(t.door)) << kind;
    EXPECT_FALSE(t.dir.Has("NOTHERE.TXT"));
  }
  for (int16_t kind : {0, 12, -1}) {
    t.s().DropFileKind = kind;
    EXPECT_FALSE(WriteDropFile(t.door)) << kind;
  }
  EXPECT_FALSE(ReadDropFile(t.door, 0));
  EXPECT_FALSE(ReadDropFile(t.door, 12));

  t.s().DropFileKind = kDoorSys;
  t.s().DropFilePath = "DOOR.SYS";
  EXPECT_TRUE(WriteDropFile(t.door));
  EXPECT_EQ(LinesOf(t.dir.Read("DOOR.SYS")).size(), 52u);
}

// A keyboard that records what the local screen shows while the door pauses for a key.
class ScreenSpyKeyboard : public LocalKeyboard {
 public:
  explicit ScreenSpyKeyboard(const Console& c) : console_(c) {}
  std::string ReadKey() override {
    if (seen_.empty()) {
      seen_ = console_.RowText(19);
      attr_ = console_.At(19, 20).attr;
      bells_ = console_.BellCount();
    }
    return {};
  }
  const Console& console_;
  std::string seen_;
  uint8_t attr_ = 0;
  int bells_ = 0;
};

TEST(CheckDropFile, MissingFileShowsTheErrorAndReportsItsLine) {
  struct Case {
    void (*reader)(Door&);
    const char* name;
    int line;
    int16_t localAfter;  // lines 10-70 by tens make the report local
  };
  const Case cases[] = {
      {&ReadDoorSys, "DOOR.SYS", 30, 1},       {&ReadCallinfo, "CALLINFO.BBS", 20, 1},
      {&ReadDorinfo, "DORINFO1.DEF", 40, 1},   {&ReadGtuser, "GTUSER.BBS", 45, 0},
      {&ReadPcboardSys, "PCBOARD.SYS", 50, 1}, {&ReadTribbs, "TRIBBS.SYS", 73, 0},
      {&ReadSfdoors, "SFDOORS.DAT", 120, 0},   {&ReadChainTxt, "CHAIN.TXT", 130, 0},
      {&ReadDoor32Sys, "DOOR32.SYS", 140, 0},
  };
  for (const Case& c : cases) {
    DropDoor t;
    ScreenSpyKeyboard spy(t.console);
    Door door(t.line, t.console, spy, t.clock, t.fs);
    door.state = t.s();
    door.state.DropFilePath = c.name;
    const int64_t before = t.clock.MonotonicMicros();
    EXPECT_EQ(ExpectProgramEnd(door, [&] { c.reader(door); }), 0) << c.name;
    EXPECT_EQ(spy.seen_.substr(19, 27), "Error reading System File!!") << c.name;
    EXPECT_EQ(spy.seen_.substr(0, 19), std::string(19, ' '));
    EXPECT_EQ(spy.attr_, 0x0C);
    EXPECT_EQ(spy.bells_, 1);
    // Four seconds for the message, then the report's own two.
    EXPECT_EQ(t.clock.MonotonicMicros() - before, 6'000'000) << c.name;
    EXPECT_NE(t.console.RowText(20).find("File not found  Aborting......."), std::string::npos);
    EXPECT_EQ(t.ErrorLog(), ErrorLogPrefix(53, c.line) + "03-15-2025 AT 19:10:06\r\n");
    EXPECT_EQ(door.state.LocalMode, c.localAfter) << c.name;
    EXPECT_FALSE(t.dir.Has(c.name));
    EXPECT_EQ(t.line.Sent(), "");  // nothing reaches the caller
  }
}

TEST(CheckDropFile, PresentFileReturnsAtOnce) {
  DropDoor t;
  t.dir.Write("x/DOOR.SYS", "");
  CheckDropFile(t.door, "X\\door.sys", 30);
  // A Linux path longer than DOS's 79 characters is still found.
  const std::string deep = std::string(90, 'd') + "/door.sys";
  t.dir.Write(deep, "");
  CheckDropFile(t.door, deep, 30);
  EXPECT_EQ(t.console.BellCount(), 0);
  EXPECT_EQ(t.ErrorLog(), "");
}

// Whatever bytes a drop file holds, a reader takes them or ends the door through its
// error report; it never runs wild.
TEST(DropFileReaders, TakeAnyBytes) {
  struct Reader {
    void (*read)(Door&);
    const char* name;
    int16_t kind;
  };
  const Reader readers[] = {
      {&ReadDoorSys, "DOOR.SYS", kDoorSys},          {&ReadCallinfo, "CALLINFO.BBS", kCallinfoBbs},
      {&ReadDorinfo, "DORINFO1.DEF", kDorinfoDef},   {&ReadSfdoors, "SFDOORS.DAT", kSfdoorsDat},
      {&ReadTribbs, "TRIBBS.SYS", kTribbsSys},       {&ReadChainTxt, "CHAIN.TXT", kChainTxt},
      {&ReadGtuser, "GTUSER.BBS", kGtuserBbs},       {&ReadDoor32Sys, "DOOR32.SYS", kDoor32Sys},
      {&ReadPcboardSys, "PCBOARD.SYS", kPcboardSys}, {&ReadUsersSys, "USERS.SYS", kUsersSys},
  };
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (const Reader& r : readers) {
    for (int round = 0; round < 20; ++round) {
      DropDoor t;
      std::string bytes(next() % 3000, ' ');
      // Mostly digits, blanks and line ends, so that the fields get filled.
      const char alphabet[] = "0123456789 \r\n,-:/ABCYZ\x00\xFF";
      for (char& c : bytes) c = alphabet[next() % (sizeof alphabet - 1)];
      t.Place(r.name, bytes);
      t.dir.Write("PCBOARD.SYS", bytes);
      t.dir.Write("PCBOARD.DAT", std::string(200, '\n'));
      const int code = EndingCode(t.door, [&] { r.read(t.door); });
      if (code == -1) {
        EXPECT_EQ(t.s().DropFileKind, r.kind);
      } else {
        // The error report logs the end; the PCBOARD.SYS formats may also end silently.
        EXPECT_EQ(code, 0) << r.name;
        EXPECT_TRUE(!t.ErrorLog().empty() || r.kind <= kUsersSys) << r.name;
      }
    }
  }
}

// A writer that cannot finish its file leaves the BBS's file as it was.
TEST(DropFileWrite, FailedWriteLeavesTheOldFileWhole) {
  DropDoor t;
  const std::string original = DropFixture("synchronet/DOOR.SYS");
  t.Place("DOOR.SYS", original);
  ReadDoorSys(t.door);
  t.Spend(3);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The file-size limit makes the write fail part-way (disk full).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      const int code = EndingCode(t.door, [&] { WriteDoorSys(t.door); });
      _exit(code == -1 ? 5 : code == 0 ? 42 : 3);
    } catch (...) {
      _exit(4);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(t.dir.Read("DOOR.SYS"), original);
  EXPECT_EQ(t.ErrorLog().rfind(ErrorLogPrefix(61, 31), 0), 0u) << t.ErrorLog();
  // No temporary file is left beside it.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(t.dir.Path())) {
    ++entries;
    EXPECT_TRUE(e.path().filename() == "DOOR.SYS" || e.path().filename() == "HATCHKIT.ERR")
        << e.path();
  }
  EXPECT_EQ(entries, 2u);
}

TEST(DropFileWrite, KeepsTheFilesPermissions) {
  DropDoor t;
  t.Place("DOOR.SYS", DropFixture("synchronet/DOOR.SYS"));
  const auto path = std::filesystem::path(t.dir.Path()) / "DOOR.SYS";
  std::filesystem::permissions(path, std::filesystem::perms(0660));
  ReadDoorSys(t.door);
  WriteDoorSys(t.door);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0660));
}

TEST(DropFileWrite, ErrorInsideAWriterGoesToTheReport) {
  DropDoor t;
  t.s().DropFileKind = kSfdoorsDat;
  t.s().DropFilePath = "NODIR\\SFDOORS.DAT";
  EXPECT_EQ(ExpectProgramEnd(t.door, [&] { WriteDropFile(t.door); }), 0);
  EXPECT_EQ(t.ErrorLog().rfind(ErrorLogPrefix(76, 121), 0), 0u) << t.ErrorLog();
}

}  // namespace
}  // namespace hk::test
