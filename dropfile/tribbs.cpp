/*
 * Maps the 18 lines of TRIBBS.SYS to and from a DropFileRecord through a table of rules, one for
 * each line. Reading applies the table first and then fills in fields that its rules leave alone;
 * writing forms the lines from the same table and adds the stored tail lines.
 */
#include <string>

#include "dropfile/dropfiles.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using S = DropFileRecord;
using namespace drop;

constexpr size_t kTribbsLineCount = 18;

// TRIBBS.SYS line by line. Its lines are read as they stand; only 5, 6, 16 and 18 are
// trimmed, and flags are compared case-sensitively.
constexpr LineRule kTribbsLines[] = {
    Number<&S::UserRecordNumber>(1),
    {2,
     [](S& s, const std::string& v) {
       s.CallerName = v;
       // "JOHN SMITH" gives the first name "JOHN". A name without a blank leaves CallerFirstName
       // unchanged, and one that starts with a blank makes it empty, as the line is not trimmed.
       const size_t blank = v.find(' ');
       if (blank != std::string::npos) s.CallerFirstName = v.substr(0, blank);
     },
     &FormText<&S::CallerName>},
    Text<&S::CallerPassword>(3),
    Number<&S::SecurityLevel>(4),
    {5, [](S& s, const std::string& v) { s.ExpertModeText = Trim(v); },
     &FormText<&S::ExpertModeText>},
    {6, [](S& s, const std::string& v) { s.GraphicsOn = Trim(v) == "Y"; },
     &FormYesFlag<&S::GraphicsOn>},
    NumberAs<&S::TimeLeftMinutes, &S::MinutesLeft>(7),
    Text<&S::CallerHomePhone>(8),
    Text<&S::CallerCity>(9),
    Text<&S::CallerBirthDate>(10),
    NodeNumberLine(11),
    Number<&S::ComPort>(12),
    {13, [](S& s, const std::string& v) { s.ConnectSpeed = v == "0" ? "LOCAL" : v; },
     [](const S& s) { return s.ConnectSpeed == "LOCAL" ? std::string("0") : s.ConnectSpeed; }},
    {14, [](S& s, const std::string& v) { s.LockedSpeed = v == "0" ? s.ConnectSpeed : v; },
     [](const S& s) { return s.LockedSpeed == "LOCAL" ? std::string("0") : s.LockedSpeed; }},
    Text<&S::TribbsLine15>(15),
    {16, [](S& s, const std::string& v) { s.ErrorCorrecting = Trim(v) == "Y"; },
     [](const S& s) { return std::string(s.ErrorCorrecting ? "Y" : "N"); }},
    Text<&S::DropBbsName>(17),
    {18, [](S& s, const std::string& v) { s.SysopName = Trim(v); }, &FormText<&S::SysopName>},
};
static_assert(std::size(kTribbsLines) == kTribbsLineCount);

}  // namespace

// Reads TRIBBS.SYS (kind 10): up to 18 lines, untrimmed, then its defaults.
void ReadTribbs(std::string_view bytes, DropFileRecord& s, const LocalTime& now) {
  s.DropFileKind = kTribbsSys;
  ApplyLines(s, kTribbsLines,
             DropLines(bytes, kTribbsLineCount, false, false, &s.DropFileTailLines));
  s.LocalDisplayOn = true;
  s.LogonTimeText = HhMmText(now);
  // TimeAccounting counts the minutes used from this value, so here they run from the time of
  // reading.
  s.LogonMinute = MinuteOfText(s.LogonTimeText);
  s.TimesOn = 1;
  s.LastCallDate = "01-01-80";
}

// TRIBBS.SYS whole, 18 lines and any read after them (Synchronet's alias).
std::string WriteTribbs(const DropFileRecord& s) {
  return FormLines(s, kTribbsLines) + FormTailLines(s);
}

}  // namespace hk
