/*
 * Checks the reading and writing of PCBOARD.SYS alone (kind 1) and of USERS.SYS with PCBOARD.SYS
 * beside it (kind 2). ReadPcb fills one DropFileRecord from fixed-length records built in memory,
 * and each exit test then sets the session's figures and compares the written bytes. A normal exit
 * patches a few fields of the old bytes, while a goodbye exit blanks most of PCBOARD.SYS and, for
 * a remote caller, adds to the caller log.
 */
#include <gtest/gtest.h>

#include "dropfile/pcb_records.hpp"

namespace hk::test {
namespace {

// Twelve minutes after the 19:05 logon in PcboardSys(), which is why the exit tests set
// MinutesUsed to 12.
constexpr LocalTime kAtExit{2025, 3, 15, 19, 17, 0, 0};

// The PCBOARD.SYS files of kind 1 (or of kind 2 beside USERS.SYS) read in the door's
// order: PCBOARD.SYS, PCBOARD.DAT, the caller's user record, for kind 2 USERS.SYS.
DropFileRecord ReadPcb(int16_t kind, const std::string& pcbSys = PcboardSys().bytes,
                       const std::string& userFile = UserFile(), DropFileRecord s = Caller()) {
  // This comes before the user file because it supplies the user record number, 3, by which
  // ReadUserRecord finds the caller.
  ReadPcbSysRecord(pcbSys, s, kind);
  // Kind 1 is given a PCBOARD.DAT of 119 lines and kind 2 one of 90, each exactly the length asked
  // for.
  ReadPcboardDat(PcboardDat(kind == kPcboardSys ? 119 : 90), s, kind == kPcboardSys ? 119 : 90);
  ReadUserRecord(userFile, s, kind);
  // Read last, so that its values stand where both files hold one: expert mode ends as Y although
  // the user file says N. The bytes after the 258-byte record must not disturb the read.
  if (kind == kUsersSys) ReadUsersSysRecord(UsersSys().bytes + "APPLICATION RECORDS", s);
  return s;
}

TEST(PcboardSys, ReadsTheRecordDatAndUserFile) {
  const DropFileRecord s = ReadPcb(kPcboardSys);
  EXPECT_EQ(s.DropFileKind, kPcboardSys);
  // The record opens with four flags of two characters, "-1" for on and " 0" for off, so "-1 0-1
  // 0" gives display on, printer off, bell on and alarm off.
  EXPECT_TRUE(s.LocalDisplayOn);
  EXPECT_FALSE(s.PrinterOn);
  EXPECT_TRUE(s.PageBellOn);
  EXPECT_FALSE(s.CallerAlarmOn);
  EXPECT_EQ(s.PcbSysopNextFlag, "");
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_EQ(s.GraphicsText, "Y");
  EXPECT_TRUE(s.AnsiRequested);
  EXPECT_EQ(s.PcbNodeChatStatus, "A");
  EXPECT_EQ(s.LockedSpeed, "38400");
  EXPECT_EQ(s.ConnectSpeed, "9600");
  EXPECT_EQ(s.UserRecordNumber, 3);
  EXPECT_EQ(s.CallerFirstName, "JOHN");
  EXPECT_EQ(s.CallerPassword, "HUNTER2");
  EXPECT_EQ(s.LogonMinute, 19 * 60 + 5);
  EXPECT_EQ(s.LogonTimeText, "19:05");
  EXPECT_EQ(s.TimeAllowedMinutes, 60);
  // The field counts kilobytes: 512 becomes 524288 bytes.
  EXPECT_EQ(s.DownloadBytesAllowed, 512 * 1024);
  EXPECT_EQ(s.ConferenceText, "7");
  EXPECT_EQ(s.PcbLanguage, " EN ");
  EXPECT_EQ(s.CallerName, "JOHN SMITH");
  EXPECT_EQ(s.TimeLeftMinutes, 40);
  EXPECT_EQ(s.NodeNumber, 2);
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.UsersFilePath, "PCB\\USERS");
  EXPECT_EQ(s.CallerLogPath, "PCB\\CALLER");
  EXPECT_EQ(s.CallerCity, "AUSTIN, TX");
  EXPECT_EQ(s.CallerDataPhone, "512-555-0100");
  EXPECT_EQ(s.CallerHomePhone, "512-555-0142");
  // The user file stores year, month and day as 250314; the record holds month-day-year.
  EXPECT_EQ(s.LastCallDate, "03-14-25");
  EXPECT_EQ(s.ExpertModeText, "N");
  EXPECT_EQ(s.ProtocolText, "Z");
  EXPECT_EQ(s.NewFilesScanDate, "250301");
  EXPECT_EQ(s.SecurityLevel, 50);
  EXPECT_EQ(s.TimesOn, 42);
  EXPECT_EQ(s.PageLength, 24);
  EXPECT_EQ(s.TotalUploads, 3);
  EXPECT_EQ(s.TotalDownloads, 12);
  // The comment keeps the full 30 characters of its field here: 11 of text and 19 blanks.
  EXPECT_EQ(s.CallerComment, "Likes cards" + std::string(19, ' '));
  EXPECT_EQ(s.ExpirationDateText, "261231");
}

TEST(PcboardSys, NormalExitWritesTimeToggleAndKeepsTheRest) {
  DropFileRecord s = ReadPcb(kPcboardSys, PcboardSys().bytes + "MORE");
  s.MinutesUsed = 12;  // seven minutes in the door, logged on at 19:05
  s.MinutesLeft = 33;
  s.PrinterOn = true;  // the sysop's F3
  // PCBOARD.SYS takes no security level back, so the expected bytes show no change for it.
  s.SecurityLevel = 60;
  Record expected = PcboardSys();
  // Only these fields differ from the bytes read: the printer flag, minutes used, minutes left,
  // and the language, which goes back without its leading blank and refilled to four characters.
  // The bytes after the 128-byte record stay.
  expected.Text(2, "-1").Int16(54, 12).Int16(109, 33).Text(80, "EN  ");
  EXPECT_EQ(WritePcbSysRecord(s, PcboardSys().bytes + "MORE", kPcboardSys, false),
            expected.bytes + "MORE");
  EXPECT_FALSE(WritesCallerLog(s, kPcboardSys, false));
}

TEST(PcboardSys, SpeedGraphicsAndKilobyteFields) {
  Record r = PcboardSys();
  // A speed in lower case, a blank graphics letter and a negative kilobyte count, which must be
  // read as signed: -3 and not 65533.
  r.Text(18, "local").Text(11, " ").Int16(63, -3);
  const DropFileRecord s = ReadPcb(kPcboardSys, r.bytes);
  EXPECT_EQ(s.ConnectSpeed, "LOCAL");
  EXPECT_FALSE(s.AnsiRequested);
  EXPECT_EQ(s.GraphicsText, "N");
  EXPECT_EQ(s.DownloadBytesAllowed, -3 * 1024);
  const std::string out = WritePcbSysRecord(s, r.bytes, kPcboardSys, false);
  EXPECT_EQ(out.substr(11, 1), "N");
  // The state holds LOCAL in capitals, but the file keeps its own spelling.
  EXPECT_EQ(out.substr(18, 5), "local");
  EXPECT_EQ(out.substr(63, 2), Int16Bytes(-3));
}

TEST(PcboardSys, BlankConnectSpeedEndsTheProgram) {
  DropFileRecord s = Caller();
  try {
    // The blank speed must leave by a ProgramEnd with code 0; a plain return reaches the failure
    // on the next line.
    ReadPcbSysRecord(PcboardSys().Text(18, "     ").bytes, s, kPcboardSys);
    ADD_FAILURE() << "no end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
}

// Log records are 64 bytes long: 62 of text, then CR LF. A log of 100 bytes holds one whole record
// and 36 bytes of the next, so 26 blanks and CR LF complete it before the four new records follow.
TEST(PcboardSys, GoodbyeExitWritesTheLogoffFormAndTheCallerLog) {
  DropFileRecord s = ReadPcb(kPcboardSys);
  s.MinutesUsed = 12;
  s.PcbSysopNextFlag = "N";
  // The flags and the sysop-next letter take 9 characters and blanks fill the other 119, so the
  // caller's name and password are gone from the file.
  EXPECT_EQ(WritePcbSysRecord(s, PcboardSys().bytes, kPcboardSys, true),
            "-1 0-1 0N" + std::string(119, ' '));
  EXPECT_TRUE(WritesCallerLog(s, kPcboardSys, true));
  // The node number, 2, is appended to the path from PCBOARD.DAT.
  EXPECT_EQ(CallerLogFile(s), "PCB\\CALLER2");
  // A log of 100 bytes has its torn last record completed first.
  EXPECT_EQ(CallerLogText(s, "Split Jack", 100, kAtExit),
            std::string(26, ' ') + "\r\n" + CallerLogRecord("      Logged off from (Split Jack)") +
                CallerLogRecord("      Minutes Used: 12") +
                CallerLogRecord("03-15-25 (19:17) (2) JOHN SMITH Off Normally") +
                CallerLogRecord(std::string(62, '*')));
}

TEST(PcboardSys, CallerLogAppendsWholeRecords) {
  DropFileRecord s = ReadPcb(kPcboardSys);
  s.CallerName = std::string(70, 'N');  // cut at 62 characters
  const std::string log = CallerLogText(s, "Split Jack", 128, kAtExit);
  // 128 bytes are two whole records, so nothing needs completing and just the four new ones come
  // back.
  ASSERT_EQ(log.size(), 4u * 64);
  // The third new record begins with 21 characters of date, time and node, so 41 of the 70 letters
  // fit before the CR LF.
  EXPECT_EQ(log.substr(2 * 64 + 60, 4), "NN\r\n");
  EXPECT_EQ(log.find("HUNTER2"), std::string::npos);  // the password stays in PCBOARD.SYS
  // A torn record one byte short of whole gets only its LF.
  EXPECT_EQ(CallerLogText(s, "Split Jack", 127, kAtExit).substr(0, 1), "\n");
}

TEST(PcboardSys, PcboardDatPathsAndLength) {
  std::vector<std::string> dat = LinesOf(PcboardDat(119));
  dat[28] += "   ";
  dat[29] += " ";
  DropFileRecord s;
  ReadPcboardDat(CrlfLines(dat), s, 119);
  // DOS ignored blanks after a file name.
  EXPECT_EQ(s.UsersFilePath, "PCB\\USERS");
  EXPECT_EQ(s.CallerLogPath, "PCB\\CALLER");
  EXPECT_EQ(RuntimeErrorOf([&] { ReadPcboardDat(PcboardDat(118), s, 119); }), 62);
  // Even with no minimum length asked for, a file that ends before the two path lines raises error
  // 62.
  EXPECT_EQ(RuntimeErrorOf([&] { ReadPcboardDat(CrlfLines({"too", "short"}), s, 0); }), 62);

  // An empty setting looks for PCBOARD.DAT beside PCBOARD.SYS; a path that is set is used as it
  // stands.
  EXPECT_EQ(PcboardDatPathFor("", "PCB\\PCBOARD.SYS"), "PCB\\PCBOARD.DAT");
  EXPECT_EQ(PcboardDatPathFor("ELSEWHERE\\PCB.DAT", "PCB\\PCBOARD.SYS"), "ELSEWHERE\\PCB.DAT");
  EXPECT_EQ(PcbSysBesideUsersSys("PCB\\USERS.SYS"), "PCB\\PCBOARD.SYS");
}

TEST(PcboardSys, MissingOrShortUserFileGivesBlanksAndZeros) {
  // No user file at all, and record 3 beginning but ending in its city field.
  for (const std::string& userFile :
       {std::string(), Record(800).bytes + "x" + std::string(30, 'y') + "\x01\x02\x03",
        Record(800).bytes + "x" + std::string(30, 'y') + "short"}) {
    DropFileRecord before = Caller();
    // Preset, so that the 0 below proves the field was overwritten and not just left alone.
    before.SecurityLevel = 77;
    const DropFileRecord s = ReadPcb(kPcboardSys, PcboardSys().bytes, userFile, before);
    EXPECT_EQ(s.SecurityLevel, 0);
    EXPECT_EQ(s.TimesOn, 0);
    EXPECT_EQ(s.TotalUploads, 0);
    // The date's three parts are empty and only the dashes between them remain.
    EXPECT_EQ(s.LastCallDate, "--");
    EXPECT_EQ(s.ExpertModeText, " ");
    EXPECT_EQ(s.CallerComment, std::string(30, ' '));
  }
}

TEST(PcboardSys, RecordNumberBelowOneIsBadRecordNumber) {
  DropFileRecord s;
  s.UserRecordNumber = 0;
  EXPECT_EQ(RuntimeErrorOf([&] { UserRecordEnd(s); }), 63);
  EXPECT_EQ(RuntimeErrorOf([&] { ReadUserRecord(UserFile(), s, kPcboardSys); }), 63);
  s.UserRecordNumber = 3;
  // Records are 400 bytes, so record 3 covers offsets 800 to 1199 and ends at 1200.
  EXPECT_EQ(UserRecordEnd(s), 1200u);
}

TEST(UsersSys, ReadsPcboardSysBesideItAndTheUsersRecord) {
  const DropFileRecord s = ReadPcb(kUsersSys);
  EXPECT_EQ(s.DropFileKind, kUsersSys);
  EXPECT_EQ(s.ConnectSpeed, "9600");
  EXPECT_EQ(s.PcbLanguage, "");  // kind 1 only
  // This date and the expiration date come from the caller's record in the user file.
  EXPECT_EQ(s.LastCallDate, "03-14-25");
  EXPECT_EQ(s.ExpirationDateText, "261231");
  EXPECT_EQ(s.CallerName, "JOHN SMITH");
  EXPECT_EQ(s.CallerCity, "AUSTIN, TX");
  EXPECT_EQ(s.CallerPassword, "HUNTER2");
  EXPECT_EQ(s.CallerDataPhone, "512-555-0100");
  // Byte 140 of USERS.SYS is 1 and reads as Y.
  EXPECT_EQ(s.ExpertModeText, "Y");
  EXPECT_EQ(s.ProtocolText, "Z");
  EXPECT_EQ(s.SecurityLevel, 50);
  EXPECT_EQ(s.TimesOn, 42);
  EXPECT_EQ(s.PageLength, 24);
  EXPECT_EQ(s.CallerComment, "Likes cards");
  EXPECT_EQ(s.PcbElapsedMinutes, 30);
}

TEST(UsersSys, NormalExitStoresMinutesLevelAndTime) {
  DropFileRecord s = ReadPcb(kUsersSys);
  // On a normal exit the adjustment is added to the elapsed minutes read, 30 + -5 = 25, and the 12
  // minutes used are not.
  s.TimeAdjust = -5;  // the sysop gave five minutes
  s.MinutesUsed = 12;
  s.MinutesLeft = 38;
  s.SecurityLevel = 60;
  Record users = UsersSys();
  users.Byte(39, 1).Text(134, "19:17 ").Int16(145, 60).Int16(220, 25);
  EXPECT_EQ(WriteUsersSysRecord(s, UsersSys().bytes + "APPLICATION RECORDS", {.now = kAtExit}),
            users.bytes + "APPLICATION RECORDS");
  // PCBOARD.SYS keeps its language as read for this kind.
  Record pcb = PcboardSys();
  // Only minutes used and minutes left change.
  pcb.Int16(54, 12).Int16(109, 38);
  EXPECT_EQ(WritePcbSysRecord(s, PcboardSys().bytes, kUsersSys, false), pcb.bytes);
}

TEST(UsersSys, GoodbyeExitDayNumberAndCallerLogOnlyForRemoteCallers) {
  for (int16_t local : {0, 1}) {
    DropFileRecord s = ReadPcb(kUsersSys);
    s.MinutesUsed = 12;
    s.LocalMode = local;
    const std::string users =
        WriteUsersSysRecord(s, UsersSys().bytes, {.now = kAtExit, .goodbye = true});
    // 03-15-2025: (2025 - 1900) x 36525 / 100 + 15 + 59.
    EXPECT_EQ(users.substr(132, 2), Int16Bytes(45656 + 15 + 59));
    // A goodbye exit adds the minutes used to the elapsed minutes: 30 + 12 = 42.
    EXPECT_EQ(users.substr(220, 2), Int16Bytes(30 + 12));
    EXPECT_EQ(WritePcbSysRecord(s, PcboardSys().bytes, kUsersSys, true),
              "-1 0-1 0 " + std::string(119, ' '));
    EXPECT_EQ(WritesCallerLog(s, kUsersSys, true), local == 0) << local;
  }
}

TEST(UsersSys, ElapsedMinutesSaturateAtTheFieldsRange) {
  struct Case {
    int16_t elapsed, adjust;
    bool goodbye;
    int16_t written;
  } cases[] = {
      {32760, 0, true, 32767},       // 32760 + 12 used does not wrap negative
      {-30, -32768, false, -32768},  // the sysop's largest gift does not wrap positive
  };
  for (const Case& c : cases) {
    DropFileRecord s = ReadPcb(kUsersSys);
    s.MinutesUsed = 12;
    // The sums are 32760 + 12 = 32772 and -30 + -32768 = -32798, each just outside 16 bits, and
    // must stop at the nearest limit.
    s.PcbElapsedMinutes = c.elapsed;
    s.TimeAdjust = c.adjust;
    EXPECT_EQ(WriteUsersSysRecord(s, UsersSys().bytes, {.now = kAtExit, .goodbye = c.goodbye})
                  .substr(220, 2),
              Int16Bytes(c.written))
        << c.elapsed;
  }
}

TEST(UsersSys, ShortFileGivesZerosInItsNumberFieldsAndWritesThemBack) {
  DropFileRecord s = Caller();
  // The cut at 150 falls just before the uploads field, so that field and those after it are
  // missing.
  ReadUsersSysRecord(UsersSys().bytes.substr(0, 150), s);
  EXPECT_EQ(s.TotalUploads, 0);
  EXPECT_EQ(s.PcbElapsedMinutes, 0);
  EXPECT_EQ(s.CallerComment, "");
  // With no old bytes to patch, the writer still has to return a whole record, with NULs in
  // missing number fields and blanks in missing text.
  const std::string out = WriteUsersSysRecord(s, "", {.now = kAtExit});
  ASSERT_EQ(out.size(), kUsersSysSize);
  EXPECT_EQ(out.substr(154, 4), std::string(4, '\0'));   // carried number field
  EXPECT_EQ(out.substr(158, 31), std::string(31, ' '));  // carried text
  EXPECT_EQ(out.substr(250, 8), std::string(8, '\0'));
}

}  // namespace
}  // namespace hk::test
