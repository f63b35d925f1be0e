#include <string>

#include "dropfile/dropfiles.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using S = DropFileRecord;
using namespace drop;

constexpr size_t kChainTxtLineCount = 29;
constexpr int32_t kSecondsPerDay = 24 * 60 * 60;

// CHAIN.TXT, read only: the lines the door uses.
constexpr LineRule kChainTxtLines[] = {
    {3, &StoreText<&S::CallerName>, nullptr},
    {8, &StoreText<&S::LastCallDate>, nullptr},
    {11, &StoreNumber<&S::SecurityLevel>, nullptr},
    {14,
     [](S& s, const std::string& v) {
       if (v.find('1') != std::string::npos) s.AnsiRequested = true;
     },
     nullptr},
    {16,
     [](S& s, const std::string& v) { s.TimeLeftMinutes = ToInt16(ToInt32(NumericValue(v)) / 60); },
     nullptr},
    {20,
     [](S& s, const std::string& v) {
       s.ConnectSpeed = v.find("KB") != std::string::npos ? std::string("LOCAL") : v;
     },
     nullptr},
    {21, &StoreNumber<&S::ComPort>, nullptr},
    // Line 24, the logon time in seconds since midnight, gives the logon time, so that
    // the minutes used count from the logon rather than from midnight.
    {24,
     [](S& s, const std::string& v) {
       if (v.empty()) return;
       const int32_t seconds = ToInt32(NumericValue(v));
       if (seconds < 0 || seconds >= kSecondsPerDay) return;
       const int32_t hours = seconds / 3600;
       const int32_t minutes = seconds % 3600 / 60;
       s.LogonTimeText = std::string(1, static_cast<char>('0' + hours / 10)) +
                         static_cast<char>('0' + hours % 10) + ":" +
                         static_cast<char>('0' + minutes / 10) +
                         static_cast<char>('0' + minutes % 10);
       s.LogonMinute = static_cast<int16_t>(hours * 60 + minutes);
     },
     nullptr},
    {27, &StoreNumber<&S::TotalUploads>, nullptr},
    {29, &StoreNumber<&S::TotalDownloads>, nullptr},
};

}  // namespace

// Reads CHAIN.TXT (kind 5), never written back.
void ReadChainTxt(std::string_view bytes, DropFileRecord& s) {
  s.DropFileKind = kChainTxt;
  ApplyLines(s, kChainTxtLines, DropLines(bytes, kChainTxtLineCount, true, false));
  s.LocalDisplayOn = true;
  s.NodeNumber = 1;
}

}  // namespace hk
