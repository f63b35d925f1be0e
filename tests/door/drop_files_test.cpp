// The drop files on disk: found through the file system, read and written back by the
// door, their error screens and the error-log line of each reader and writer.
#include "door/drop_files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "door/sysop_keys.hpp"
#include "dropfile/pcb_records.hpp"
#include "dropfile/time_accounting.hpp"
#include "platform/fd_line.hpp"
#include "platform/keyboard.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

// A TestDoor in the middle of a BBS evening: the clock at 03-15-2025 19:10:00 and the
// door started then, as the start-up leaves it.
struct DropDoor : TestDoor {
  DropDoor() {
    clock.Set(kEvening);
    StartTimeAccounting(door.time, clock);
    door.identity.ProgramTitle = "Split Jack";
  }
  // Puts a drop file into the scratch directory and points DropFilePath at it.
  void Place(const std::string& name, const std::string& content) {
    dir.Write(name, content);
    s().DropFilePath = name;
  }
  // Reads the drop file of the kind its path names.
  void Read() { ASSERT_TRUE(ReadDropFile(door, DropFileKindForPath(s().DropFilePath))); }
  // The caller spends `minutes` in the door; the time figures are brought up to date, as
  // the exit does before the write-back.
  void Spend(int minutes) {
    clock.AdvanceSeconds(minutes * 60.0);
    UpdateTimeFigures(s(), door.time, clock);
  }
  // The content of HATCHKIT.ERR (empty when there is none).
  std::string ErrorLog() const { return dir.Read("HATCHKIT.ERR"); }
};

// The error-log line of the run-time error report for error n at line l, at any time.
std::string ErrorLogPrefix(int n, int l) {
  return "Hatchkit: ERROR #  " + std::to_string(n) + "  in Line " + std::to_string(l) + "  ON ";
}

TEST(DropFiles, WritersByKind) {
  DropDoor t;
  // Read-only kinds write nothing and are no error; kinds outside the table are.
  for (int16_t kind : {kChainTxt, kGtuserBbs, kDoor32Sys}) {
    t.s().DropFileKind = kind;
    t.s().DropFilePath = "NOTHERE.TXT";
    EXPECT_TRUE(WriteDropFile(t.door, false)) << kind;
    EXPECT_FALSE(t.dir.Has("NOTHERE.TXT"));
  }
  for (int16_t kind : {0, 12, -1}) {
    t.s().DropFileKind = kind;
    EXPECT_FALSE(WriteDropFile(t.door, false)) << kind;
  }
  EXPECT_FALSE(ReadDropFile(t.door, 0));
  EXPECT_FALSE(ReadDropFile(t.door, 12));

  t.s().DropFileKind = kDoorSys;
  t.s().DropFilePath = "DOOR.SYS";
  EXPECT_TRUE(WriteDropFile(t.door, false));
  EXPECT_EQ(LinesOf(t.dir.Read("DOOR.SYS")).size(), 52u);
}

TEST(DropFiles, ReadOnlyKindsLeaveTheirFilesAsTheyWere) {
  for (const char* name : {"CHAIN.TXT", "GTUSER.BBS", "DOOR32.SYS"}) {
    DropDoor t;
    const std::string file =
        std::string(name) == "CHAIN.TXT" ? DropFixture("synchronet/CHAIN.TXT")
        : std::string(name) == "GTUSER.BBS"
            ? std::string("A JOHN SMITH X 19200,2400 ANSI  03/14/25 60 45 19:00\r\n")
            : CrlfLines(
                  {"0", "-1", "38400", "BBS", "7", "John Smith", "Owl", "50", "45", "1", "1"});
    t.Place(name, file);
    t.Read();
    t.Spend(5);
    EXPECT_TRUE(WriteDropFile(t.door, false)) << name;
    EXPECT_EQ(t.dir.Read(name), file) << name;
  }
}

// A keyboard that records what the local screen shows while the door pauses for a key.
class ScreenSpyKeyboard : public LocalKeyboard {
 public:
  explicit ScreenSpyKeyboard(const Console& c) : console_(c) {}
  std::optional<std::string> ReadKey() override {
    if (seen_.empty()) {
      seen_ = console_.RowText(19);
      attr_ = console_.At(19, 20).attr;
      bells_ = console_.BellCount();
    }
    return std::nullopt;
  }
  const Console& console_;
  std::string seen_;
  uint8_t attr_ = 0;
  int bells_ = 0;
};

TEST(CheckDropFile, MissingFileShowsTheErrorAndReportsItsLine) {
  struct Case {
    const char* name;
    int line;
    int16_t localAfter;  // the kinds whose errors are shown locally
  };
  const Case cases[] = {
      {"DOOR.SYS", 30, 1},     {"CALLINFO.BBS", 20, 1}, {"DORINFO1.DEF", 40, 1},
      {"GTUSER.BBS", 45, 0},   {"PCBOARD.SYS", 50, 1},  {"TRIBBS.SYS", 73, 0},
      {"SFDOORS.DAT", 120, 0}, {"CHAIN.TXT", 130, 0},   {"DOOR32.SYS", 140, 0},
  };
  for (const Case& c : cases) {
    DropDoor t;
    ScreenSpyKeyboard spy(t.console);
    Door door(t.line, t.console, spy, t.clock, t.fs);
    door.drop = t.s();
    door.term = t.door.term;
    door.time = t.door.time;
    door.identity = t.door.identity;
    door.drop.DropFilePath = c.name;
    const int64_t before = t.clock.MonotonicMicros();
    EXPECT_EQ(ExpectProgramEnd(door, [&] { ReadDropFile(door, DropFileKindForPath(c.name)); }), 0)
        << c.name;
    EXPECT_EQ(spy.seen_.substr(19, 27), "Error reading System File!!") << c.name;
    EXPECT_EQ(spy.seen_.substr(0, 19), std::string(19, ' '));
    EXPECT_EQ(spy.attr_, 0x0C);
    EXPECT_EQ(spy.bells_, 1);
    // Four seconds for the message, then the report's own two.
    EXPECT_EQ(t.clock.MonotonicMicros() - before, 6'000'000) << c.name;
    EXPECT_NE(t.console.RowText(20).find("File not found  Aborting......."), std::string::npos);
    // The report line as it always was, then its note: the node, the file, the cause.
    const std::string line = std::to_string(c.line);
    EXPECT_EQ(t.ErrorLog(), ErrorLogPrefix(53, c.line) + "03-15-2025 AT 19:10:06\r\n" +
                                "Hatchkit: NOTE node 1: error 53 (File not found) at line " + line +
                                ": " + t.dir.Path() + "/" + c.name +
                                ": No such file or directory ON 03-15-2025 AT 19:10:06\r\n");
    EXPECT_EQ(door.drop.LocalMode, c.localAfter) << c.name;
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

TEST(DropFiles, ReadErrorsGoToTheReportUnderTheReadersLine) {
  std::vector<std::string> doorSys = LinesOf(DropFixture("synchronet/DOOR.SYS"));
  doorSys.pop_back();
  struct Case {
    const char* file;
    std::string content;
    int number;
    int line;
    const char* shown;
  };
  const Case cases[] = {
      {"DOOR.SYS", CrlfLines(doorSys), 62, 30, "Input Past End"},
      {"GTUSER.BBS", "A JOHN SMITH X 9600 ANSI 03/14/25 60\r\n", 5, 45, "Illegal Function Call"},
  };
  for (const Case& c : cases) {
    DropDoor t;
    t.Place(c.file, c.content);
    t.s().LocalMode = false;
    EXPECT_EQ(ExpectProgramEnd(t.door, [&] { t.Read(); }), 0) << c.file;
    EXPECT_EQ(t.ErrorLog().rfind(ErrorLogPrefix(c.number, c.line), 0), 0u) << t.ErrorLog();
    EXPECT_EQ(t.s().LocalMode, c.line == 30 ? 1 : 0);  // line 30 makes the report local
    EXPECT_NE(t.console.RowText(20).find(c.shown), std::string::npos);
  }
}

TEST(DropFiles, WrittenBackUnderTheNameItWasFoundBy) {
  DropDoor t;
  t.dir.Write("node1/door.sys", DropFixture("synchronet/DOOR.SYS"));
  t.s().DropFilePath = "NODE1\\DOOR.SYS";
  t.Read();
  ASSERT_TRUE(WriteDropFile(t.door, false));
  EXPECT_FALSE(t.dir.Has("node1/DOOR.SYS"));
  EXPECT_FALSE(t.dir.Has("NODE1"));
  EXPECT_EQ(LinesOf(t.dir.Read("node1/door.sys")).size(), 52u);
}

// A writer that cannot finish its file leaves the BBS's file as it was.
TEST(DropFileWrite, FailedWriteLeavesTheOldFileWhole) {
  DropDoor t;
  const std::string original = DropFixture("synchronet/DOOR.SYS");
  t.Place("DOOR.SYS", original);
  t.Read();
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
      const int code = EndingCode(t.door, [&] { WriteDropFile(t.door, false); });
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
  t.Read();
  WriteDropFile(t.door, false);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0660));
}

TEST(DropFileWrite, ErrorInsideAWriterGoesToTheReport) {
  DropDoor t;
  t.s().DropFileKind = kSfdoorsDat;
  t.s().DropFilePath = "NODIR\\SFDOORS.DAT";
  EXPECT_EQ(ExpectProgramEnd(t.door, [&] { WriteDropFile(t.door, false); }), 0);
  EXPECT_EQ(t.ErrorLog().rfind(ErrorLogPrefix(76, 121), 0), 0u) << t.ErrorLog();
}

TEST(Userinfo, ReadOverTheDoorSysBesideItAndWrittenBackThere) {
  DropDoor t;
  t.dir.Write("BBS/DOOR.SYS", DropFixture("synchronet/DOOR.SYS") + "DOOR.SYS LINE 53\r\n");
  t.dir.Write("BBS/USERINFO.DAT",
              CrlfLines({"JANE DOE", "LOCAL", "x", "ANSI-NG", "N", "18:30:12", "x", "20"}));
  t.s().DropFilePath = "BBS\\USERINFO.DAT";
  ASSERT_TRUE(ReadDropFile(t.door, kUserinfoDat));
  DropFileRecord& s = t.s();
  EXPECT_EQ(s.DropFileKind, kUserinfoDat);
  EXPECT_EQ(s.DropFilePath, "BBS\\USERINFO.DAT");
  EXPECT_EQ(s.CallerName, "JANE DOE");
  EXPECT_EQ(s.SecurityLevel, 50);  // from DOOR.SYS

  const std::string userinfo = t.dir.Read("BBS/USERINFO.DAT");
  t.Spend(5);
  ASSERT_TRUE(WriteDropFile(t.door, false));
  EXPECT_EQ(t.s().DropFilePath, "BBS\\USERINFO.DAT");
  EXPECT_EQ(t.dir.Read("BBS/USERINFO.DAT"), userinfo);
  const auto out = LinesOf(t.dir.Read("BBS/DOOR.SYS"));
  ASSERT_EQ(out.size(), 53u);
  EXPECT_EQ(out[9], "JANE DOE");
  EXPECT_EQ(out[18], "15");
  EXPECT_EQ(out[52], "DOOR.SYS LINE 53");
}

TEST(Userinfo, MissingFilesReportTheirLines) {
  // USERINFO.DAT itself missing (75), or the DOOR.SYS beside it (30).
  const std::pair<const char*, int> cases[] = {{"DOOR.SYS", 75}, {"USERINFO.DAT", 30}};
  for (const auto& [present, line] : cases) {
    DropDoor t;
    t.dir.Write(present, DropFixture("synchronet/DOOR.SYS"));
    t.s().DropFilePath = "USERINFO.DAT";
    EXPECT_EQ(ExpectProgramEnd(t.door, [&] { ReadDropFile(t.door, kUserinfoDat); }), 0);
    EXPECT_EQ(t.ErrorLog().rfind(ErrorLogPrefix(53, line), 0), 0u) << t.ErrorLog();
  }
}

// The minutes left that every text writer puts back: a BBS's "unlimited" time, capped at
// the 16-bit range when read, and the sysop's Up key on top of it keep the top of the
// range instead of wrapping to an expired time.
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
    t.Read();
    EXPECT_EQ(t.s().TimeLeftMinutes, 32767);
    PendingInput input;
    HandleSysopKey(t.door, key::Extended(key::kUp), input);
    t.Spend(1);
    EXPECT_EQ(t.s().MinutesLeft, 32767);
    ASSERT_TRUE(WriteDropFile(t.door, false));
    EXPECT_EQ(LinesOf(t.dir.Read(c.file))[c.line - 1], c.written);
  }
}

TEST(Door32Sys, AnOpenSocketKeepsACommTypeZeroLogonRemote) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string sock = std::to_string(pair[0]);
  const std::pair<std::pair<std::string, std::string>, const char*> cases[] = {
      {{"2", sock}, "38400"},
      {{"1", "4"}, "38400"},
      {{"0", "0"}, "LOCAL"},  // descriptor 0 is no socket here
      {{"0", sock}, "38400"},
  };
  for (const auto& [line, speed] : cases) {
    DropDoor t;
    const std::string file = CrlfLines({line.first, line.second, "38400", "BBS", "7", "John Smith",
                                        "Night Owl", "50", "45", "1", "1"});
    t.dir.Write("node1/door32.sys", file);
    t.s().DropFilePath = "NODE1/DOOR32.SYS";
    t.Read();
    EXPECT_EQ(t.s().ConnectSpeed, speed) << line.first << " " << line.second;
  }
  EXPECT_TRUE(IsOpenSocket(pair[1]));
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(IsOpenSocket(pair[0]));
  EXPECT_FALSE(IsOpenSocket(-1));
}

// The PCBOARD.SYS arrangement of a node: PCBOARD.SYS, PCBOARD.DAT, the user file.
struct PcbDoor : DropDoor {
  explicit PcbDoor(size_t datLines = 119) {
    dir.Write("PCB/PCBOARD.SYS", PcboardSys().bytes);
    dir.Write("PCB/PCBOARD.DAT", PcboardDat(datLines));
    dir.Write("PCB/USERS", UserFile());
    s().DropFilePath = "PCB\\PCBOARD.SYS";
  }
};

TEST(PcboardSys, FindsPcboardDatAndTheUserFile) {
  PcbDoor t;
  std::vector<std::string> dat = LinesOf(PcboardDat(119));
  dat[28] += "   ";  // DOS ignored blanks after a file name
  t.dir.Write("PCB/PCBOARD.DAT", CrlfLines(dat));
  t.Read();
  EXPECT_EQ(t.s().PcboardDatPath, "PCB\\PCBOARD.DAT");
  EXPECT_EQ(t.s().CallerCity, "AUSTIN, TX");  // the user record was found
  EXPECT_EQ(t.s().CallerName, "JOHN SMITH");
}

TEST(PcboardSys, NormalExitRewritesRecordOneAndKeepsTheRest) {
  PcbDoor t;
  t.dir.Write("PCB/PCBOARD.SYS", PcboardSys().bytes + "MORE");
  t.Read();
  t.Spend(7);
  t.s().PrinterOn = true;  // the sysop's F3
  ASSERT_TRUE(WriteDropFile(t.door, false));
  Record expected = PcboardSys();
  expected.Text(2, "-1").Int16(54, 12).Int16(109, 33).Text(80, "EN  ");
  EXPECT_EQ(t.dir.Read("PCB/PCBOARD.SYS"), expected.bytes + "MORE");
  EXPECT_FALSE(t.dir.Has("PCB/CALLER2"));
}

TEST(PcboardSys, TimeLeftAtTheTopOfTheRangeStaysThere) {
  PcbDoor t;
  t.dir.Write("PCB/PCBOARD.SYS", PcboardSys().Int16(109, 32767).bytes);
  t.Read();
  t.s().TimeAdjust = -5;  // the sysop's Up key
  t.Spend(1);
  WriteDropFile(t.door, false);
  EXPECT_EQ(t.dir.Read("PCB/PCBOARD.SYS").substr(109, 2), Int16Bytes(32767));
}

TEST(PcboardSys, BlankConnectSpeedEndsSilently) {
  PcbDoor t;
  t.dir.Write("PCB/PCBOARD.SYS", PcboardSys().Text(18, "     ").bytes);
  EXPECT_EQ(ExpectProgramEnd(t.door, [&] { t.Read(); }), 0);
  EXPECT_EQ(t.console.BellCount(), 0);
  EXPECT_EQ(t.ErrorLog(), "");
}

TEST(PcboardSys, GoodbyeExitAppendsToTheNodesCallerLog) {
  PcbDoor t;
  t.dir.Write("PCB/CALLER2", std::string(100, 'c'));  // a torn last record
  t.Read();
  t.Spend(7);
  t.s().PcbSysopNextFlag = "N";
  WriteDropFile(t.door, true);
  EXPECT_EQ(t.dir.Read("PCB/PCBOARD.SYS"), "-1 0-1 0N" + std::string(119, ' '));
  EXPECT_EQ(t.dir.Read("PCB/CALLER2"),
            std::string(100, 'c') + std::string(26, ' ') + "\r\n" +
                CallerLogRecord("      Logged off from (Split Jack)") +
                CallerLogRecord("      Minutes Used: 12") +
                CallerLogRecord("03-15-25 (19:17) (2) JOHN SMITH Off Normally") +
                CallerLogRecord(std::string(62, '*')));
}

TEST(PcboardSys, PcboardDatFromTheEnvironmentAndTooShort) {
  PcbDoor t;
  t.dir.Write("ELSEWHERE/PCB.DAT", PcboardDat(119));
  t.door.getEnv = [](const std::string& name) {
    return name == "PCBDAT" ? std::string("ELSEWHERE\\PCB.DAT") : std::string();
  };
  t.dir.Write("PCB/PCBOARD.DAT", CrlfLines({"too", "short"}));
  t.Read();
  EXPECT_EQ(t.s().PcboardDatPath, "ELSEWHERE\\PCB.DAT");
  EXPECT_EQ(t.s().CallerCity, "AUSTIN, TX");

  PcbDoor u(118);
  EXPECT_EQ(ExpectProgramEnd(u.door, [&] { u.Read(); }), 0);
  EXPECT_EQ(u.ErrorLog().rfind(ErrorLogPrefix(62, 55), 0), 0u) << u.ErrorLog();
}

TEST(PcboardSys, MissingUserFileReadsEmptyAndIsNotCreated) {
  PcbDoor t;
  std::filesystem::remove(t.dir.Path() + "/PCB/USERS");
  t.s().SecurityLevel = 77;
  t.Read();
  EXPECT_EQ(t.s().SecurityLevel, 0);
  EXPECT_EQ(t.s().LastCallDate, "--");
  EXPECT_FALSE(t.dir.Has("PCB/USERS"));
}

// The USERS.SYS arrangement: PCBOARD.SYS beside it, PCBOARD.DAT of 90 lines.
struct UsersDoor : PcbDoor {
  UsersDoor() : PcbDoor(90) {
    dir.Write("PCB/USERS.SYS", UsersSys().bytes + "APPLICATION RECORDS");
    s().DropFilePath = "PCB\\USERS.SYS";
  }
};

TEST(UsersSys, ReadsAndRewritesBothFiles) {
  UsersDoor t;
  t.Read();
  EXPECT_EQ(t.s().DropFileKind, kUsersSys);
  EXPECT_EQ(t.s().PcboardDatPath, "PCB\\PCBOARD.DAT");
  EXPECT_EQ(t.s().PcbElapsedMinutes, 30);
  t.s().TimeAdjust = -5;  // the sysop gave five minutes
  t.Spend(7);
  t.s().SecurityLevel = 60;
  ASSERT_TRUE(WriteDropFile(t.door, false));
  Record users = UsersSys();
  users.Byte(39, 1).Text(134, "19:17 ").Int16(145, 60).Int16(220, 25);
  EXPECT_EQ(t.dir.Read("PCB/USERS.SYS"), users.bytes + "APPLICATION RECORDS");
  Record pcb = PcboardSys();
  pcb.Int16(54, 12).Int16(109, 38);
  EXPECT_EQ(t.dir.Read("PCB/PCBOARD.SYS"), pcb.bytes);
}

TEST(UsersSys, GoodbyeExitLogsOnlyRemoteCallers) {
  for (int16_t local : {0, 1}) {
    UsersDoor t;
    t.Read();
    t.Spend(7);
    t.s().LocalMode = local;
    WriteDropFile(t.door, true);
    EXPECT_EQ(t.dir.Read("PCB/USERS.SYS").substr(220, 2), Int16Bytes(30 + 12));
    EXPECT_EQ(t.dir.Has("PCB/CALLER2"), local == 0) << local;
  }
}

TEST(UsersSys, MissingPcboardSysEndsTheDoor) {
  for (const std::string& pcb : {std::string(), std::string(127, ' ')}) {
    UsersDoor t;
    if (pcb.empty()) {
      std::filesystem::remove(t.dir.Path() + "/PCB/PCBOARD.SYS");
    } else {
      t.dir.Write("PCB/PCBOARD.SYS", pcb);
    }
    EXPECT_EQ(ExpectProgramEnd(t.door, [&] { t.Read(); }), 0);
    EXPECT_NE(t.console.RowText(1).find("Error reading PCBOARD.SYS"), std::string::npos);
    EXPECT_EQ(t.console.BellCount(), 1);
    EXPECT_EQ(t.dir.Has("PCB/PCBOARD.SYS"), !pcb.empty());
    EXPECT_EQ(t.ErrorLog(), "");
  }
}

TEST(UsersSys, MissingUsersSysReadsAsAnEmptyRecord) {
  UsersDoor t;
  std::filesystem::remove(t.dir.Path() + "/PCB/USERS.SYS");
  t.Read();
  EXPECT_EQ(t.s().CallerName, "");
  EXPECT_EQ(t.s().PcbElapsedMinutes, 0);
}

}  // namespace
}  // namespace hk::test
