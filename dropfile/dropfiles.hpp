#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "dropfile/door_state.hpp"
#include "dropfile/kinds.hpp"
#include "platform/clock.hpp"
#include "terminal/text.hpp"

// The drop-file formats as pure functions: a reader takes the file's bytes and fills the
// door state, a writer takes the state (and, for the binary records, the file's old bytes)
// and returns the file's new bytes. Finding, reading and writing the files, their error
// screens and the error trap are the door's (door/drop_files.hpp).

namespace hk {

// What a record written at exit takes besides the record: the local time of the exit and
// whether it is a goodbye exit (the caller is logged off and the line hung up).
struct ExitMoment {
  LocalTime now;
  bool goodbye = false;
};

// The text formats. Each reader sets DropFileKind, keeps the lines after the format's
// last in DropFileTailLines (formats that are written back) and, where the format has no
// logon time of its own, takes it from `now`. A DOS end-of-file byte ends the bytes.
void ReadDoorSys(std::string_view bytes, DropFileRecord& s);
std::string WriteDoorSys(const DropFileRecord& s);
// USERINFO.DAT: read over the values of the DOOR.SYS beside it; never written (its exit
// rewrites that DOOR.SYS).
void ReadUserinfo(std::string_view bytes, DropFileRecord& s);
void ReadCallinfo(std::string_view bytes, DropFileRecord& s);
std::string WriteCallinfo(const DropFileRecord& s);
// The node comes from the x of DORINFOx.DEF in DropFilePath.
void ReadDorinfo(std::string_view bytes, DropFileRecord& s, const LocalTime& now);
std::string WriteDorinfo(const DropFileRecord& s);
void ReadSfdoors(std::string_view bytes, DropFileRecord& s, const LocalTime& now);
std::string WriteSfdoors(const DropFileRecord& s);
void ReadChainTxt(std::string_view bytes, DropFileRecord& s);
void ReadGtuser(std::string_view bytes, DropFileRecord& s, const LocalTime& now);
void ReadTribbs(std::string_view bytes, DropFileRecord& s, const LocalTime& now);
std::string WriteTribbs(const DropFileRecord& s);
// DOOR32.SYS, read only. A local logon with a live socket stays remote; the door, which
// can ask the descriptor, decides that (Door32IsLocal).
void ReadDoor32Sys(std::string_view bytes, DropFileRecord& s, const LocalTime& now);
// True when a DOOR32.SYS names a local logon: comm type 0 and no open socket handed down.
inline bool Door32IsLocal(const DropFileRecord& s, bool handleIsOpenSocket) {
  return s.Door32CommType == 0 && !handleIsOpenSocket;
}

// The PCBOARD formats: PCBOARD.SYS (kind 1) and USERS.SYS (kind 2) with the PCBOARD.SYS
// beside it, PCBOARD.DAT and the caller's record of the PCBOARD user file. Bytes past a
// file's end read as blanks, and the number fields among them as zeros.
inline constexpr size_t kPcbSysSize = 128;
inline constexpr size_t kUsersRecordSize = 400;
inline constexpr size_t kUsersSysSize = 258;
// Record 1 of PCBOARD.SYS for `kind`, which it sets (kind 1 also takes the password, the
// language and the name). A blank connect speed ends the program at once, silently.
void ReadPcbSysRecord(std::string_view bytes, DropFileRecord& s, int16_t kind);
// PCBOARD.DAT: the user-file and caller-log paths (lines 29, 30); lastLine lines must be
// there (119 for PCBOARD.SYS, 90 for USERS.SYS), else "Input Past End".
void ReadPcboardDat(std::string_view bytes, DropFileRecord& s, int16_t lastLine);
// How many bytes of the user file hold the caller's record (UserRecordNumber); a number
// below 1 is "Bad record number".
size_t UserRecordEnd(const DropFileRecord& s);
// The caller's record of the user file (never written); kind 2 takes three dates only.
void ReadUserRecord(std::string_view userFile, DropFileRecord& s, int16_t kind);
// Record 1 of USERS.SYS (kind 2).
void ReadUsersSysRecord(std::string_view bytes, DropFileRecord& s);
// PCBOARD.SYS at exit for `kind`: the normal form, or after a goodbye exit the logoff
// form (flags and sysop-next character, the rest blank). What `old` holds after record 1
// stays as it was.
std::string WritePcbSysRecord(const DropFileRecord& s, std::string_view old, int16_t kind,
                              bool goodbye);
// USERS.SYS record 1 at exit, the rest of `old` kept.
std::string WriteUsersSysRecord(const DropFileRecord& s, std::string_view old,
                                const ExitMoment& at);
// The PCBOARD.SYS beside a USERS.SYS.
std::string PcbSysBesideUsersSys(std::string_view usersSysPath);
// PCBOARD.DAT: the PCBDAT variable's value, else the PCBOARD.SYS path ending in DAT.
std::string PcboardDatPathFor(std::string_view pcbdatVariable, std::string_view pcbSysPath);
// After a goodbye exit the BBS's caller log gets four logoff lines (kind 1 always, kind 2
// for a remote caller), in the log CallerLogPath plus the node number.
bool WritesCallerLog(const DropFileRecord& s, int16_t kind, bool goodbye);
std::string CallerLogFile(const DropFileRecord& s);
// The text appended to a caller log of `logSize` bytes by the program titled
// `programTitle`: a torn last record completed, then the four 64-byte records.
std::string CallerLogText(const DropFileRecord& s, std::string_view programTitle, int64_t logSize,
                          const LocalTime& now);

// Name casing: capitals only at the start of each word.
std::string NameCase(std::string_view name);
// Capitalises each word of text in place (letters A-Z and a-z only; anything else ends a
// word).
void ProperCase(std::string& text);

// Shared machinery of the drop-file readers and writers.
namespace drop {

// A drop file's lines: the bytes up to a DOS end-of-file byte (Ctrl-Z), split at any
// line ends, the first `count` of them, each trimmed when `trim`. Missing lines are
// empty; with `requireAll` fewer lines are "Input Past End" (62). The lines after the
// first `count` go to `tail` as read, when it is given (formats that are written back
// keep them).
std::vector<std::string> DropLines(std::string_view bytes, size_t count, bool trim, bool requireAll,
                                   std::vector<std::string>* tail = nullptr);

// QBasic-style substrings on byte strings (1-based start; out of range gives less or "").
std::string Left(std::string_view s, size_t n);
std::string Right(std::string_view s, size_t n);
std::string Mid(std::string_view s, size_t start, size_t n = std::string_view::npos);
// Minutes since midnight of an HH:MM text: value of its first two characters x 60 plus
// value of its last two.
int16_t MinuteOfText(std::string_view hhmm);
// The date as MM-DD-YY (the time of day as HH:MM and the minute of the day are
// HhMmText and MinuteOfDay of platform/clock.hpp).
std::string MmDdYy(const LocalTime& t);

// One line of a text drop file: how it is taken when read (nullptr: not used) and what
// is written back in its place (nullptr: the format is never written back).
struct LineRule {
  int16_t line;
  void (*read)(DropFileRecord&, const std::string&);
  std::string (*write)(const DropFileRecord&);
};

// Takes each rule's line, in table order.
void ApplyLines(DropFileRecord& s, std::span<const LineRule> rules,
                const std::vector<std::string>& lines);
// The file a writer writes: each rule's text in table order, each ended by CR LF.
std::string FormLines(const DropFileRecord& s, std::span<const LineRule> rules);
// The lines read after the format's last (DropFileTailLines), each ended by CR LF.
std::string FormTailLines(const DropFileRecord& s);

// A number from a line, stored in the field's width.
template <auto Field>
void StoreNumber(DropFileRecord& s, const std::string& v) {
  using T = std::remove_reference_t<decltype(s.*Field)>;
  if constexpr (sizeof(T) == 2) {
    s.*Field = ToInt16(NumericValue(v));
  } else {
    s.*Field = ToInt32(NumericValue(v));
  }
}
template <auto Field>
void StoreText(DropFileRecord& s, const std::string& v) {
  s.*Field = v;
}
// A "Y" line as a flag.
template <auto Field>
void StoreYesFlag(DropFileRecord& s, const std::string& v) {
  s.*Field = v == "Y";
}
// Numbers are written as decimal text without a leading blank.
template <auto Field>
std::string FormNumber(const DropFileRecord& s) {
  return std::to_string(s.*Field);
}
template <auto Field>
std::string FormText(const DropFileRecord& s) {
  return s.*Field;
}
template <auto Field>
std::string FormYesFlag(const DropFileRecord& s) {
  return s.*Field ? "Y" : "N";
}

// The common line kinds: text and numbers carried both ways, a number read into one field
// and written from another (time left read, minutes left written), "Y"/"N" flags.
template <auto Field>
constexpr LineRule Text(int16_t line) {
  return {line, &StoreText<Field>, &FormText<Field>};
}
template <auto Field>
constexpr LineRule Number(int16_t line) {
  return {line, &StoreNumber<Field>, &FormNumber<Field>};
}
// The node number's line: the field and the number as written (NodeNumberAsWritten).
inline void StoreNodeNumber(DropFileRecord& s, const std::string& v) {
  s.NodeNumberAsWritten = NumericValue(v);
  s.NodeNumber = ToInt16(*s.NodeNumberAsWritten);
}
inline constexpr LineRule NodeNumberLine(int16_t line) {
  return {line, &StoreNodeNumber, &FormNumber<&DropFileRecord::NodeNumber>};
}
template <auto ReadField, auto WriteField>
constexpr LineRule NumberAs(int16_t line) {
  return {line, &StoreNumber<ReadField>, &FormNumber<WriteField>};
}
template <auto Field>
constexpr LineRule YesFlag(int16_t line) {
  return {line, &StoreYesFlag<Field>, &FormYesFlag<Field>};
}

// One field of a fixed-length binary record: where it lies, whether it is a number
// (little-endian; it reads as zeros where the file ends before it, everything else as
// blanks), how the reader takes it and what the writer puts there (nullptr: not taken /
// kept as read), and the FieldUse marks that restrict it.
struct FieldRule {
  uint16_t offset;
  uint16_t width;
  bool number;
  void (*read)(DropFileRecord&, std::span<const uint8_t>);
  void (*write)(const DropFileRecord&, const ExitMoment&, std::span<uint8_t>);
  uint8_t use = 0;
};
enum FieldUse : uint8_t {
  kPcboardSysOnly = 1,  // taken and written only when PCBOARD.SYS itself is the drop file
  kNormalExitOnly = 2,  // not written in the logoff form of a goodbye exit
};

// Record `number` (1 first) of `out.size()` bytes from a file's bytes, padded as the
// rules' number fields say.
void RecordFrom(std::string_view file, int32_t number, std::span<uint8_t> out,
                std::span<const FieldRule> rules);
// Takes each rule's field into the door state, in table order, skipping the rules with
// any of the `skip` marks.
void ApplyFields(DropFileRecord& s, std::span<const uint8_t> rec, std::span<const FieldRule> rules,
                 uint8_t skip);
// Puts each rule's field into the record, in table order, skipping as ApplyFields does.
void FormFields(const DropFileRecord& s, const ExitMoment& at, std::span<uint8_t> rec,
                std::span<const FieldRule> rules, uint8_t skip);
// A file whose record 1 is `rec` and whose bytes after it are those of `old`.
std::string OverRecordOne(std::span<const uint8_t> rec, std::string_view old);

// Field contents: blank-padded text and little-endian numbers.
inline std::string FieldText(std::span<const uint8_t> f) {
  return std::string(reinterpret_cast<const char*>(f.data()), f.size());
}
inline void PutFieldText(std::span<uint8_t> f, std::string_view text) {
  for (size_t i = 0; i < f.size(); ++i)
    f[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}
inline int16_t FieldInt16(std::span<const uint8_t> f) {
  return static_cast<int16_t>(f[0] | (f[1] << 8));
}
// Stores the low 16 bits of v.
inline void PutFieldInt16(std::span<uint8_t> f, int32_t v) {
  f[0] = static_cast<uint8_t>(v & 0xFF);
  f[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// The common field kinds: text taken trimmed or as it stands, 16-bit numbers and bytes.
template <auto Field>
void TakeTrimmed(DropFileRecord& s, std::span<const uint8_t> f) {
  s.*Field = Trim(FieldText(f));
}
template <auto Field>
void TakeRaw(DropFileRecord& s, std::span<const uint8_t> f) {
  s.*Field = FieldText(f);
}
template <auto Field>
void TakeInt16(DropFileRecord& s, std::span<const uint8_t> f) {
  s.*Field = FieldInt16(f);
}
template <auto Field>
void TakeByte(DropFileRecord& s, std::span<const uint8_t> f) {
  s.*Field = f[0];
}
template <auto Field>
void PutText(const DropFileRecord& s, const ExitMoment&, std::span<uint8_t> f) {
  PutFieldText(f, s.*Field);
}
template <auto Field>
void PutInt16(const DropFileRecord& s, const ExitMoment&, std::span<uint8_t> f) {
  PutFieldInt16(f, s.*Field);
}
template <auto Field>
void PutByte(const DropFileRecord& s, const ExitMoment&, std::span<uint8_t> f) {
  f[0] = static_cast<uint8_t>(s.*Field & 0xFF);
}

}  // namespace drop

}  // namespace hk
