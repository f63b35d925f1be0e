#include "door/drop_files.hpp"

#include <algorithm>
#include <string>
#include <type_traits>

#include "door/clock_helpers.hpp"
#include "door/error_log.hpp"
#include "door/kit_trap.hpp"
#include "dropfile/dropfiles.hpp"
#include "platform/fd_line.hpp"
#include "platform/program_end.hpp"

namespace hk {

namespace {

// A drop file larger than this is no drop file; reading stops there.
constexpr size_t kMaxDropFileBytes = 1u << 20;

// Reads a text drop file at `path` with `reader` under the trap of `line`: the file must
// be there, and the reader takes its bytes (and the time of day, where the format wants
// it).
template <auto Reader>
void ReadTextFile(Door& d, const std::string& path, int16_t line) {
  UnderKitTrap(d, line, [&] {
    CheckDropFile(d, path, line);
    const std::string bytes = d.fs.ReadAll(path, kMaxDropFileBytes);
    if constexpr (std::is_invocable_v<decltype(Reader), std::string_view, DropFileRecord&,
                                      const LocalTime&>) {
      Reader(bytes, d.drop, d.clock.Now());
    } else {
      Reader(bytes, d.drop);
    }
  });
}

// Replaces a text drop file at `path` in one step with what `writer` makes of the door
// state (the old file stays whole on failure).
template <auto Writer>
void WriteTextFile(Door& d, const std::string& path, int16_t line) {
  UnderKitTrap(d, line, [&] { d.fs.WriteAtomic(path, Writer(d.drop)); });
}

// The text formats whose file is the drop file itself.
template <auto Reader, int16_t Line>
void ReadText(Door& d) {
  ReadTextFile<Reader>(d, d.drop.DropFilePath, Line);
}
template <auto Writer, int16_t Line>
void WriteText(Door& d) {
  WriteTextFile<Writer>(d, d.drop.DropFilePath, Line);
}

// DOOR32.SYS: a local logon (comm type 0) that still passes a live socket is remote.
void ReadDoor32(Door& d) {
  ReadText<&ReadDoor32Sys, drop_line::kDoor32Sys>(d);
  DropFileRecord& s = d.drop;
  if (Door32IsLocal(s, IsOpenSocket(s.Door32Handle))) s.ConnectSpeed = "LOCAL";
}

// The companion DOOR.SYS of a USERINFO.DAT: the same directory, last 12 characters
// replaced.
std::string DoorSysBesideUserinfo(const std::string& userinfoPath) {
  return drop::Left(userinfoPath, userinfoPath.size() - std::min<size_t>(12, userinfoPath.size())) +
         "DOOR.SYS";
}

// USERINFO.DAT: the DOOR.SYS beside it first, then USERINFO.DAT on top of it.
void ReadUserinfoWithDoorSys(Door& d) {
  ReadTextFile<&ReadDoorSys>(d, DoorSysBesideUserinfo(d.drop.DropFilePath), drop_line::kDoorSys);
  ReadTextFile<&ReadUserinfo>(d, d.drop.DropFilePath, drop_line::kUserinfo);
}

// USERINFO.DAT at exit: only the DOOR.SYS beside it is rewritten.
void WriteDoorSysBesideUserinfo(Door& d) {
  WriteTextFile<&WriteDoorSys>(d, DoorSysBesideUserinfo(d.drop.DropFilePath),
                               drop_line::kDoorSysWrite);
}

// A file the PCBOARD formats may find missing: its bytes, empty when it is not there.
std::string ReadOrEmpty(Door& d, std::string_view path, size_t maxBytes) {
  try {
    return d.fs.ReadAll(path, maxBytes);
  } catch (const RuntimeError& e) {
    if (e.number != 53) throw;
  }
  return {};
}

// PCBOARD.DAT (under its own error line) and the caller's record of the user file.
void ReadPcboardDatAndUser(Door& d, const std::string& pcbSys, int16_t kind) {
  DropFileRecord& s = d.drop;
  s.PcboardDatPath = PcboardDatPathFor(d.getEnv ? d.getEnv("PCBDAT") : std::string(), pcbSys);
  UnderKitTrap(d, drop_line::kPcboardDat, [&] {
    ReadPcboardDat(d.fs.ReadAll(s.PcboardDatPath), s, kind == kPcboardSys ? 119 : 90);
  });
  const size_t end = UserRecordEnd(s);
  ReadUserRecord(ReadOrEmpty(d, s.UsersFilePath, end), s, kind);
}

// PCBOARD.SYS (kind 1), PCBOARD.DAT and the caller's user record.
void ReadPcboard(Door& d) {
  UnderKitTrap(d, drop_line::kPcboardSys, [&] {
    const std::string path = d.drop.DropFilePath;
    d.drop.DropFileKind = kPcboardSys;
    CheckDropFile(d, path, drop_line::kPcboardSys);
    ReadPcbSysRecord(d.fs.ReadAll(path, kPcbSysSize), d.drop, kPcboardSys);
    ReadPcboardDatAndUser(d, path, kPcboardSys);
  });
}

// USERS.SYS (kind 2) with the PCBOARD.SYS beside it, PCBOARD.DAT and the user file. A
// missing USERS.SYS reads as an empty record; a missing or short PCBOARD.SYS ends the
// door after its message.
void ReadUsers(Door& d) {
  UnderKitTrap(d, drop_line::kUsersSys, [&] {
    DropFileRecord& s = d.drop;
    s.DropFileKind = kUsersSys;
    const std::string pcbSys = PcbSysBesideUsersSys(s.DropFilePath);
    if (d.fs.Size(pcbSys) < static_cast<int64_t>(kPcbSysSize)) {
      d.console.Teletype(7);
      d.console.Write("Error reading PCBOARD.SYS\r\n");
      PauseSeconds(d, 4);
      throw ProgramEnd{0};
    }
    ReadPcbSysRecord(d.fs.ReadAll(pcbSys, kPcbSysSize), s, kUsersSys);
    ReadPcboardDatAndUser(d, pcbSys, kUsersSys);
    ReadUsersSysRecord(ReadOrEmpty(d, s.DropFilePath, kUsersSysSize), s);
  });
}

// A file's bytes as they are, empty when there is none.
std::string OldBytes(Door& d, std::string_view path) {
  return d.fs.Exists(path) ? d.fs.ReadAll(path) : std::string();
}

// PCBOARD.SYS at exit for both kinds, and after a goodbye exit the caller log.
void WritePcbSys(Door& d, const std::string& path, int16_t kind) {
  const DropFileRecord& s = d.drop;
  d.fs.WriteAtomic(path, WritePcbSysRecord(s, OldBytes(d, path), kind));
  if (!WritesCallerLog(s, kind)) return;
  const std::string log = CallerLogFile(s);
  d.fs.Append(log, CallerLogText(s, d.identity.ProgramTitle, d.fs.Size(log), d.clock.Now()));
}

// Rewrites PCBOARD.SYS record 1 at exit (kind 1).
void WritePcboard(Door& d) {
  UnderKitTrap(d, drop_line::kPcboardSysWrite,
               [&] { WritePcbSys(d, d.drop.DropFilePath, kPcboardSys); });
}

// Rewrites PCBOARD.SYS and then USERS.SYS record 1 at exit (kind 2).
void WriteUsers(Door& d) {
  UnderKitTrap(d, drop_line::kUsersSysWrite, [&] {
    const std::string& path = d.drop.DropFilePath;
    WritePcbSys(d, PcbSysBesideUsersSys(path), kUsersSys);
    d.fs.WriteAtomic(path, WriteUsersSysRecord(d.drop, OldBytes(d, path), d.clock.Now()));
  });
}

// One drop-file kind: its reader and its writer (nullptr: not written back).
struct KindEntry {
  int16_t kind;
  void (*read)(Door&);
  void (*write)(Door&);
};

constexpr KindEntry kKinds[] = {
    {kDoor32Sys, &ReadDoor32, nullptr},
    {kPcboardSys, &ReadPcboard, &WritePcboard},
    {kUsersSys, &ReadUsers, &WriteUsers},
    {kDoorSys, &ReadText<&ReadDoorSys, drop_line::kDoorSys>,
     &WriteText<&WriteDoorSys, drop_line::kDoorSysWrite>},
    {kCallinfoBbs, &ReadText<&ReadCallinfo, drop_line::kCallinfo>,
     &WriteText<&WriteCallinfo, drop_line::kCallinfoWrite>},
    {kChainTxt, &ReadText<&ReadChainTxt, drop_line::kChainTxt>, nullptr},
    {kDorinfoDef, &ReadText<&ReadDorinfo, drop_line::kDorinfo>,
     &WriteText<&WriteDorinfo, drop_line::kDorinfoWrite>},
    {kSfdoorsDat, &ReadText<&ReadSfdoors, drop_line::kSfdoors>,
     &WriteText<&WriteSfdoors, drop_line::kSfdoorsWrite>},
    {kUserinfoDat, &ReadUserinfoWithDoorSys, &WriteDoorSysBesideUserinfo},
    {kGtuserBbs, &ReadText<&ReadGtuser, drop_line::kGtuser>, nullptr},
    {kTribbsSys, &ReadText<&ReadTribbs, drop_line::kTribbs>,
     &WriteText<&WriteTribbs, drop_line::kTribbsWrite>},
};

// The table entry of a kind; nullptr for a kind outside the table.
const KindEntry* FindKind(int16_t kind) {
  for (const KindEntry& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

// Runs the reader of a kind.
bool ReadDropFile(Door& d, int16_t kind) {
  const KindEntry* k = FindKind(kind);
  if (k == nullptr) return false;
  k->read(d);
  return true;
}

// Runs the writer of the kind that was read.
bool WriteDropFile(Door& d) {
  const KindEntry* k = FindKind(d.drop.DropFileKind);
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

}  // namespace hk
