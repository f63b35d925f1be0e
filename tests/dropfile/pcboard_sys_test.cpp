#include <gtest/gtest.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

// A fixed-length record built field by field: blanks with text and little-endian numbers.
struct Record {
  explicit Record(size_t size, char fill = ' ') : bytes(size, fill) {}
  Record& Text(size_t offset, std::string_view t) {
    bytes.replace(offset, t.size(), t);
    return *this;
  }
  Record& Int16(size_t offset, int v) {
    bytes[offset] = static_cast<char>(v & 0xFF);
    bytes[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
    return *this;
  }
  Record& Byte(size_t offset, int v) {
    bytes[offset] = static_cast<char>(v);
    return *this;
  }
  std::string bytes;
};

// PCBOARD.SYS of a remote caller on node 2, port 1, logged on at 19:05 with 40 minutes.
Record PcboardSys() {
  Record r(128);
  r.Text(0, "-1 0-1 0").Text(9, "-1Y").Text(12, "A").Text(13, "38400").Text(18, "9600 ");
  r.Int16(23, 3).Text(25, "JOHN").Text(40, "HUNTER2").Int16(52, 19 * 60 + 5).Int16(54, 0);
  r.Text(56, "19:05").Int16(61, 60).Int16(63, 512).Text(65, "7").Text(80, " EN ");
  r.Text(84, "JOHN SMITH").Int16(109, 40).Byte(111, 2).Text(125, "1");
  return r;
}

// Record 3 of the PCBOARD user file.
Record UserRecord() {
  Record r(400);
  r.Text(25, "AUSTIN, TX").Text(61, "512-555-0100").Text(74, "512-555-0142");
  r.Text(87, "250314").Text(98, "NZ").Text(101, "250301").Byte(107, 50).Int16(108, 42);
  r.Byte(110, 24).Int16(111, 3).Int16(113, 12).Text(123, "Likes cards").Text(185, "261231");
  return r;
}

// USERS.SYS record 1, its text padded with NULs as some BBSes write it.
Record UsersSys() {
  Record r(258, '\0');
  r.Text(40, "JOHN SMITH").Text(66, "AUSTIN, TX").Text(91, "HUNTER2");
  r.Text(104, "512-555-0100  ").Text(118, "512-555-0142  ").Int16(132, 1234).Text(134, "11:11 ");
  r.Byte(140, 1).Text(141, "Z").Int16(145, 50).Int16(147, 42).Byte(149, 24).Int16(150, 3);
  r.Int16(152, 12).Text(158, "Likes cards").Int16(220, 30).Int16(226, 7);
  return r;
}

// PCBOARD.DAT with the user file and caller log in lines 29 and 30.
std::string PcboardDat(size_t lines) {
  std::vector<std::string> l(lines, "x");
  l[28] = "PCB\\USERS";
  l[29] = "PCB\\CALLER";
  return CrlfLines(l);
}

// The PCBOARD.SYS arrangement of a node: PCBOARD.SYS, PCBOARD.DAT, the user file.
struct PcbDoor : DropDoor {
  explicit PcbDoor(size_t datLines = 119) {
    dir.Write("PCB/PCBOARD.SYS", PcboardSys().bytes);
    dir.Write("PCB/PCBOARD.DAT", PcboardDat(datLines));
    dir.Write("PCB/USERS", Record(800).bytes + UserRecord().bytes + Record(400).bytes);
    s().DropFilePath = "PCB\\PCBOARD.SYS";
    s().ProgramTitle = "Split Jack";
  }
};

std::string Int16Bytes(int v) {
  return Record(2).Int16(0, v).bytes;
}

TEST(PcboardSys, ReadsTheRecordDatAndUserFile) {
  PcbDoor t;
  ReadPcboardSys(t.door);
  const DoorState& s = t.s();
  EXPECT_EQ(s.DropFileKind, kPcboardSys);
  EXPECT_EQ(s.LocalDisplayOn, -1);
  EXPECT_EQ(s.PrinterOn, 0);
  EXPECT_EQ(s.PageBellOn, -1);
  EXPECT_EQ(s.CallerAlarmOn, 0);
  EXPECT_EQ(s.PcbSysopNextFlag, "");
  EXPECT_EQ(s.ErrorCorrecting, 1);
  EXPECT_EQ(s.GraphicsText, "Y");
  EXPECT_EQ(s.AnsiRequested, -1);
  EXPECT_EQ(s.PcbNodeChatStatus, "A");
  EXPECT_EQ(s.LockedSpeed, "38400");
  EXPECT_EQ(s.ConnectSpeed, "9600");
  EXPECT_EQ(s.UserRecordNumber, 3);
  EXPECT_EQ(s.CallerFirstName, "JOHN");
  EXPECT_EQ(s.CallerPassword, "HUNTER2");
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 5);
  EXPECT_EQ(s.LogonTimeText, "19:05");
  EXPECT_EQ(s.TimeAllowedMinutes, 60);
  EXPECT_EQ(s.DownloadBytesAllowed, 512 * 1024);
  EXPECT_EQ(s.ConferenceText, "7");
  EXPECT_EQ(s.PcbLanguage, " EN ");
  EXPECT_EQ(s.CallerName, "JOHN SMITH");
  EXPECT_EQ(s.TimeLeftMinutes, 40);
  EXPECT_EQ(s.NodeNumber, 2);
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.PcboardDatPath, "PCB\\PCBOARD.DAT");
  EXPECT_EQ(s.UsersFilePath, "PCB\\USERS");
  EXPECT_EQ(s.CallerLogPath, "PCB\\CALLER");
  EXPECT_EQ(s.CallerCity, "AUSTIN, TX");
  EXPECT_EQ(s.CallerDataPhone, "512-555-0100");
  EXPECT_EQ(s.CallerHomePhone, "512-555-0142");
  EXPECT_EQ(s.LastCallDate, "03-14-25");
  EXPECT_EQ(s.ExpertModeText, "N");
  EXPECT_EQ(s.ProtocolText, "Z");
  EXPECT_EQ(s.NewFilesScanDate, "250301");
  EXPECT_EQ(s.SecurityLevel, 50);
  EXPECT_EQ(s.TimesOn, 42);
  EXPECT_EQ(s.PageLength, 24);
  EXPECT_EQ(s.TotalUploads, 3);
  EXPECT_EQ(s.TotalDownloads, 12);
  EXPECT_EQ(s.CallerComment, "Likes cards" + std::string(19, ' '));
  EXPECT_EQ(s.ExpirationDateText, "261231");
}

TEST(PcboardSys, NormalExitWritesTimeToggleAndKeepsTheRest) {
  PcbDoor t;
  t.dir.Write("PCB/PCBOARD.SYS", PcboardSys().bytes + "MORE");
  ReadPcboardSys(t.door);
  t.Spend(7);
  t.s().PrinterOn = -1;  // the sysop's F3
  t.s().SecurityLevel = 60;
  ASSERT_TRUE(WriteDropFile(t.door));
  Record expected = PcboardSys();
  expected.Text(2, "-1").Int16(54, 12).Int16(109, 33).Text(80, "EN  ");
  EXPECT_EQ(t.dir.Read("PCB/PCBOARD.SYS"), expected.bytes + "MORE");
  EXPECT_FALSE(t.dir.Has("PCB/CALLER2"));
}

TEST(PcboardSys, TimeLeftAtTheTopOfTheRangeStaysThere) {
  PcbDoor t;
  t.dir.Write("PCB/PCBOARD.SYS", PcboardSys().Int16(109, 32767).bytes);
  ReadPcboardSys(t.door);
  t.s().TimeAdjust = -5;  // the sysop's Up key
  t.Spend(1);
  WritePcboardSys(t.door);
  EXPECT_EQ(t.dir.Read("PCB/PCBOARD.SYS").substr(109, 2), Int16Bytes(32767));
}

TEST(PcboardSys, SpeedGraphicsAndKilobyteFields) {
  PcbDoor t;
  Record r = PcboardSys();
  r.Text(18, "local").Text(11, " ").Int16(63, -3);
  t.dir.Write("PCB/PCBOARD.SYS", r.bytes);
  ReadPcboardSys(t.door);
  EXPECT_EQ(t.s().ConnectSpeed, "LOCAL");
  EXPECT_EQ(t.s().AnsiRequested, 0);
  EXPECT_EQ(t.s().GraphicsText, "N");
  EXPECT_EQ(t.s().DownloadBytesAllowed, -3 * 1024);
  WritePcboardSys(t.door);
  const std::string out = t.dir.Read("PCB/PCBOARD.SYS");
  EXPECT_EQ(out.substr(11, 1), "N");
  EXPECT_EQ(out.substr(18, 5), "local");
  EXPECT_EQ(out.substr(63, 2), Int16Bytes(-3));
}

TEST(PcboardSys, BlankConnectSpeedEndsSilently) {
  PcbDoor t;
  t.dir.Write("PCB/PCBOARD.SYS", PcboardSys().Text(18, "     ").bytes);
  EXPECT_EQ(ExpectProgramEnd(t.door, [&] { ReadPcboardSys(t.door); }), 0);
  EXPECT_EQ(t.console.BellCount(), 0);
  EXPECT_EQ(t.ErrorLog(), "");
}

TEST(PcboardSys, GoodbyeExitWritesTheLogoffFormAndTheCallerLog) {
  PcbDoor t;
  t.dir.Write("PCB/CALLER2", std::string(100, 'c'));  // a torn last record
  ReadPcboardSys(t.door);
  t.Spend(7);
  t.s().HangUpOnExit = 1;
  t.s().PcbSysopNextFlag = "N";
  WritePcboardSys(t.door);
  EXPECT_EQ(t.dir.Read("PCB/PCBOARD.SYS"), "-1 0-1 0N" + std::string(119, ' '));
  const auto rec = [](std::string text) {
    text.resize(62, ' ');
    return text + "\r\n";
  };
  EXPECT_EQ(t.dir.Read("PCB/CALLER2"),
            std::string(100, 'c') + std::string(26, ' ') + "\r\n" +
                rec("      Logged off from (Split Jack)") + rec("      Minutes Used: 12") +
                rec("03-15-25 (19:17) (2) JOHN SMITH Off Normally") + rec(std::string(62, '*')));
}

TEST(PcboardSys, CallerLogAppendsWholeRecords) {
  PcbDoor t;
  t.dir.Write("PCB/CALLER2", std::string(128, 'c'));
  ReadPcboardSys(t.door);
  t.s().HangUpOnExit = 1;
  t.s().CallerName = std::string(70, 'N');  // cut at 62 characters
  WritePcboardSys(t.door);
  const std::string log = t.dir.Read("PCB/CALLER2");
  ASSERT_EQ(log.size(), 128u + 4 * 64);
  EXPECT_EQ(log.substr(0, 128), std::string(128, 'c'));
  EXPECT_EQ(log.substr(128 + 2 * 64 + 60, 4), "NN\r\n");
  EXPECT_EQ(log.find("HUNTER2"), std::string::npos);  // the password stays in PCBOARD.SYS
}

TEST(PcboardSys, BlanksAfterThePathsInPcboardDatAreNoPartOfTheNames) {
  PcbDoor t;
  std::vector<std::string> dat = LinesOf(PcboardDat(119));
  dat[28] += "   ";
  dat[29] += " ";
  t.dir.Write("PCB/PCBOARD.DAT", CrlfLines(dat));
  ReadPcboardSys(t.door);
  EXPECT_EQ(t.s().UsersFilePath, "PCB\\USERS");
  EXPECT_EQ(t.s().CallerCity, "AUSTIN, TX");  // the user record was found
  t.s().HangUpOnExit = 1;
  WritePcboardSys(t.door);
  EXPECT_TRUE(t.dir.Has("PCB/CALLER2"));
}

TEST(PcboardSys, PcboardDatFromTheEnvironmentAndTooShort) {
  PcbDoor t;
  t.dir.Write("ELSEWHERE/PCB.DAT", PcboardDat(119));
  t.door.getEnv = [](const std::string& name) {
    return name == "PCBDAT" ? std::string("ELSEWHERE\\PCB.DAT") : std::string();
  };
  t.dir.Write("PCB/PCBOARD.DAT", CrlfLines({"too", "short"}));
  ReadPcboardSys(t.door);
  EXPECT_EQ(t.s().PcboardDatPath, "ELSEWHERE\\PCB.DAT");
  EXPECT_EQ(t.s().CallerCity, "AUSTIN, TX");

  PcbDoor u(118);
  EXPECT_EQ(ExpectProgramEnd(u.door, [&] { ReadPcboardSys(u.door); }), 0);
  EXPECT_EQ(u.ErrorLog().rfind(ErrorLogPrefix(62, 55), 0), 0u) << u.ErrorLog();
}

TEST(PcboardSys, MissingOrShortUserFileGivesBlanksAndZeros) {
  for (const char* userFile : {"", "\x01\x02\x03", "short"}) {
    PcbDoor t;
    if (std::string(userFile).empty()) {
      std::filesystem::remove(t.dir.Path() + "/PCB/USERS");
    } else {
      // Record 3 begins but ends in its city field.
      t.dir.Write("PCB/USERS", Record(800).bytes + "x" + std::string(30, 'y') + userFile);
    }
    t.s().SecurityLevel = 77;
    ReadPcboardSys(t.door);
    const DoorState& s = t.s();
    EXPECT_EQ(s.SecurityLevel, 0);
    EXPECT_EQ(s.TimesOn, 0);
    EXPECT_EQ(s.TotalUploads, 0);
    EXPECT_EQ(s.LastCallDate, "--");
    EXPECT_EQ(s.ExpertModeText, " ");
    EXPECT_EQ(s.CallerComment, std::string(30, ' '));
    EXPECT_FALSE(std::string(userFile).empty() && t.dir.Has("PCB/USERS"));  // not created
  }
}

// The USERS.SYS arrangement: PCBOARD.SYS beside it, PCBOARD.DAT of 90 lines.
struct UsersDoor : PcbDoor {
  UsersDoor() : PcbDoor(90) {
    dir.Write("PCB/USERS.SYS", UsersSys().bytes + "APPLICATION RECORDS");
    s().DropFilePath = "PCB\\USERS.SYS";
  }
};

TEST(UsersSys, ReadsPcboardSysBesideItAndTheUsersRecord) {
  UsersDoor t;
  ASSERT_TRUE(ReadDropFile(t.door, DropFileKindForPath(t.s().DropFilePath)));
  const DoorState& s = t.s();
  EXPECT_EQ(s.DropFileKind, kUsersSys);
  EXPECT_EQ(s.ConnectSpeed, "9600");
  EXPECT_EQ(s.PcboardDatPath, "PCB\\PCBOARD.DAT");
  EXPECT_EQ(s.PcbLanguage, "");  // kind 1 only
  EXPECT_EQ(s.LastCallDate, "03-14-25");
  EXPECT_EQ(s.ExpirationDateText, "261231");
  EXPECT_EQ(s.CallerName, "JOHN SMITH");
  EXPECT_EQ(s.CallerCity, "AUSTIN, TX");
  EXPECT_EQ(s.CallerPassword, "HUNTER2");
  EXPECT_EQ(s.CallerDataPhone, "512-555-0100");
  EXPECT_EQ(s.ExpertModeText, "Y");
  EXPECT_EQ(s.ProtocolText, "Z");
  EXPECT_EQ(s.SecurityLevel, 50);
  EXPECT_EQ(s.TimesOn, 42);
  EXPECT_EQ(s.PageLength, 24);
  EXPECT_EQ(s.CallerComment, "Likes cards");
  EXPECT_EQ(s.PcbElapsedMinutes, 30);
}

TEST(UsersSys, NormalExitStoresMinutesLevelAndTime) {
  UsersDoor t;
  ReadUsersSys(t.door);
  t.s().TimeAdjust = -5;  // the sysop gave five minutes
  t.Spend(7);
  t.s().SecurityLevel = 60;
  WriteUsersSys(t.door);
  Record users = UsersSys();
  users.Byte(39, 1).Text(134, "19:17 ").Int16(145, 60).Int16(220, 25);
  EXPECT_EQ(t.dir.Read("PCB/USERS.SYS"), users.bytes + "APPLICATION RECORDS");
  // PCBOARD.SYS keeps its language as read for this kind.
  Record pcb = PcboardSys();
  pcb.Int16(54, 12).Int16(109, 38);
  EXPECT_EQ(t.dir.Read("PCB/PCBOARD.SYS"), pcb.bytes);
}

TEST(UsersSys, GoodbyeExitDayNumberAndCallerLogOnlyForRemoteCallers) {
  for (int16_t local : {0, 1}) {
    UsersDoor t;
    ReadUsersSys(t.door);
    t.Spend(7);
    t.s().HangUpOnExit = 1;
    t.s().LocalMode = local;
    WriteUsersSys(t.door);
    const std::string users = t.dir.Read("PCB/USERS.SYS");
    // 03-15-2025: (2025 - 1900) x 36525 / 100 + 15 + 59.
    EXPECT_EQ(users.substr(132, 2), Int16Bytes(45656 + 15 + 59));
    EXPECT_EQ(users.substr(220, 2), Int16Bytes(30 + 12));
    EXPECT_EQ(t.dir.Read("PCB/PCBOARD.SYS"), "-1 0-1 0 " + std::string(119, ' '));
    EXPECT_EQ(t.dir.Has("PCB/CALLER2"), local == 0) << local;
  }
}

TEST(UsersSys, ElapsedMinutesSaturateAtTheFieldsRange) {
  struct Case {
    int16_t elapsed, adjust;
    int16_t hangUp;
    int16_t written;
  } cases[] = {
      {32760, 0, 1, 32767},      // 32760 + 12 used does not wrap negative
      {-30, -32768, 0, -32768},  // the sysop's largest gift does not wrap positive
  };
  for (const Case& c : cases) {
    UsersDoor t;
    ReadUsersSys(t.door);
    t.Spend(12);
    t.s().PcbElapsedMinutes = c.elapsed;
    t.s().TimeAdjust = c.adjust;
    t.s().HangUpOnExit = c.hangUp;
    WriteUsersSys(t.door);
    EXPECT_EQ(t.dir.Read("PCB/USERS.SYS").substr(220, 2), Int16Bytes(c.written)) << c.elapsed;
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
    EXPECT_EQ(ExpectProgramEnd(t.door, [&] { ReadUsersSys(t.door); }), 0);
    EXPECT_NE(t.console.RowText(1).find("Error reading PCBOARD.SYS"), std::string::npos);
    EXPECT_EQ(t.console.BellCount(), 1);
    EXPECT_EQ(t.dir.Has("PCB/PCBOARD.SYS"), !pcb.empty());
    EXPECT_EQ(t.ErrorLog(), "");
  }
}

}  // namespace
}  // namespace hk::test
