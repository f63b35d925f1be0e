#include "door/drop_files.hpp"

#include <algorithm>
#include <string>

#include "door/clock_helpers.hpp"
#include "door/error_log.hpp"
#include "door/kit_trap.hpp"
#include "dropfile/dropfiles.hpp"
#include "platform/fd_line.hpp"
#include "platform/program_end.hpp"
#include "screen/colours.hpp"

namespace hk {

namespace {

// A drop file larger than this is no drop file; reading stops there.
constexpr size_t kMaxDropFileBytes = 1u << 20;

// The reader and writer of a text kind.
using TextReader = void (*)(std::string_view, DropFileRecord&, const LocalTime&);
using TextWriter = std::string (*)(const DropFileRecord&);

// Reads a text drop file at `path` with `reader` under the trap of `line`: the file must
// be there, and the reader takes its bytes and the time of day.
void ReadTextFile(Door& d, TextReader reader, const std::string& path, int16_t line) {
  UnderKitTrap(d, line, [&] {
    CheckDropFile(d, path, line);
    const std::string bytes = d.fs.ReadAll(path, kMaxDropFileBytes);
    d.fs.Naming(path, [&] { reader(bytes, d.drop, d.clock.Now()); });
  });
}

// Replaces a text drop file at `path` in one step with what `writer` makes of the door
// state (the old file stays whole on failure).
void WriteTextFile(Door& d, TextWriter writer, const std::string& path, int16_t line) {
  UnderKitTrap(d, line, [&] { d.fs.WriteAtomic(path, writer(d.drop)); });
}

// The entry of a kind's companion file; nullptr when it has none.
const DropFileKindEntry* CompanionOf(const DropFileKindEntry& k) {
  return k.companion.kind == kLocalRun ? nullptr : FindDropFileKind(k.companion.kind);
}

// A text kind: its companion first (read as a drop file of its own kind), then the drop
// file itself; a file that names the caller's descriptor and a local logon stays remote
// while that descriptor is a live socket.
void ReadTextKind(Door& d, const DropFileKindEntry& k) {
  const std::string path = d.drop.DropFilePath;
  if (const DropFileKindEntry* c = CompanionOf(k))
    ReadTextFile(d, c->read, k.companion.path(path), c->lines.read);
  ReadTextFile(d, k.read, path, k.lines.read);
  DropFileRecord& s = d.drop;
  if (k.namesCallerHandle && Door32IsLocal(s, IsOpenSocket(s.Door32Handle)))
    s.ConnectSpeed = "LOCAL";
}

// A text kind at exit: the drop file itself when the kind has a writer, then a companion
// that is written back, with its own kind's writer.
void WriteTextKind(Door& d, const DropFileKindEntry& k) {
  const std::string path = d.drop.DropFilePath;
  if (k.write != nullptr) WriteTextFile(d, k.write, path, k.lines.write);
  const DropFileKindEntry* c = CompanionOf(k);
  if (c != nullptr && k.companion.writtenBack)
    WriteTextFile(d, c->write, k.companion.path(path), c->lines.write);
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
void ReadPcboardDatAndUser(Door& d, const std::string& pcbSys, const DropFileKindEntry& k) {
  DropFileRecord& s = d.drop;
  const int16_t kind = k.kind;
  s.PcboardDatPath = PcboardDatPathFor(d.getEnv ? d.getEnv("PCBDAT") : std::string(), pcbSys);
  UnderKitTrap(d, k.lines.boardDat, [&] {
    const std::string bytes = d.fs.ReadAll(s.PcboardDatPath);
    d.fs.Naming(s.PcboardDatPath,
                [&] { ReadPcboardDat(bytes, s, kind == kPcboardSys ? 119 : 90); });
  });
  const size_t end = UserRecordEnd(s);
  ReadUserRecord(ReadOrEmpty(d, s.UsersFilePath, end), s, kind);
}

// PCBOARD.SYS (kind 1), PCBOARD.DAT and the caller's user record.
void ReadPcboard(Door& d, const DropFileKindEntry& k) {
  UnderKitTrap(d, k.lines.read, [&] {
    const std::string path = d.drop.DropFilePath;
    d.drop.DropFileKind = k.kind;
    CheckDropFile(d, path, k.lines.read);
    const std::string bytes = d.fs.ReadAll(path, kPcbSysSize);
    d.fs.Naming(path, [&] { ReadPcbSysRecord(bytes, d.drop, k.kind); });
    ReadPcboardDatAndUser(d, path, k);
  });
}

// USERS.SYS (kind 2) with the PCBOARD.SYS beside it, PCBOARD.DAT and the user file. A
// missing USERS.SYS reads as an empty record; a missing or short PCBOARD.SYS ends the
// door after its message.
void ReadUsers(Door& d, const DropFileKindEntry& k) {
  UnderKitTrap(d, k.lines.read, [&] {
    DropFileRecord& s = d.drop;
    s.DropFileKind = k.kind;
    const std::string pcbSys = k.companion.path(s.DropFilePath);
    if (d.fs.Size(pcbSys).value_or(0) < static_cast<int64_t>(kPcbSysSize)) {
      d.console.Teletype(7);
      d.console.Write("Error reading PCBOARD.SYS\r\n");
      PauseSeconds(d, 4);
      throw ProgramEnd{0};
    }
    ReadPcbSysRecord(d.fs.ReadAll(pcbSys, kPcbSysSize), s, k.kind);
    ReadPcboardDatAndUser(d, pcbSys, k);
    ReadUsersSysRecord(ReadOrEmpty(d, s.DropFilePath, kUsersSysSize), s);
  });
}

// A file's bytes as they are, empty when there is none.
std::string OldBytes(Door& d, std::string_view path) {
  return d.fs.Exists(path) ? d.fs.ReadAll(path) : std::string();
}

// PCBOARD.SYS at exit for both kinds, and after a goodbye exit the caller log.
void WritePcbSys(Door& d, const std::string& path, int16_t kind, bool goodbye) {
  const DropFileRecord& s = d.drop;
  d.fs.WriteAtomic(path, WritePcbSysRecord(s, OldBytes(d, path), kind, goodbye));
  if (!WritesCallerLog(s, kind, goodbye)) return;
  const std::string log = CallerLogFile(s);
  // A log that is not there yet is an empty one.
  d.fs.Append(log,
              CallerLogText(s, d.identity.ProgramTitle, d.fs.Size(log).value_or(0), d.clock.Now()));
}

// Rewrites PCBOARD.SYS record 1 at exit (kind 1).
void WritePcboard(Door& d, const DropFileKindEntry& k, bool goodbye) {
  UnderKitTrap(d, k.lines.write, [&] { WritePcbSys(d, d.drop.DropFilePath, k.kind, goodbye); });
}

// Rewrites PCBOARD.SYS beside it and then USERS.SYS record 1 at exit (kind 2), both under
// the USERS.SYS writer's line.
void WriteUsers(Door& d, const DropFileKindEntry& k, bool goodbye) {
  UnderKitTrap(d, k.lines.write, [&] {
    const std::string& path = d.drop.DropFilePath;
    WritePcbSys(d, k.companion.path(path), k.kind, goodbye);
    d.fs.WriteAtomic(path, WriteUsersSysRecord(d.drop, OldBytes(d, path),
                                               {.now = d.clock.Now(), .goodbye = goodbye}));
  });
}

}  // namespace

// The read steps of the kind's storage.
bool ReadDropFile(Door& d, int16_t kind) {
  const DropFileKindEntry* k = FindDropFileKind(kind);
  if (k == nullptr) return false;
  switch (k->storage) {
    case DropStorage::kTextLines:
      ReadTextKind(d, *k);
      break;
    case DropStorage::kPcboardSysRecord:
      ReadPcboard(d, *k);
      break;
    case DropStorage::kUsersSysRecord:
      ReadUsers(d, *k);
      break;
  }
  return true;
}

// The write steps of the kind that was read.
bool WriteDropFile(Door& d, bool goodbye) {
  const DropFileKindEntry* k = FindDropFileKind(d.drop.DropFileKind);
  if (k == nullptr) return false;
  switch (k->storage) {
    case DropStorage::kTextLines:
      WriteTextKind(d, *k);
      break;
    case DropStorage::kPcboardSysRecord:
      WritePcboard(d, *k, goodbye);
      break;
    case DropStorage::kUsersSysRecord:
      WriteUsers(d, *k, goodbye);
      break;
  }
  return true;
}

// Returns when the drop file is there; otherwise shows the error and ends the door.
void CheckDropFile(Door& d, std::string_view path, int16_t errorLine) {
  // Asked of the file system directly: a Linux path may be longer than DOS's 79
  // characters.
  if (!path.empty() && d.fs.Exists(path)) return;
  Console& c = d.console;
  c.SetWindow(1, 25);
  c.SetAttr(kGreyOnBlack);
  c.ClearWindow();
  c.SetWindow(1, 23);
  c.Teletype(7);
  c.SetCursor(19, 20);
  c.SetAttr(kLightRedOnBlack);
  c.Write("Error reading System File!!");
  c.SetAttr(kGreyOnBlack);
  PauseSeconds(d, 4);
  // Error 53 whatever kept the file from being read; the note says what did.
  RuntimeError missing = path.empty() ? RuntimeError{} : d.fs.ReadFailure(path);
  missing.number = 53;
  missing.line = errorLine;
  throw missing;
}

}  // namespace hk
