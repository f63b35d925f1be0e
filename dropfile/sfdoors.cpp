/*
 * Maps the 32 lines of SFDOORS.DAT to and from a DropFileRecord through one table, in which a rule
 * pairs a line number with its reader and writer. Reading sets defaults, then applies the table to
 * the split lines; writing runs the same table the other way and appends the tail lines that
 * reading stored in the record.
 */
#include <string>

#include "dropfile/dropfiles.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using S = DropFileRecord;
using namespace drop;

constexpr size_t kSfdoorsLineCount = 32;

// SFDOORS.DAT line by line; its flag words are compared upper-cased.
constexpr LineRule kSfdoorsLines[] = {
    Number<&S::UserRecordNumber>(1),
    Text<&S::CallerName>(2),
    Text<&S::CallerPassword>(3),
    Text<&S::CallerFirstName>(4),
    {5, [](S& s, const std::string& v) { s.ConnectSpeed = NumericValue(v) == 0 ? "LOCAL" : v; },
     [](const S& s) { return s.ConnectSpeed == "LOCAL" ? std::string("0") : s.ConnectSpeed; }},
    Number<&S::ComPort>(6),
    NumberAs<&S::TimeLeftMinutes, &S::MinutesLeft>(7),
    Number<&S::SfdoorsLine8>(8),
    Text<&S::SfdoorsLine9>(9),
    {10,
     [](S& s, const std::string& v) {
       // The text is kept as read because the writer returns it, not the flags. Text other than
       // TRUE leaves both flags as they were.
       s.SfdoorsLine10 = v;
       if (ToUpper(v) == "TRUE") {
         s.GraphicsOn = true;
         s.AnsiRequested = true;
       }
     },
     &FormText<&S::SfdoorsLine10>},
    Number<&S::SecurityLevel>(11),
    Number<&S::TotalUploads>(12),
    Number<&S::TotalDownloads>(13),
    Number<&S::TimeAllowedMinutes>(14),
    // Seconds since midnight; the text has no leading zeros (9:30, 1:1). LogonMinute
    // keeps the door's start.
    {15,
     [](S& s, const std::string& v) {
       // For example, 34200 gives 34200 / 3600 = 9 and 1800 / 60 = 30, so "9:30".
       s.LogonSeconds = ToInt32(NumericValue(v));
       s.LogonTimeText =
           std::to_string(s.LogonSeconds / 3600) + ":" + std::to_string(s.LogonSeconds % 3600 / 60);
     },
     &FormNumber<&S::LogonSeconds>},
    Number<&S::SfdoorsLine16>(16),
    Text<&S::SfdoorsLine17>(17),
    Text<&S::SfdoorsLine18>(18),
    Text<&S::SfdoorsLine19>(19),
    Text<&S::SfdoorsLine20>(20),
    {21,
     [](S& s, const std::string& v) {
       if (ToUpper(v) == "TRUE") s.ErrorCorrecting = true;
     },
     [](const S& s) { return std::string(s.ErrorCorrecting ? "TRUE" : "FALSE"); }},
    Text<&S::SfdoorsLine22>(22),
    Text<&S::SfdoorsLine23>(23),
    NodeNumberLine(24),
    Number<&S::SfdoorsLine25>(25),
    Number<&S::FilesToday>(26),
    {27, nullptr, [](const S&) { return std::string("0"); }},
    Number<&S::DailyDownloadKbytes>(28),
    Number<&S::UploadKbytes>(29),
    Number<&S::DownloadKbytes>(30),
    Text<&S::CallerHomePhone>(31),
    Text<&S::CallerCity>(32),
};
// Checks the number of rules only; a wrong line number inside a rule still compiles.
static_assert(std::size(kSfdoorsLines) == kSfdoorsLineCount);

}  // namespace

// Reads SFDOORS.DAT (kind 7): its defaults first, then up to 32 lines.
void ReadSfdoors(std::string_view bytes, DropFileRecord& s, const LocalTime& now) {
  s.DropFileKind = kSfdoorsDat;
  s.LocalDisplayOn = true;
  s.LastCallDate = MmDdYy(now);
  s.LogonTimeText = HhMmText(now);
  s.LogonMinute = MinuteOfText(s.LogonTimeText);
  s.TimesOn = 1;
  ApplyLines(s, kSfdoorsLines,
             DropLines(bytes, kSfdoorsLineCount, true, false, &s.DropFileTailLines));
}

// SFDOORS.DAT whole, 32 lines and any read after them.
std::string WriteSfdoors(const DropFileRecord& s) {
  return FormLines(s, kSfdoorsLines) + FormTailLines(s);
}

}  // namespace hk
