#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "dropfile/dropfiles.hpp"
#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using S = DropFileRecord;
using Field = std::span<const uint8_t>;
using namespace drop;

constexpr size_t kCallerLogRecordSize = 64;
constexpr size_t kCallerLogTextWidth = 62;

// A PCBOARD.SYS flag: "-1" is yes, anything else no; written as the number text of -1
// or 0.
template <auto F>
void TakeFlag(S& s, Field f) {
  s.*F = FieldText(f) == "-1";
}
template <auto F>
void PutFlag(const S& s, const ExitMoment&, std::span<uint8_t> f) {
  PutFieldText(f, NumberText(s.*F ? -1 : 0));
}

// USERS.SYS text: NUL bytes count as blanks, then trimmed.
template <auto F>
void TakeCleaned(S& s, Field f) {
  std::string t = FieldText(f);
  std::replace(t.begin(), t.end(), '\0', ' ');
  s.*F = Trim(t);
}

// PCBOARD.SYS record 1: offset, width, number or text, as read and as written back.
constexpr FieldRule kPcbSysFields[] = {
    {0, 2, false, &TakeFlag<&S::LocalDisplayOn>, &PutFlag<&S::LocalDisplayOn>},
    {2, 2, false, &TakeFlag<&S::PrinterOn>, &PutFlag<&S::PrinterOn>},
    {4, 2, false, &TakeFlag<&S::PageBellOn>, &PutFlag<&S::PageBellOn>},
    {6, 2, false, &TakeFlag<&S::CallerAlarmOn>, &PutFlag<&S::CallerAlarmOn>},
    {8, 1, false, &TakeTrimmed<&S::PcbSysopNextFlag>, &PutText<&S::PcbSysopNextFlag>},
    {9, 2, false, [](S& s, Field f) { s.ErrorCorrecting = FieldText(f) == "-1"; }, nullptr},
    {11, 1, false,
     [](S& s, Field f) {
       const bool graphics = f[0] == 'Y';
       s.GraphicsText = graphics ? "Y" : "N";
       s.AnsiRequested = graphics;
     },
     &PutText<&S::GraphicsText>, kNormalExitOnly},
    {12, 1, false, &TakeRaw<&S::PcbNodeChatStatus>, &PutText<&S::PcbNodeChatStatus>,
     kNormalExitOnly},
    {13, 5, false, &TakeTrimmed<&S::LockedSpeed>, nullptr},
    // A blank connect speed ends the program (ReadPcbSysRecord).
    {18, 5, false, [](S& s, Field f) { s.ConnectSpeed = ToUpper(Trim(FieldText(f))); }, nullptr},
    {23, 2, true, &TakeInt16<&S::UserRecordNumber>, nullptr},
    {25, 15, false, &TakeTrimmed<&S::CallerFirstName>, nullptr},
    {40, 12, false, &TakeTrimmed<&S::CallerPassword>, nullptr, kPcboardSysOnly},
    {52, 2, true, &TakeInt16<&S::LogonMinute>, nullptr},
    {54, 2, true, nullptr, &PutInt16<&S::MinutesUsed>, kNormalExitOnly},
    {56, 5, false, &TakeRaw<&S::LogonTimeText>, nullptr},
    {61, 2, true, &TakeInt16<&S::TimeAllowedMinutes>, nullptr},
    // Kilobytes in the file, bytes in the door state.
    {63, 2, true,
     [](S& s, Field f) { s.DownloadBytesAllowed = static_cast<int32_t>(FieldInt16(f)) * 1024; },
     [](const S& s, const ExitMoment&, std::span<uint8_t> f) {
       PutFieldInt16(f, s.DownloadBytesAllowed / 1024);
     },
     kNormalExitOnly},
    {65, 1, false, &TakeRaw<&S::ConferenceText>, nullptr},
    {80, 4, false, &TakeRaw<&S::PcbLanguage>,
     [](const S& s, const ExitMoment&, std::span<uint8_t> f) {
       PutFieldText(f, Trim(s.PcbLanguage));
     },
     kPcboardSysOnly | kNormalExitOnly},
    {84, 25, false, &TakeTrimmed<&S::CallerName>, nullptr, kPcboardSysOnly},
    {109, 2, true, &TakeInt16<&S::TimeLeftMinutes>, &PutInt16<&S::MinutesLeft>, kNormalExitOnly},
    {111, 1, true, &TakeByte<&S::NodeNumber>, nullptr},
    {125, 1, false, [](S& s, Field f) { s.ComPort = f[0] >= '0' && f[0] <= '9' ? f[0] - '0' : 0; },
     nullptr},
};

// The caller's record of the PCBOARD user file, read only; kind 2 takes the three dates.
constexpr FieldRule kUserRecordFields[] = {
    {25, 24, false, &TakeTrimmed<&S::CallerCity>, nullptr, kPcboardSysOnly},
    {61, 13, false, &TakeTrimmed<&S::CallerDataPhone>, nullptr, kPcboardSysOnly},
    {74, 13, false, &TakeTrimmed<&S::CallerHomePhone>, nullptr, kPcboardSysOnly},
    // YYMMDD becomes MM-DD-YY.
    {87, 6, false,
     [](S& s, Field f) {
       const std::string last = Trim(FieldText(f));
       s.LastCallDate = Mid(last, 3, 2) + "-" + Mid(last, 5, 2) + "-" + Mid(last, 1, 2);
     },
     nullptr},
    {98, 1, false, &TakeRaw<&S::ExpertModeText>, nullptr, kPcboardSysOnly},
    {99, 1, false, &TakeRaw<&S::ProtocolText>, nullptr, kPcboardSysOnly},
    {101, 6, false, &TakeRaw<&S::NewFilesScanDate>, nullptr},
    {107, 1, true, &TakeByte<&S::SecurityLevel>, nullptr, kPcboardSysOnly},
    {108, 2, true, &TakeInt16<&S::TimesOn>, nullptr, kPcboardSysOnly},
    {110, 1, true, &TakeByte<&S::PageLength>, nullptr, kPcboardSysOnly},
    {111, 2, true, &TakeInt16<&S::TotalUploads>, nullptr, kPcboardSysOnly},
    {113, 2, true, &TakeInt16<&S::TotalDownloads>, nullptr, kPcboardSysOnly},
    {123, 30, false, &TakeRaw<&S::CallerComment>, nullptr, kPcboardSysOnly},
    {185, 6, false, &TakeRaw<&S::ExpirationDateText>, nullptr},
};

// Today as the day number of USERS.SYS: (year - 1900) x 365.25 plus the days of the
// year, without leap days.
int32_t DayNumber(const LocalTime& t) {
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int32_t a = (t.year - 1900) * 36525;
  return a / 100 + t.day + kDaysBefore[std::clamp(t.month, 1, 12) - 1];
}

// USERS.SYS record 1. The number fields that the door neither takes nor writes are
// listed too: a short file gives zeros there, and they are written back so.
constexpr FieldRule kUsersSysFields[] = {
    {39, 1, true, nullptr, [](const S&, const ExitMoment&, std::span<uint8_t> f) { f[0] = 1; }},
    {40, 26, false, &TakeCleaned<&S::CallerName>, nullptr},
    {66, 25, false, &TakeCleaned<&S::CallerCity>, nullptr},
    {91, 13, false, &TakeCleaned<&S::CallerPassword>, nullptr},
    {104, 14, false, &TakeTrimmed<&S::CallerDataPhone>, nullptr},
    {118, 14, false, &TakeTrimmed<&S::CallerHomePhone>, nullptr},
    // The day of the last call, only after a goodbye exit.
    {132, 2, true, nullptr,
     [](const S&, const ExitMoment& at, std::span<uint8_t> f) {
       if (at.goodbye) PutFieldInt16(f, DayNumber(at.now));
     }},
    {134, 6, false, nullptr,
     [](const S&, const ExitMoment& at, std::span<uint8_t> f) {
       PutFieldText(f, HhMmText(at.now) + " ");
     }},
    {140, 1, true, [](S& s, Field f) { s.ExpertModeText = f[0] == 1 ? "Y" : "N"; }, nullptr},
    {141, 1, false, &TakeRaw<&S::ProtocolText>, &PutText<&S::ProtocolText>},
    {145, 2, true, &TakeInt16<&S::SecurityLevel>, &PutInt16<&S::SecurityLevel>},
    {147, 2, true, &TakeInt16<&S::TimesOn>, nullptr},
    {149, 1, true, &TakeByte<&S::PageLength>, &PutByte<&S::PageLength>},
    {150, 2, true, &TakeInt16<&S::TotalUploads>, &PutInt16<&S::TotalUploads>},
    {152, 2, true, &TakeInt16<&S::TotalDownloads>, &PutInt16<&S::TotalDownloads>},
    {154, 4, true, nullptr, nullptr},
    {158, 31, false, &TakeCleaned<&S::CallerComment>, nullptr},
    // Minutes used today: the sysop's adjustment, the BBS's figure and, after a goodbye
    // exit, the door's.
    {220, 2, true, &TakeInt16<&S::PcbElapsedMinutes>,
     [](const S& s, const ExitMoment& at, std::span<uint8_t> f) {
       PutFieldInt16(
           f, ToInt16(s.TimeAdjust + s.PcbElapsedMinutes + (at.goodbye ? s.MinutesUsed : 0)));
     }},
    {226, 2, true, nullptr, nullptr},
    {228, 4, true, nullptr, nullptr},
    {232, 4, true, nullptr, nullptr},
    {236, 1, true, nullptr, nullptr},
    {250, 4, true, nullptr, nullptr},
    {254, 4, true, nullptr, nullptr},
};

// The fields a kind leaves out: kind 2 those of PCBOARD.SYS alone.
uint8_t SkipFor(int16_t kind) {
  return kind == kPcboardSys ? 0 : kPcboardSysOnly;
}

// A caller-log record: 62 characters, padded or cut, and CR LF.
std::string CallerLogRecord(std::string_view text) {
  std::string r(text.substr(0, kCallerLogTextWidth));
  r.resize(kCallerLogTextWidth, ' ');
  return r + "\r\n";
}

}  // namespace

// Takes PCBOARD.SYS record 1 for the kind being read.
void ReadPcbSysRecord(std::string_view bytes, DropFileRecord& s, int16_t kind) {
  s.DropFileKind = kind;
  RecordFrom(bytes, 1, s.PcbSysRecord, kPcbSysFields);
  ApplyFields(s, s.PcbSysRecord, kPcbSysFields, SkipFor(kind));
  if (s.ConnectSpeed.empty()) throw ProgramEnd{0};
}

// Takes the user-file and caller-log paths of PCBOARD.DAT.
void ReadPcboardDat(std::string_view bytes, DropFileRecord& s, int16_t lastLine) {
  const std::vector<std::string> lines = SplitLines(bytes);
  // Lines 29 and 30 are needed whatever lastLine says.
  if (lines.size() < static_cast<size_t>(std::max<int16_t>(lastLine, 30)))
    throw RuntimeError{62, 0};
  // DOS ignored blanks after a file name; here they would be part of it.
  s.UsersFilePath = TrimRight(lines[28]);
  s.CallerLogPath = TrimRight(lines[29]);
}

// The end of the caller's record in the user file.
size_t UserRecordEnd(const DropFileRecord& s) {
  if (s.UserRecordNumber < 1) throw RuntimeError{63, 0};
  return static_cast<size_t>(s.UserRecordNumber) * kUsersRecordSize;
}

// Takes the caller's user record.
void ReadUserRecord(std::string_view userFile, DropFileRecord& s, int16_t kind) {
  RecordFrom(userFile, s.UserRecordNumber, s.UsersRecord, kUserRecordFields);
  ApplyFields(s, s.UsersRecord, kUserRecordFields, SkipFor(kind));
}

// Takes USERS.SYS record 1.
void ReadUsersSysRecord(std::string_view bytes, DropFileRecord& s) {
  RecordFrom(bytes, 1, s.UsersSysRecord, kUsersSysFields);
  ApplyFields(s, s.UsersSysRecord, kUsersSysFields, 0);
}

// PCBOARD.SYS record 1 in its normal or logoff form, over the old file.
std::string WritePcbSysRecord(const DropFileRecord& s, std::string_view old, int16_t kind,
                              bool goodbye) {
  std::array<uint8_t, kPcbSysSize> rec = s.PcbSysRecord;
  if (goodbye) rec.fill(' ');
  const uint8_t skip = SkipFor(kind) | (goodbye ? kNormalExitOnly : 0);
  FormFields(s, ExitMoment{.now = LocalTime{}, .goodbye = goodbye}, rec, kPcbSysFields, skip);
  return OverRecordOne(rec, old);
}

// USERS.SYS record 1 with the figures at exit, over the old file.
std::string WriteUsersSysRecord(const DropFileRecord& s, std::string_view old,
                                const ExitMoment& at) {
  std::array<uint8_t, kUsersSysSize> rec = s.UsersSysRecord;
  FormFields(s, at, rec, kUsersSysFields, 0);
  return OverRecordOne(rec, old);
}

// The PCBOARD.SYS in the directory of the USERS.SYS.
std::string PcbSysBesideUsersSys(std::string_view usersSysPath) {
  return Left(usersSysPath, usersSysPath.size() - std::min<size_t>(9, usersSysPath.size())) +
         "PCBOARD.SYS";
}

// PCBDAT when set, else PCBOARD.SYS with DAT for SYS.
std::string PcboardDatPathFor(std::string_view pcbdatVariable, std::string_view pcbSysPath) {
  if (!pcbdatVariable.empty()) return std::string(pcbdatVariable);
  const std::string p = Trim(pcbSysPath);
  return Left(p, p.size() - std::min<size_t>(3, p.size())) + "DAT";
}

// Only a goodbye exit logs the caller off, and kind 2 only for a remote caller.
bool WritesCallerLog(const DropFileRecord& s, int16_t kind, bool goodbye) {
  return goodbye && (kind == kPcboardSys || !s.LocalMode);
}

// The node's caller log.
std::string CallerLogFile(const DropFileRecord& s) {
  std::string path = s.CallerLogPath;
  if (s.NodeNumber > 0) path += std::to_string(s.NodeNumber);
  return path;
}

// The four logoff records. A log whose length is no whole number of records has its torn
// last record completed first, so that ours start on a record boundary without
// overwriting what is there.
std::string CallerLogText(const DropFileRecord& s, std::string_view programTitle, int64_t logSize,
                          const LocalTime& now) {
  std::string text;
  const size_t torn = logSize > 0 ? static_cast<size_t>(logSize) % kCallerLogRecordSize : 0;
  if (torn > 0) {
    const size_t pad = kCallerLogRecordSize - torn;
    text = pad >= 2 ? std::string(pad - 2, ' ') + "\r\n" : std::string("\n");
  }
  text += CallerLogRecord("      Logged off from (" + std::string(programTitle) + ")");
  text += CallerLogRecord("      Minutes Used:" + NumberText(s.MinutesUsed));
  text +=
      CallerLogRecord(MmDdYy(now) + " (" + HhMmText(now) + ") (" + std::to_string(s.NodeNumber) +
                      ")" + " " + Trim(s.CallerName) + " Off Normally");
  text += CallerLogRecord(std::string(kCallerLogTextWidth, '*'));
  return text;
}

}  // namespace hk
