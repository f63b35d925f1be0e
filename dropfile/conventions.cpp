#include <algorithm>
#include <cstdio>
#include <string>

#include "door/clock_helpers.hpp"
#include "dropfile/dropfiles.hpp"
#include "platform/program_end.hpp"
#include "platform/text.hpp"

namespace hk {

namespace {

// A drop file larger than this is no drop file; reading stops there.
constexpr size_t kMaxDropFileBytes = 1u << 20;
constexpr char kDosEndOfFile = '\x1A';

// The companion DOOR.SYS of a USERINFO.DAT: the same directory, last 12 characters
// replaced.
std::string DoorSysBesideUserinfo(const std::string& userinfoPath) {
  return drop::Left(userinfoPath, userinfoPath.size() - std::min<size_t>(12, userinfoPath.size())) +
         "DOOR.SYS";
}

// USERINFO.DAT: the DOOR.SYS beside it first, then USERINFO.DAT on top of it.
void ReadUserinfoWithDoorSys(Door& d) {
  DoorState& s = d.state;
  s.SavedDropFilePath = s.DropFilePath;
  s.DropFilePath = DoorSysBesideUserinfo(s.DropFilePath);
  ReadDoorSys(d);
  s.DropFilePath = s.SavedDropFilePath;
  ReadUserinfo(d);
}

// USERINFO.DAT at exit: only the DOOR.SYS beside it is rewritten.
void WriteDoorSysBesideUserinfo(Door& d) {
  DoorState& s = d.state;
  s.SavedDropFilePath = s.DropFilePath;
  s.DropFilePath = DoorSysBesideUserinfo(s.DropFilePath);
  WriteDoorSys(d);
  s.DropFilePath = s.SavedDropFilePath;
}

// One drop-file kind: how its path is recognised, its reader and its writer (nullptr:
// not written back).
struct KindEntry {
  int16_t kind;
  std::string_view tail;  // the path ends in it, or (matchInTail) its last 12 hold it
  bool matchInTail;
  void (*read)(Door&);
  void (*write)(Door&);
};

// In the order the start-up tests the path; DOOR32.SYS comes first.
constexpr KindEntry kKinds[] = {
    {kDoor32Sys, "DOOR32.SYS", false, &ReadDoor32Sys, nullptr},
    {kPcboardSys, "PCBOARD.SYS", false, &ReadPcboardSys, &WritePcboardSys},
    {kUsersSys, "USERS.SYS", false, &ReadUsersSys, &WriteUsersSys},
    {kDoorSys, "DOOR.SYS", false, &ReadDoorSys, &WriteDoorSys},
    {kCallinfoBbs, "CALLINFO.BBS", false, &ReadCallinfo, &WriteCallinfo},
    {kChainTxt, "CHAIN.TXT", false, &ReadChainTxt, nullptr},
    {kDorinfoDef, "DORINFO", true, &ReadDorinfo, &WriteDorinfo},
    {kSfdoorsDat, "SFDOORS.DAT", false, &ReadSfdoors, &WriteSfdoors},
    {kUserinfoDat, "USERINFO.DAT", false, &ReadUserinfoWithDoorSys, &WriteDoorSysBesideUserinfo},
    {kGtuserBbs, "GTUSER.BBS", false, &ReadGtuser, nullptr},
    {kTribbsSys, "TRIBBS.SYS", false, &ReadTribbs, &WriteTribbs},
};

// The table entry of a kind; nullptr for a kind outside the table.
const KindEntry* FindKind(int16_t kind) {
  for (const KindEntry& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The last two decimal digits of n, with a leading zero.
std::string TwoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

}  // namespace

// The kind whose name the path ends in, tested in the table's order.
int16_t DropFileKindForPath(std::string_view upperPath) {
  const std::string path = ToUpper(upperPath);
  for (const KindEntry& k : kKinds) {
    if (k.matchInTail) {
      if (drop::Right(path, 12).find(k.tail) != std::string::npos) return k.kind;
    } else if (EndsWith(path, k.tail)) {
      return k.kind;
    }
  }
  return kLocalRun;
}

// Runs the reader of a kind.
bool ReadDropFile(Door& d, int16_t kind) {
  const KindEntry* k = FindKind(kind);
  if (k == nullptr) return false;
  k->read(d);
  return true;
}

// Runs the writer of the kind that was read.
bool WriteDropFile(Door& d) {
  const KindEntry* k = FindKind(d.state.DropFileKind);
  if (k == nullptr) return false;
  if (k->write != nullptr) k->write(d);
  return true;
}

// Returns when the drop file is there; otherwise shows the error and ends the door.
void CheckDropFile(Door& d, std::string_view path, int16_t errorLine) {
  // Asked of the file system directly: a Linux path may be longer than DOS's 79
  // characters.
  if (!path.empty() && d.fs.Exists(path)) return;
  Console& c = d.console;
  c.SetWindow(1, 25);
  c.SetAttr(0x07);
  c.ClearWindow();
  c.SetWindow(1, 23);
  c.Teletype(7);
  c.SetCursor(19, 20);
  c.SetAttr(0x0C);  // bright red on black
  c.Write("Error reading System File!!");
  c.SetAttr(0x07);
  PauseSeconds(d, 4);
  throw RuntimeError{53, errorLine};
}

namespace drop {

// The drop-file routines' error trap.
void UnderDropFileTrap(Door&, int16_t line, const std::function<void()>& body) {
  try {
    body();
  } catch (RuntimeError& e) {
    if (e.line == 0) e.line = line;
    throw;
  }
}

// The lines of the drop file, any line ends, up to the format's count.
std::vector<std::string> ReadDropLines(Door& d, size_t count, bool trim, bool requireAll,
                                       std::vector<std::string>* tail) {
  std::string text = d.fs.ReadAll(d.state.DropFilePath, kMaxDropFileBytes);
  // DOS text files may end in Ctrl-Z; it and anything after it are no part of the text.
  const size_t eof = text.find(kDosEndOfFile);
  if (eof != std::string::npos) text.resize(eof);
  std::vector<std::string> lines = SplitLines(text);
  if (requireAll && lines.size() < count) throw RuntimeError{62, 0};
  if (tail != nullptr) {
    tail->clear();
    if (lines.size() > count)
      tail->assign(std::make_move_iterator(lines.begin() + static_cast<ptrdiff_t>(count)),
                   std::make_move_iterator(lines.end()));
  }
  lines.resize(count);
  if (trim)
    for (std::string& l : lines) l = Trim(l);
  return lines;
}

// Writes the whole drop file through a temporary file and a rename.
void WriteDropText(Door& d, std::string_view content) {
  d.fs.WriteAtomic(d.state.DropFilePath, content);
}

// The first n characters.
std::string Left(std::string_view s, size_t n) {
  return std::string(s.substr(0, n));
}

// The last n characters.
std::string Right(std::string_view s, size_t n) {
  return std::string(s.substr(s.size() - std::min(n, s.size())));
}

// n characters from the 1-based start.
std::string Mid(std::string_view s, size_t start, size_t n) {
  if (start < 1 || start > s.size()) return {};
  return std::string(s.substr(start - 1, n));
}

// Minutes since midnight of an HH:MM text.
int16_t MinuteOfText(std::string_view hhmm) {
  return ToInt16(NumericValue(Left(hhmm, 2)) * 60 + NumericValue(Right(hhmm, 2)));
}

// The time of day as HH:MM.
std::string ClockHhMm(Door& d) {
  return HhMmText(d.clock.Now());
}

// Today as MM-DD-YY.
std::string TodayMmDdYy(Door& d) {
  const LocalTime t = d.clock.Now();
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year);
}

// The minutes since midnight now.
int16_t ClockMinuteOfDay(Door& d) {
  return MinuteOfDay(d.clock.Now());
}

// Takes every rule's line into the door state.
void ApplyLines(DoorState& s, std::span<const LineRule> rules,
                const std::vector<std::string>& lines) {
  for (const LineRule& r : rules) {
    if (r.read != nullptr && r.line >= 1 && static_cast<size_t>(r.line) <= lines.size())
      r.read(s, lines[r.line - 1]);
  }
}

// The written lines of a format, CR LF after each.
std::string FormLines(const DoorState& s, std::span<const LineRule> rules) {
  std::string out;
  for (const LineRule& r : rules)
    if (r.write != nullptr) out += r.write(s) + "\r\n";
  return out;
}

// The lines past the format's last, as they were read, CR LF after each.
std::string FormTailLines(const DoorState& s) {
  std::string out;
  for (const std::string& l : s.DropFileTailLines) out += l + "\r\n";
  return out;
}

}  // namespace drop

}  // namespace hk
