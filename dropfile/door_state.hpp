#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hk {

// The door's state is kept by lifetime: the drop file's record (below), the caller's time
// in the door (DoorTime), the program's identity (ProgramIdentity, a constant the start-up is
// given) and the caller's terminal (the screen's CallerTerminal).
//
// The drop file's record: every field a drop-file format reads or writes, by the formats'
// own names, even where the running door changes it (the graphics flag, the security
// level, the minutes), so each format's table binds to this one record. Strings are CP437
// byte strings; integers are 16-bit and longs 32-bit, as the drop files and the door's
// arithmetic expect. Flags are bool; the -1/0, 1/0, Y/N or TRUE/FALSE a file writes for
// one is converted by that format's line or field rule. Everything is empty, zero and
// false at program start.
struct DropFileRecord {
  // Configuration
  std::string DropFilePath;
  std::string BbsName;
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string SysopName;
  int16_t IrqNumber = 0;
  int16_t DropFileKind = 0;

  // Caller
  std::string CallerName;
  std::string CallerFirstName;
  std::string CallerLastName;
  std::string CallerAlias;
  std::string CallerCity;
  std::string CallerHomePhone;
  std::string CallerDataPhone;
  std::string CallerPassword;  // carried from reader to writer only; never shown or logged
  std::string CallerBirthDate;
  std::string CallerComment;
  int16_t UserRecordNumber = 0;
  int32_t SecurityLevel = 0;

  // Connection
  int16_t ComPort = 0;
  std::string ComPortText;
  bool LocalMode = false;
  std::string ConnectSpeed;
  std::string LockedSpeed;
  bool ErrorCorrecting = false;
  int16_t NodeNumber = 0;
  // The node number as the drop file wrote it, before the 16-bit field's clamp (none when
  // the node does not come from a number in the file): the sysop's seat listens only for
  // a node of 1-32767.
  std::optional<int64_t> NodeNumberAsWritten;

  // Terminal and local console
  bool AnsiRequested = false;
  bool GraphicsOn = false;
  std::string GraphicsText;
  int16_t PageLength = 0;
  bool LocalDisplayOn = false;
  bool PrinterOn = false;
  bool PageBellOn = false;
  bool CallerAlarmOn = false;

  // Time (minute counts are minutes since midnight, or minutes)
  int16_t TimeLeftMinutes = 0;
  std::string LogonTimeText;
  int16_t LogonMinute = 0;
  int16_t MinutesUsed = 0;
  int16_t MinutesLeft = 0;
  int16_t TimeAdjust = 0;
  int16_t TimeAllowedMinutes = 0;
  std::string LastCallDate;
  int32_t LogonSeconds = 0;

  // Statistics, carried from reader to writer
  int16_t TimesOn = 0;
  int32_t TotalUploads = 0;
  int32_t TotalDownloads = 0;
  int32_t UploadKbytes = 0;
  int32_t DownloadKbytes = 0;
  int32_t DailyDownloadKbytes = 0;
  int32_t DailyDownloadLimitKbytes = 0;
  int32_t FilesToday = 0;
  int16_t DailyFileLimit = 0;
  int16_t TimeCreditMinutes = 0;
  int16_t DoorsOpened = 0;
  int16_t MessagesLeft = 0;
  int16_t DefaultColor = 0;
  int32_t DownloadBytesAllowed = 0;

  // Carried text, read and written back unchanged
  std::string ExpertModeText;
  std::string ProtocolText;
  std::string ConferencesText;
  std::string ConferenceText;
  std::string ExpirationDateText;
  std::string NewFilesScanDate;
  std::string MainDirText;
  std::string GenDirText;
  std::string DropSysopName;
  std::string DropSysopFirstName;
  std::string DropSysopLastName;
  std::string DropBbsName;
  std::string AnsiNgText;
  std::string RecordLockingText;
  std::string EventTimeText;
  std::string LastCallTimeText;
  std::string SecondsLeftText;
  std::string DoorSysSpeedText;
  int16_t DataBits = 0;
  std::string SpeedLine;
  // Further carried lines of CALLINFO.BBS, SFDOORS.DAT, DORINFOx.DEF and TRIBBS.SYS,
  // named by format and line number (CallinfoLine10, ...).
  std::string CallinfoLine10;
  std::string CallinfoLine11;  // logon time
  int32_t CallinfoLine16 = 0;
  std::string CallinfoLine18;  // last call date
  std::string CallinfoLine24;
  std::string CallinfoLine27;
  std::string CallinfoLine28;
  std::string CallinfoLine32;
  std::string CallinfoLine33;  // modem type
  std::string CallinfoLine34;
  std::string CallinfoLine36;
  int32_t SfdoorsLine8 = 0;
  std::string SfdoorsLine9;
  std::string SfdoorsLine10;  // ANSI
  int32_t SfdoorsLine16 = 0;
  std::string SfdoorsLine17;
  std::string SfdoorsLine18;
  std::string SfdoorsLine19;
  std::string SfdoorsLine20;
  std::string SfdoorsLine22;
  std::string SfdoorsLine23;
  int32_t SfdoorsLine25 = 0;
  std::string DorinfoLine13;
  std::string TribbsLine15;
  // The lines a BBS wrote after the last one its text format defines, as read, for the
  // write-back to keep (Synchronet's TRIBBS.SYS has a nineteenth, the alias).
  std::vector<std::string> DropFileTailLines;
  // DOOR32.SYS: how the BBS hands over the caller (0 local, 1 serial, 2 telnet) and the
  // descriptor of that connection, for the start-up to open the line with.
  int16_t Door32CommType = 0;
  int32_t Door32Handle = -1;

  // PCBOARD.SYS and USERS.SYS only
  std::string PcbSysopNextFlag;
  std::string PcbNodeChatStatus;
  std::string PcbLanguage;
  std::string PcboardDatPath;
  std::string UsersFilePath;
  std::string CallerLogPath;
  int16_t PcbElapsedMinutes = 0;
  std::array<uint8_t, 128> PcbSysRecord{};
  std::array<uint8_t, 400> UsersRecord{};
  std::array<uint8_t, 258> UsersSysRecord{};
};

// The caller's time in the door: where its minutes count from and the keyboard time-out.
// (Minute counts are minutes since midnight, or minutes.)
struct DoorTime {
  int16_t DoorStartMinute = 0;
  // The door's start on the monotonic clock, and how far into DoorStartMinute it fell on
  // the wall clock: the time figures count the minutes from there (dropfile/time_accounting).
  int64_t DoorStartMonotonicMicros = 0;
  int32_t DoorStartMicrosIntoMinute = 0;
  // The figures as last brought up to date: the minute of the door's day and the minutes
  // begun in the door.
  int16_t ClockMinute = 0;
  int16_t MinutesInDoor = 0;
  // The monotonic clock (microseconds) at the caller's or the sysop's last key: the keyboard
  // time-out counts from it, so a wall clock that steps moves nothing.
  int64_t LastKeyMicros = 0;
  int16_t KeyboardTimeoutSeconds = 0;
};

// Who the running program is: its title, the stem of its own files' names, its version
// text and the credit the sysop's key shows. The program gives it to the start-up.
struct ProgramIdentity {
  std::string ProgramTitle;
  std::string ProgramStem;
  std::string ProgramVersion;
  std::string AuthorCreditText;
};

// Drop-file kinds: which format was read, and so which writer runs at exit.
enum DropFileKindNumber : int16_t {
  kLocalRun = 0,
  kPcboardSys = 1,
  kUsersSys = 2,
  kDoorSys = 3,
  kCallinfoBbs = 4,
  kChainTxt = 5,
  kDorinfoDef = 6,
  kSfdoorsDat = 7,
  kUserinfoDat = 8,
  kGtuserBbs = 9,
  kTribbsSys = 10,
  kDoor32Sys = 11,
};

}  // namespace hk
