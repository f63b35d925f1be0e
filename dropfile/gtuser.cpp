#include <algorithm>
#include <array>
#include <string>

#include "dropfile/dropfiles.hpp"
#include "platform/program_end.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

using namespace drop;

constexpr int16_t kIllegalFunctionCall = 5;

// The security level that the first character of the line stands for.
int32_t SecurityForCode(unsigned char c) {
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

// 1-based position of the first blank at or after `from`; 0 when there is none.
size_t BlankFrom(const std::string& line, size_t from) {
  if (from < 1 || from > line.size()) return 0;
  const size_t p = line.find(' ', from - 1);
  return p == std::string::npos ? 0 : p + 1;
}

// The eight blank-separated fields: field k runs from blank k up to blank k + 1. The
// seventh blank is looked for from two past the sixth, so a blank right after the sixth
// belongs to field 6. A line without all nine blanks has no such fields: "Illegal
// Function Call".
std::array<std::string, 9> GtuserFields(const std::string& line) {
  std::array<size_t, 10> b{};
  for (int k = 1; k <= 9; ++k) {
    const size_t from = k == 1 ? 1 : b[k - 1] + (k == 7 ? 2 : 1);
    b[k] = BlankFrom(line, from);
    if (b[k] == 0) throw RuntimeError{kIllegalFunctionCall, 0};
  }
  std::array<std::string, 9> fields;
  for (int k = 1; k <= 8; ++k) fields[k] = Trim(Mid(line, b[k], b[k + 1] - b[k]));
  return fields;
}

}  // namespace

// Reads GTUSER.BBS (kind 9), one line of blank-separated fields; never written.
void ReadGtuser(std::string_view bytes, DropFileRecord& s, const LocalTime& now) {
  s.DropFileKind = kGtuserBbs;
  const std::string line = DropLines(bytes, 1, true, false)[0];
  s.SecurityLevel = line.empty() ? 63 : SecurityForCode(static_cast<unsigned char>(line[0]));
  const auto f = GtuserFields(line);

  s.CallerFirstName = f[1];
  s.CallerLastName = f[2] == ";" ? " " : f[2];
  const std::string& speeds = f[4];
  const size_t comma = speeds.find(',');
  if (comma != std::string::npos) {
    s.LockedSpeed = TrimLeft(speeds.substr(0, comma));
    s.ConnectSpeed = TrimRight(speeds.substr(comma + 1));
  } else {
    s.ConnectSpeed = speeds;
  }
  if (speeds.find("LOCAL") != std::string::npos) {
    s.ConnectSpeed = "LOCAL";
    s.LocalMode = true;
  }
  if (f[5] == "ANSI") s.AnsiRequested = true;
  s.LastCallDate = f[6];
  // Minute counts are kept to the 32-bit range, so the subtraction below cannot overflow.
  const int64_t allowed = ToInt32(NumericValue(f[7]));
  const int64_t left = ToInt32(NumericValue(f[8]));
  s.LogonTimeText = Right(line, 5);
  s.LogonMinute = MinuteOfText(s.LogonTimeText);

  s.CallerName = s.CallerFirstName + " " + s.CallerLastName;
  // No correction for midnight: a logon before it gives more minutes, not fewer.
  const int64_t sinceLogon = MinuteOfDay(now) - s.LogonMinute;
  s.TimeLeftMinutes = ToInt16(std::min(allowed, left) - sinceLogon);
  s.LocalDisplayOn = true;
}

}  // namespace hk
