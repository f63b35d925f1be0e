#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>

#include "door/clock_helpers.hpp"
#include "dropfile/dropfiles.hpp"
#include "platform/program_end.hpp"
#include "platform/text.hpp"

namespace hk {

namespace {

using namespace drop;

constexpr size_t kPcbSysSize = 128;
constexpr size_t kUsersRecordSize = 400;
constexpr size_t kUsersSysSize = 258;
constexpr size_t kCallerLogRecordSize = 64;
constexpr size_t kCallerLogTextWidth = 62;
constexpr int16_t kBadRecordNumber = 63;

// A number field of a record: its offset and width in bytes.
struct NumberField {
  size_t offset;
  size_t width;
};

// The number fields of each record: where a short file ends, these come out as zeros
// and everything else as blanks.
constexpr NumberField kPcbSysNumbers[] = {{23, 2}, {52, 2},  {54, 2}, {61, 2},
                                          {63, 2}, {109, 2}, {111, 1}};
constexpr NumberField kUsersRecordNumbers[] = {{107, 1}, {108, 2}, {110, 1}, {111, 2}, {113, 2}};
constexpr NumberField kUsersSysNumbers[] = {
    {39, 1},  {132, 2}, {140, 1}, {145, 2}, {147, 2}, {149, 1}, {150, 2}, {152, 2},
    {154, 4}, {220, 2}, {226, 2}, {228, 4}, {232, 4}, {236, 1}, {250, 4}, {254, 4}};

// Fixed-width fields of a record, little-endian numbers, blank-padded text.
std::string GetText(std::span<const uint8_t> rec, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(rec.data() + offset), width);
}

void PutText(std::span<uint8_t> rec, size_t offset, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i)
    rec[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

int16_t GetInt16(std::span<const uint8_t> rec, size_t offset) {
  return static_cast<int16_t>(rec[offset] | (rec[offset + 1] << 8));
}

// Stores the low 16 bits of v.
void PutInt16(std::span<uint8_t> rec, size_t offset, int32_t v) {
  rec[offset] = static_cast<uint8_t>(v & 0xFF);
  rec[offset + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// A PCBOARD.SYS flag: "-1" is yes, anything else no; written as the flag's number text.
int16_t GetFlag(std::span<const uint8_t> rec, size_t offset) {
  return GetText(rec, offset, 2) == "-1" ? -1 : 0;
}

void PutFlag(std::span<uint8_t> rec, size_t offset, int16_t v) {
  PutText(rec, offset, 2, NumberText(v));
}

// USERS.SYS text: NUL bytes count as blanks, then trimmed.
std::string Cleaned(std::span<const uint8_t> rec, size_t offset, size_t width) {
  std::string t = GetText(rec, offset, width);
  std::replace(t.begin(), t.end(), '\0', ' ');
  return Trim(t);
}

// Reads record `number` (1 first) of `out.size()` bytes. Bytes past the file's end come
// out as blanks, and the number fields among them as zeros. A missing file reads as empty
// when `missingIsEmpty`; otherwise it is "File not found".
void ReadRecord(Door& d, std::string_view path, int32_t number, std::span<uint8_t> out,
                std::span<const NumberField> numbers, bool missingIsEmpty) {
  if (number < 1) throw RuntimeError{kBadRecordNumber, 0};
  const size_t start = static_cast<size_t>(number - 1) * out.size();
  std::string content;
  try {
    content = d.fs.ReadAll(path, start + out.size());
  } catch (const RuntimeError& e) {
    if (!missingIsEmpty || e.number != 53) throw;
  }
  const size_t have = content.size() > start ? std::min(content.size() - start, out.size()) : 0;
  if (have > 0) std::memcpy(out.data(), content.data() + start, have);
  std::fill(out.begin() + static_cast<ptrdiff_t>(have), out.end(), static_cast<uint8_t>(' '));
  for (const NumberField& f : numbers)
    for (size_t i = f.offset; i < f.offset + f.width; ++i)
      if (i >= have) out[i] = 0;
}

// Writes record 1 of a file: whatever the file holds after it stays as it was.
void WriteRecordOne(Door& d, std::string_view path, std::span<const uint8_t> rec) {
  std::string content(reinterpret_cast<const char*>(rec.data()), rec.size());
  if (d.fs.Exists(path)) {
    const std::string old = d.fs.ReadAll(path);
    if (old.size() > rec.size()) content += old.substr(rec.size());
  }
  d.fs.WriteAtomic(path, content);
}

// The PCBOARD.SYS beside a USERS.SYS.
std::string PcbSysBesideUsersSys(const std::string& usersSysPath) {
  return Left(usersSysPath, usersSysPath.size() - std::min<size_t>(9, usersSysPath.size())) +
         "PCBOARD.SYS";
}

// PCBOARD.DAT: the PCBDAT variable, else the PCBOARD.SYS path ending in DAT.
std::string PcboardDatPathFor(Door& d, const std::string& pcbSysPath) {
  std::string env = d.getEnv ? d.getEnv("PCBDAT") : std::string();
  if (!env.empty()) return env;
  const std::string p = Trim(pcbSysPath);
  return Left(p, p.size() - std::min<size_t>(3, p.size())) + "DAT";
}

// The connect and port speeds; a blank connect speed ends the program at once, silently.
void TakeSpeeds(DoorState& s) {
  const std::span<const uint8_t> rec(s.PcbSysRecord);
  s.ConnectSpeed = ToUpper(Trim(GetText(rec, 18, 5)));
  s.LockedSpeed = Trim(GetText(rec, 13, 5));
  if (s.ConnectSpeed.empty()) throw ProgramEnd{0};
}

// The PCBOARD.SYS fields of both kinds, and for kind 1 the password, language and name.
void TakePcbSysFields(DoorState& s, bool kindOne) {
  const std::span<const uint8_t> rec(s.PcbSysRecord);
  s.LocalDisplayOn = GetFlag(rec, 0);
  s.PrinterOn = GetFlag(rec, 2);
  s.PageBellOn = GetFlag(rec, 4);
  s.CallerAlarmOn = GetFlag(rec, 6);
  s.PcbSysopNextFlag = Trim(GetText(rec, 8, 1));
  s.ErrorCorrecting = GetText(rec, 9, 2) == "-1" ? 1 : 0;
  const bool graphics = rec[11] == 'Y';
  s.GraphicsText = graphics ? "Y" : "N";
  s.AnsiRequested = graphics ? -1 : 0;
  s.PcbNodeChatStatus = GetText(rec, 12, 1);
  s.UserRecordNumber = GetInt16(rec, 23);
  s.CallerFirstName = Trim(GetText(rec, 25, 15));
  if (kindOne) s.CallerPassword = Trim(GetText(rec, 40, 12));
  s.LogonMinute = GetInt16(rec, 52);
  s.LogonTimeText = GetText(rec, 56, 5);
  s.TimeAllowedMinutes = GetInt16(rec, 61);
  s.DownloadBytesAllowed = static_cast<int32_t>(GetInt16(rec, 63)) * 1024;
  s.ConferenceText = GetText(rec, 65, 1);
  if (kindOne) {
    s.PcbLanguage = GetText(rec, 80, 4);
    s.CallerName = Trim(GetText(rec, 84, 25));
  }
  s.TimeLeftMinutes = GetInt16(rec, 109);
  s.NodeNumber = rec[111];
  s.ComPort = rec[125] >= '0' && rec[125] <= '9' ? rec[125] - '0' : 0;
}

// The caller's record of the PCBOARD user file (never written); kind 2 takes three
// dates from it. A missing user file reads as an empty record.
void TakeUsersRecord(Door& d, bool kindOne) {
  DoorState& s = d.state;
  ReadRecord(d, s.UsersFilePath, s.UserRecordNumber, s.UsersRecord, kUsersRecordNumbers, true);
  const std::span<const uint8_t> rec(s.UsersRecord);
  // YYMMDD becomes MM-DD-YY.
  const std::string last = Trim(GetText(rec, 87, 6));
  s.LastCallDate = Mid(last, 3, 2) + "-" + Mid(last, 5, 2) + "-" + Mid(last, 1, 2);
  s.NewFilesScanDate = GetText(rec, 101, 6);
  s.ExpirationDateText = GetText(rec, 185, 6);
  if (!kindOne) return;
  s.CallerCity = Trim(GetText(rec, 25, 24));
  s.CallerDataPhone = Trim(GetText(rec, 61, 13));
  s.CallerHomePhone = Trim(GetText(rec, 74, 13));
  s.ExpertModeText = GetText(rec, 98, 1);
  s.ProtocolText = GetText(rec, 99, 1);
  s.SecurityLevel = rec[107];
  s.TimesOn = GetInt16(rec, 108);
  s.PageLength = rec[110];
  s.TotalUploads = GetInt16(rec, 111);
  s.TotalDownloads = GetInt16(rec, 113);
  s.CallerComment = GetText(rec, 123, 30);
}

// USERS.SYS record 1 (kind 2). A missing file reads as an empty record.
void TakeUsersSysRecord(Door& d) {
  DoorState& s = d.state;
  ReadRecord(d, s.DropFilePath, 1, s.UsersSysRecord, kUsersSysNumbers, true);
  const std::span<const uint8_t> rec(s.UsersSysRecord);
  s.CallerName = Cleaned(rec, 40, 26);
  s.CallerCity = Cleaned(rec, 66, 25);
  s.CallerPassword = Cleaned(rec, 91, 13);
  s.CallerDataPhone = Trim(GetText(rec, 104, 14));
  s.CallerHomePhone = Trim(GetText(rec, 118, 14));
  s.ExpertModeText = rec[140] == 1 ? "Y" : "N";
  s.ProtocolText = GetText(rec, 141, 1);
  s.SecurityLevel = GetInt16(rec, 145);
  s.TimesOn = GetInt16(rec, 147);
  s.PageLength = rec[149];
  s.TotalUploads = GetInt16(rec, 150);
  s.TotalDownloads = GetInt16(rec, 152);
  s.CallerComment = Cleaned(rec, 158, 31);
  s.PcbElapsedMinutes = GetInt16(rec, 220);
}

// A caller-log record: 62 characters, padded or cut, and CR LF.
std::string CallerLogRecord(std::string_view text) {
  std::string r(text.substr(0, kCallerLogTextWidth));
  r.resize(kCallerLogTextWidth, ' ');
  return r + "\r\n";
}

// The four logoff lines of the BBS's caller log, appended in one locked step. A log whose
// length is no whole number of records has its torn last record completed first, so that
// ours start on a record boundary without overwriting what is there.
void AppendCallerLog(Door& d) {
  const DoorState& s = d.state;
  std::string path = s.CallerLogPath;
  if (s.NodeNumber > 0) path += std::to_string(s.NodeNumber);
  std::string text;
  const int64_t size = d.fs.Size(path);
  const size_t torn = size > 0 ? static_cast<size_t>(size) % kCallerLogRecordSize : 0;
  if (torn > 0) {
    const size_t pad = kCallerLogRecordSize - torn;
    text = pad >= 2 ? std::string(pad - 2, ' ') + "\r\n" : std::string("\n");
  }
  const std::string hhmm = ClockHhMm(d);
  text += CallerLogRecord("      Logged off from (" + s.ProgramTitle + ")");
  text += CallerLogRecord("      Minutes Used:" + NumberText(s.MinutesUsed));
  text += CallerLogRecord(TodayMmDdYy(d) + " (" + hhmm + ") (" + std::to_string(s.NodeNumber) +
                          ")" + " " + Trim(s.CallerName) + " Off Normally");
  text += CallerLogRecord(std::string(kCallerLogTextWidth, '*'));
  d.fs.Append(path, text);
}

// PCBOARD.SYS at exit, for both kinds: the normal form, or after a goodbye exit the
// logoff form (flags and sysop-next character, the rest blank) and the caller log.
void WritePcbSysHalf(Door& d, const std::string& path, bool kindOne) {
  DoorState& s = d.state;
  std::array<uint8_t, kPcbSysSize> rec = s.PcbSysRecord;
  const bool goodbye = s.HangUpOnExit == 1;
  if (goodbye) rec.fill(' ');
  PutFlag(rec, 0, s.LocalDisplayOn);
  PutFlag(rec, 2, s.PrinterOn);
  PutFlag(rec, 4, s.PageBellOn);
  PutFlag(rec, 6, s.CallerAlarmOn);
  PutText(rec, 8, 1, s.PcbSysopNextFlag);
  if (!goodbye) {
    PutText(rec, 11, 1, s.GraphicsText);
    PutText(rec, 12, 1, s.PcbNodeChatStatus);
    PutInt16(rec, 54, s.MinutesUsed);
    PutInt16(rec, 63, s.DownloadBytesAllowed / 1024);
    if (kindOne) PutText(rec, 80, 4, Trim(s.PcbLanguage));
    PutInt16(rec, 109, s.MinutesLeft);
  }
  WriteRecordOne(d, path, rec);
  if (goodbye && (kindOne || s.LocalMode == 0)) AppendCallerLog(d);
}

// Today as the day number of USERS.SYS: (year - 1900) x 365.25 plus the days of the
// year, without leap days.
int32_t DayNumber(const LocalTime& t) {
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int32_t a = (t.year - 1900) * 36525;
  return a / 100 + t.day + kDaysBefore[std::clamp(t.month, 1, 12) - 1];
}

}  // namespace

// Reads PCBOARD.DAT through lastLine for the user-file and caller-log paths.
void ReadPcboardDat(Door& d, int16_t lastLine) {
  UnderDropFileTrap(d, kPcboardDatLine, [&] {
    DoorState& s = d.state;
    const std::vector<std::string> lines = d.fs.ReadLines(s.PcboardDatPath);
    // Lines 29 and 30 are needed whatever lastLine says.
    if (lines.size() < static_cast<size_t>(std::max<int16_t>(lastLine, 30)))
      throw RuntimeError{62, 0};
    // DOS ignored blanks after a file name; here they would be part of it.
    s.UsersFilePath = TrimRight(lines[28]);
    s.CallerLogPath = TrimRight(lines[29]);
  });
}

// Reads PCBOARD.SYS (kind 1), PCBOARD.DAT and the caller's user record.
void ReadPcboardSys(Door& d) {
  UnderDropFileTrap(d, kPcboardSysLine, [&] {
    DoorState& s = d.state;
    s.DropFileKind = kPcboardSys;
    CheckDropFile(d, s.DropFilePath, kPcboardSysLine);
    ReadRecord(d, s.DropFilePath, 1, s.PcbSysRecord, kPcbSysNumbers, false);
    TakeSpeeds(s);
    TakePcbSysFields(s, true);
    s.PcboardDatPath = PcboardDatPathFor(d, s.DropFilePath);
    ReadPcboardDat(d, 119);
    TakeUsersRecord(d, true);
  });
}

// Reads USERS.SYS (kind 2) with the PCBOARD.SYS beside it, PCBOARD.DAT and the user file.
void ReadUsersSys(Door& d) {
  UnderDropFileTrap(d, kUsersSysLine, [&] {
    DoorState& s = d.state;
    s.DropFileKind = kUsersSys;
    const std::string pcbSys = PcbSysBesideUsersSys(s.DropFilePath);
    if (d.fs.Size(pcbSys) < static_cast<int64_t>(kPcbSysSize)) {
      d.console.Teletype(7);
      d.console.Write("Error reading PCBOARD.SYS\r\n");
      PauseSeconds(d, 4);
      throw ProgramEnd{0};
    }
    ReadRecord(d, pcbSys, 1, s.PcbSysRecord, kPcbSysNumbers, false);
    TakeSpeeds(s);
    TakePcbSysFields(s, false);
    s.PcboardDatPath = PcboardDatPathFor(d, pcbSys);
    ReadPcboardDat(d, 90);
    TakeUsersRecord(d, false);
    TakeUsersSysRecord(d);
  });
}

// Rewrites PCBOARD.SYS record 1 at exit (kind 1).
void WritePcboardSys(Door& d) {
  UnderDropFileTrap(d, kPcboardSysWriteLine,
                    [&] { WritePcbSysHalf(d, d.state.DropFilePath, true); });
}

// Rewrites PCBOARD.SYS and then USERS.SYS record 1 at exit (kind 2).
void WriteUsersSys(Door& d) {
  UnderDropFileTrap(d, kUsersSysWriteLine, [&] {
    DoorState& s = d.state;
    WritePcbSysHalf(d, PcbSysBesideUsersSys(s.DropFilePath), false);
    std::array<uint8_t, kUsersSysSize> rec = s.UsersSysRecord;
    const bool goodbye = s.HangUpOnExit == 1;
    const LocalTime now = d.clock.Now();
    rec[39] = 1;
    if (goodbye) PutInt16(rec, 132, DayNumber(now));
    PutText(rec, 134, 6, ClockHhMm(d) + " ");
    PutText(rec, 141, 1, s.ProtocolText);
    PutInt16(rec, 145, s.SecurityLevel);
    rec[149] = static_cast<uint8_t>(s.PageLength & 0xFF);
    PutInt16(rec, 150, s.TotalUploads);
    PutInt16(rec, 152, s.TotalDownloads);
    PutInt16(rec, 220, ToInt16(s.TimeAdjust + s.PcbElapsedMinutes + (goodbye ? s.MinutesUsed : 0)));
    WriteRecordOne(d, s.DropFilePath, rec);
  });
}

}  // namespace hk
