#include <string>

#include "dropfile/dropfiles.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using S = DropFileRecord;
using namespace drop;

constexpr size_t kDoorSysLineCount = 52;
constexpr size_t kUserinfoLineCount = 19;

// True for a date of the form NN/NN/NN or NN-NN-NN: two digits each, one separator.
bool IsShortDate(const std::string& v) {
  auto digit = [&](size_t i) { return v[i] >= '0' && v[i] <= '9'; };
  return v.size() == 8 && (v[2] == '/' || v[2] == '-') && v[5] == v[2] && digit(0) && digit(1) &&
         digit(3) && digit(4) && digit(6) && digit(7);
}

// DOOR.SYS line by line: what the reader takes and what the writer puts back.
constexpr LineRule kDoorSysLines[] = {
    Text<&S::ComPortText>(1),  // the port rule runs after line 2 (ReadDoorSys)
    {2,
     [](S& s, const std::string& v) {
       s.DoorSysSpeedText = v;
       s.ConnectSpeed = v;
     },
     &FormText<&S::DoorSysSpeedText>},
    Number<&S::DataBits>(3),
    NodeNumberLine(4),
    Text<&S::LockedSpeed>(5),
    YesFlag<&S::LocalDisplayOn>(6),
    YesFlag<&S::PrinterOn>(7),
    YesFlag<&S::PageBellOn>(8),
    YesFlag<&S::CallerAlarmOn>(9),
    Text<&S::CallerName>(10),
    Text<&S::CallerCity>(11),
    Text<&S::CallerHomePhone>(12),
    Text<&S::CallerDataPhone>(13),
    Text<&S::CallerPassword>(14),
    Number<&S::SecurityLevel>(15),
    Number<&S::TimesOn>(16),
    // A date 01/31/93 becomes 01-31-93; anything else ("Never.") stays as read.
    {17,
     [](S& s, const std::string& v) {
       s.LastCallDate = IsShortDate(v) ? Left(v, 2) + "-" + Mid(v, 4, 2) + "-" + Right(v, 2) : v;
     },
     &FormText<&S::LastCallDate>},
    Text<&S::SecondsLeftText>(18),
    NumberAs<&S::TimeLeftMinutes, &S::MinutesLeft>(19),
    {20,
     [](S& s, const std::string& v) {
       s.GraphicsText = v;
       s.AnsiRequested = v == "GR";
     },
     &FormText<&S::GraphicsText>},
    Number<&S::PageLength>(21),
    Text<&S::ExpertModeText>(22),
    Text<&S::ConferencesText>(23),
    {24, &StoreText<&S::ConferenceText>, [](const S& s) { return TrimLeft(s.ConferenceText); }},
    Text<&S::ExpirationDateText>(25),
    Number<&S::UserRecordNumber>(26),
    Text<&S::ProtocolText>(27),
    Number<&S::TotalUploads>(28),
    Number<&S::TotalDownloads>(29),
    Number<&S::DailyDownloadKbytes>(30),
    Number<&S::DailyDownloadLimitKbytes>(31),
    Text<&S::CallerBirthDate>(32),
    Text<&S::MainDirText>(33),
    Text<&S::GenDirText>(34),
    Text<&S::DropSysopName>(35),
    Text<&S::CallerAlias>(36),
    Text<&S::EventTimeText>(37),
    {38, [](S& s, const std::string& v) { s.ErrorCorrecting = v == "Y"; },
     [](const S& s) { return std::string(s.ErrorCorrecting ? "Y" : "N"); }},
    Text<&S::AnsiNgText>(39),
    Text<&S::RecordLockingText>(40),
    Number<&S::DefaultColor>(41),
    Number<&S::TimeCreditMinutes>(42),
    Text<&S::NewFilesScanDate>(43),
    {44,
     [](S& s, const std::string& v) {
       s.LogonTimeText = v;
       s.LogonMinute = MinuteOfText(v);
     },
     &FormText<&S::LogonTimeText>},
    Text<&S::LastCallTimeText>(45),
    Number<&S::DailyFileLimit>(46),
    Number<&S::FilesToday>(47),
    Number<&S::UploadKbytes>(48),
    Number<&S::DownloadKbytes>(49),
    Text<&S::CallerComment>(50),
    Number<&S::DoorsOpened>(51),
    Number<&S::MessagesLeft>(52),
};
static_assert(std::size(kDoorSysLines) == kDoorSysLineCount);

// USERINFO.DAT, read over the DOOR.SYS values; never written.
constexpr LineRule kUserinfoLines[] = {
    {1, &StoreText<&S::CallerName>, nullptr},
    {2, &StoreText<&S::ConnectSpeed>, nullptr},
    {4, &StoreText<&S::AnsiNgText>, nullptr},
    {5, [](S& s, const std::string& v) { s.ErrorCorrecting = v == "Y"; }, nullptr},
    {6,
     [](S& s, const std::string& v) {
       s.LogonTimeText = Trim(Left(v, 5));
       s.LogonMinute = MinuteOfText(s.LogonTimeText);
     },
     nullptr},
    {8, &StoreNumber<&S::TimeLeftMinutes>, nullptr},
    {15, &StoreText<&S::CallerAlias>, nullptr},
    {19, &StoreText<&S::NewFilesScanDate>, nullptr},
};

// The port of DOOR.SYS line 1: "COM1:" to "COM4:" exactly; anything else is a local
// caller, whatever speed line 2 gives.
void ApplyDoorSysPort(DropFileRecord& s) {
  for (int16_t n = 1; n <= 4; ++n) {
    if (s.ComPortText == "COM" + std::to_string(n) + ":") {
      s.ComPort = n;
      return;
    }
  }
  s.ComPort = 0;
  s.LocalMode = true;
  s.ConnectSpeed = "LOCAL";
}

}  // namespace

// Reads DOOR.SYS (kind 3): exactly 52 lines.
void ReadDoorSys(std::string_view bytes, DropFileRecord& s) {
  s.DropFileKind = kDoorSys;
  // DOOR.SYS alone must have all its lines: a shorter one is "Input Past End".
  ApplyLines(s, kDoorSysLines,
             DropLines(bytes, kDoorSysLineCount, true, true, &s.DropFileTailLines));
  ApplyDoorSysPort(s);
}

// DOOR.SYS whole, 52 lines and any read after them, with the time left, toggles and
// level now.
std::string WriteDoorSys(const DropFileRecord& s) {
  return FormLines(s, kDoorSysLines) + FormTailLines(s);
}

// Reads USERINFO.DAT (kind 8) over the values of the DOOR.SYS beside it.
void ReadUserinfo(std::string_view bytes, DropFileRecord& s) {
  s.DropFileKind = kUserinfoDat;
  ApplyLines(s, kUserinfoLines, DropLines(bytes, kUserinfoLineCount, true, false));
}

}  // namespace hk
