#include <string>

#include "dropfile/dropfiles.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using S = DropFileRecord;
using namespace drop;

constexpr size_t kDoor32LineCount = 11;

// DOOR32.SYS, read only: comm type, handle, speed, BBS, caller, limits, emulation, node.
constexpr LineRule kDoor32Lines[] = {
    {1, &StoreNumber<&S::Door32CommType>, nullptr},
    {2, &StoreNumber<&S::Door32Handle>, nullptr},
    {3, &StoreText<&S::ConnectSpeed>, nullptr},
    {4, &StoreText<&S::DropBbsName>, nullptr},
    {5, &StoreNumber<&S::UserRecordNumber>, nullptr},
    {6, &StoreText<&S::CallerName>, nullptr},
    {7, &StoreText<&S::CallerAlias>, nullptr},
    {8, &StoreNumber<&S::SecurityLevel>, nullptr},
    {9, &StoreNumber<&S::TimeLeftMinutes>, nullptr},
    // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 maximum graphics: all but ASCII mean colour.
    {10,
     [](S& s, const std::string& v) {
       if (NumericValue(v) >= 1) {
         s.AnsiRequested = true;
         s.GraphicsOn = true;
       }
     },
     nullptr},
    {11,
     [](S& s, const std::string& v) {
       StoreNodeNumber(s, v);
       if (s.NodeNumber < 1) s.NodeNumber = 1;
     },
     nullptr},
};

}  // namespace

// Reads DOOR32.SYS (kind 11), never written back.
void ReadDoor32Sys(std::string_view bytes, DropFileRecord& s, const LocalTime& now) {
  s.DropFileKind = kDoor32Sys;
  ApplyLines(s, kDoor32Lines, DropLines(bytes, kDoor32LineCount, true, false));
  s.LocalDisplayOn = true;
  s.LastCallDate = "01-01-80";
  s.LogonTimeText = HhMmText(now);
  s.LogonMinute = MinuteOfText(s.LogonTimeText);
  s.TimesOn = 1;
}

}  // namespace hk
