#include <string>

#include "dropfile/dropfiles.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using S = DropFileRecord;
using namespace drop;

constexpr size_t kCallinfoLineCount = 36;

// Line 2 speed codes and the speeds they stand for.
struct SpeedCode {
  const char* code;
  const char* speed;
};
constexpr SpeedCode kSpeedCodes[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

// Lines 31 to 36 replace a field only when they hold something.
template <auto Field>
void StoreTextIfAny(S& s, const std::string& v) {
  if (!v.empty()) s.*Field = v;
}

// CALLINFO.BBS line by line.
constexpr LineRule kCallinfoLines[] = {
    Text<&S::CallerName>(1),
    {2,
     [](S& s, const std::string& v) {
       // Stored first, so a text that is no listed code stays as the speed itself.
       s.ConnectSpeed = v;
       for (const SpeedCode& c : kSpeedCodes) {
         if (v == c.code) {
           s.ConnectSpeed = c.speed;
           if (s.ConnectSpeed == "LOCAL") s.LocalMode = true;
         }
       }
     },
     [](const S& s) {
       // The reverse lookup: 19200 goes out as 4 and LOCAL as 5, while an unlisted speed is
       // written as it stands.
       for (const SpeedCode& c : kSpeedCodes)
         if (s.ConnectSpeed == c.speed) return std::string(c.code);
       return s.ConnectSpeed;
     }},
    Text<&S::CallerCity>(3),
    Number<&S::SecurityLevel>(4),
    NumberAs<&S::TimeLeftMinutes, &S::MinutesLeft>(5),
    {6,
     [](S& s, const std::string& v) {
       s.GraphicsText = v;
       s.AnsiRequested = v == "COLOR";
     },
     &FormText<&S::GraphicsText>},
    Text<&S::CallerPassword>(7),
    Number<&S::UserRecordNumber>(8),
    {9, nullptr, &FormNumber<&S::MinutesUsed>},
    Text<&S::CallinfoLine10>(10),
    {11,
     [](S& s, const std::string& v) {
       s.CallinfoLine11 = v;
       // The first five characters hold the time: 18:45 gives minute 18 * 60 + 45 = 1125.
       s.LogonTimeText = Trim(Left(v, 5));
       s.LogonMinute = MinuteOfText(s.LogonTimeText);
     },
     &FormText<&S::CallinfoLine11>},
    Text<&S::ConferencesText>(12),
    Number<&S::FilesToday>(13),
    Number<&S::DailyDownloadLimitKbytes>(14),
    Number<&S::DailyDownloadKbytes>(15),
    Number<&S::CallinfoLine16>(16),
    Text<&S::CallerHomePhone>(17),
    {18,
     [](S& s, const std::string& v) {
       s.CallinfoLine18 = v;
       // Only this copy gets dashes, 01/31/93 becoming 01-31-93; the raw line above is what the
       // writer uses.
       s.LastCallDate = Left(v, 8);
       for (char& c : s.LastCallDate)
         if (c == '/') c = '-';
     },
     &FormText<&S::CallinfoLine18>},
    Text<&S::ExpertModeText>(19),
    Text<&S::ProtocolText>(20),
    Text<&S::NewFilesScanDate>(21),
    Number<&S::TimesOn>(22),
    Number<&S::PageLength>(23),
    Text<&S::CallinfoLine24>(24),
    Number<&S::TotalUploads>(25),
    Number<&S::TotalDownloads>(26),
    Text<&S::CallinfoLine27>(27),
    {28,
     [](S& s, const std::string& v) {
       s.CallinfoLine28 = v;
       if (ToUpper(v) == "LOCAL") {
         s.ConnectSpeed = "LOCAL";
         s.LocalMode = true;
       }
     },
     &FormText<&S::CallinfoLine28>},
    {29,
     [](S& s, const std::string& v) {
       s.ComPortText = v;
       for (int16_t n = 1; n <= 4; ++n) {
         const std::string port = "COM" + std::to_string(n);
         if (v == port || v == port + ":") {
           s.ComPort = n;
           return;
         }
       }
       s.ComPort = 0;
       s.LocalMode = true;
       s.ConnectSpeed = "LOCAL";
     },
     &FormText<&S::ComPortText>},
    Text<&S::CallerBirthDate>(30),
    {31, &StoreTextIfAny<&S::LockedSpeed>, &FormText<&S::LockedSpeed>},
    {32, &StoreTextIfAny<&S::CallinfoLine32>, &FormText<&S::CallinfoLine32>},
    {33,
     [](S& s, const std::string& v) {
       if (v.empty()) return;
       s.CallinfoLine33 = v;
       if (v.find("MNP") != std::string::npos) s.ErrorCorrecting = true;
     },
     &FormText<&S::CallinfoLine33>},
    {34, &StoreTextIfAny<&S::CallinfoLine34>, &FormText<&S::CallinfoLine34>},
    {35,
     [](S& s, const std::string& v) {
       // An empty line keeps the node 1 that ReadCallinfo set beforehand.
       if (v.empty()) return;
       StoreNodeNumber(s, v);
       if (s.NodeNumber < 1) s.NodeNumber = 1;
     },
     &FormNumber<&S::NodeNumber>},
    {36, &StoreTextIfAny<&S::CallinfoLine36>, &FormText<&S::CallinfoLine36>},
};
// The writer puts lines out in table order without looking at their numbers, so the table needs
// one rule for each line, in sequence.
static_assert(std::size(kCallinfoLines) == kCallinfoLineCount);

}  // namespace

// Reads CALLINFO.BBS (kind 4): up to 36 lines, the speed code and port rules.
void ReadCallinfo(std::string_view bytes, DropFileRecord& s) {
  s.DropFileKind = kCallinfoBbs;
  const auto lines = DropLines(bytes, kCallinfoLineCount, true, false, &s.DropFileTailLines);
  s.NodeNumber = 1;  // before line 35 is looked at
  ApplyLines(s, kCallinfoLines, lines);
  s.LocalDisplayOn = true;
}

// CALLINFO.BBS whole, all 36 lines and any read after them, with the time left and used
// now.
std::string WriteCallinfo(const DropFileRecord& s) {
  return FormLines(s, kCallinfoLines) + FormTailLines(s);
}

}  // namespace hk
