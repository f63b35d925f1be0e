#include <string>

#include "dropfile/dropfiles.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using S = DropFileRecord;
using namespace drop;

constexpr size_t kDorinfoLineCount = 13;

// Lines 11 and 12 keep the blank before a non-negative number, unlike other formats.
template <auto Field>
std::string FormNumberText(const S& s) {
  return NumberText(s.*Field);
}

// DORINFOx.DEF line by line; line 13 is written only when it holds something.
constexpr LineRule kDorinfoLines[] = {
    {1, &StoreText<&S::DropBbsName>, [](const S& s) { return Trim(s.DropBbsName); }},
    Text<&S::DropSysopFirstName>(2),
    Text<&S::DropSysopLastName>(3),
    {4, &StoreText<&S::ComPortText>,  // the port rule runs after line 5 (ReadDorinfo)
     [](const S& s) { return s.LocalMode ? std::string("COM0") : s.ComPortText; }},
    {5,
     [](S& s, const std::string& v) {
       s.SpeedLine = v;
       const size_t blank = v.find(' ');
       if (blank != std::string::npos) s.ConnectSpeed = v.substr(0, blank);
     },
     &FormText<&S::SpeedLine>},
    Text<&S::RecordLockingText>(6),
    Text<&S::CallerFirstName>(7),
    {8,
     [](S& s, const std::string& v) {
       s.CallerLastName = v;
       s.CallerName = s.CallerFirstName + " " + s.CallerLastName;
     },
     &FormText<&S::CallerLastName>},
    Text<&S::CallerCity>(9),
    {10,
     [](S& s, const std::string& v) {
       s.GraphicsText = v;
       s.AnsiRequested = v != "0";
     },
     &FormText<&S::GraphicsText>},
    {11, &StoreNumber<&S::SecurityLevel>, &FormNumberText<&S::SecurityLevel>},
    {12, &StoreNumber<&S::TimeLeftMinutes>, &FormNumberText<&S::MinutesLeft>},
    {13, &StoreText<&S::DorinfoLine13>, nullptr},
};
static_assert(std::size(kDorinfoLines) == kDorinfoLineCount);

// Line 4, compared exactly: "COM0" is a local caller, "COM1" to "COM4" a port; anything
// else leaves port 1 and the local mode as they were.
void ApplyDorinfoPort(S& s) {
  if (s.ComPortText == "COM0") {
    s.ComPort = 1;
    s.LocalMode = true;
    s.ConnectSpeed = "LOCAL";
    return;
  }
  for (int16_t n = 1; n <= 4; ++n) {
    if (s.ComPortText == "COM" + std::to_string(n)) {
      s.ComPort = n;
      s.LocalMode = false;
      return;
    }
  }
  s.ComPort = 1;
}

}  // namespace

// Reads DORINFOx.DEF (kind 6): up to 13 lines, the port rule and its defaults.
void ReadDorinfo(std::string_view bytes, DropFileRecord& s, const LocalTime& now) {
  s.DropFileKind = kDorinfoDef;
  ApplyLines(s, kDorinfoLines,
             DropLines(bytes, kDorinfoLineCount, true, false, &s.DropFileTailLines));
  ApplyDorinfoPort(s);
  // The x of DORINFOx.DEF is the node.
  s.NodeNumber = ToInt16(NumericValue(Mid(Right(s.DropFilePath, 12), 8, 1)));
  if (s.NodeNumber < 1) s.NodeNumber = 1;
  s.LocalDisplayOn = true;
  s.LockedSpeed = s.ConnectSpeed;
  s.LogonTimeText = HhMmText(now);
  s.LogonMinute = MinuteOfText(s.LogonTimeText);
  s.TimesOn = 1;
  s.LastCallDate = "01-01-80";
}

// DORINFOx.DEF whole: 12 lines, line 13 when there is one, and any lines read after it
// (line 13 is then written even when empty, so that they keep their places).
std::string WriteDorinfo(const DropFileRecord& s) {
  std::string text = FormLines(s, kDorinfoLines);
  if (!s.DorinfoLine13.empty() || !s.DropFileTailLines.empty()) text += s.DorinfoLine13 + "\r\n";
  return text + FormTailLines(s);
}

}  // namespace hk
