#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "door/door.hpp"
#include "platform/text.hpp"

namespace hk {

// The drop-file kind that a drop-file path selects (tested in the door's order); 0 when
// none matches.
int16_t DropFileKindForPath(std::string_view upperPath);
// Runs the reader of `kind` (the kinds table); false when the kind has no reader.
bool ReadDropFile(Door& d, int16_t kind);
// Runs the writer of DropFileKind; returns false when the kind is written back by no
// writer (CHAIN.TXT, GTUSER.BBS, DOOR32.SYS return true: nothing to write is no error);
// false only for kinds outside the table (the exit then shows its error screen).
bool WriteDropFile(Door& d);

// Checks that the drop file exists; otherwise the error screen and error 53 at errorLine.
void CheckDropFile(Door& d, std::string_view path, int16_t errorLine);

void ReadDoorSys(Door& d);
void WriteDoorSys(Door& d);
void ReadUserinfo(Door& d);
void ReadPcboardSys(Door& d);
void WritePcboardSys(Door& d);
void ReadUsersSys(Door& d);
void WriteUsersSys(Door& d);
void ReadDorinfo(Door& d);
void WriteDorinfo(Door& d);
void ReadCallinfo(Door& d);
void WriteCallinfo(Door& d);
void ReadSfdoors(Door& d);
void WriteSfdoors(Door& d);
void ReadChainTxt(Door& d);
void ReadGtuser(Door& d);
void ReadTribbs(Door& d);
void WriteTribbs(Door& d);
// PCBOARD.DAT: the user-file and caller-log paths (lines 29, 30); lastLine lines must be
// there (119 for PCBOARD.SYS, 90 for USERS.SYS).
void ReadPcboardDat(Door& d, int16_t lastLine);
// DOOR32.SYS (kind 11): read only, never written back.
void ReadDoor32Sys(Door& d);
// True when fd is an open socket (a DOOR32.SYS handle the BBS passed down).
bool IsOpenSocket(int fd);

// Name casing: capitals only at the start of each word.
std::string NameCase(std::string_view name);
// Capitalises each word of text in place (letters A-Z and a-z only; anything else ends a
// word).
void ProperCase(std::string& text);

// Shared machinery of the drop-file readers and writers.
namespace drop {

// Error-log line numbers of the readers and writers: a reader reports a missing file and
// any other failure under its own number; its writer under the next one.
inline constexpr int16_t kCallinfoLine = 20;
inline constexpr int16_t kCallinfoWriteLine = 21;
inline constexpr int16_t kDoorSysLine = 30;
inline constexpr int16_t kDoorSysWriteLine = 31;
inline constexpr int16_t kDorinfoLine = 40;
inline constexpr int16_t kDorinfoWriteLine = 41;
inline constexpr int16_t kGtuserLine = 45;
inline constexpr int16_t kPcboardSysLine = 50;
inline constexpr int16_t kPcboardSysWriteLine = 51;
inline constexpr int16_t kPcboardDatLine = 55;
inline constexpr int16_t kUsersSysLine = 60;
inline constexpr int16_t kUsersSysWriteLine = 61;
inline constexpr int16_t kTribbsLine = 73;
inline constexpr int16_t kTribbsWriteLine = 74;
inline constexpr int16_t kUserinfoLine = 75;
inline constexpr int16_t kSfdoorsLine = 120;
inline constexpr int16_t kSfdoorsWriteLine = 121;
inline constexpr int16_t kChainTxtLine = 130;
inline constexpr int16_t kDoor32SysLine = 140;

// Runs body under the drop-file error trap: a run-time error it raises goes to the error
// report with its number and `line` (the error's own line when it names one).
void UnderDropFileTrap(Door& d, int16_t line, const std::function<void()>& body);

// The first `count` lines of the drop file (DropFilePath), each trimmed when `trim`.
// Missing lines are empty; with `requireAll` a shorter file is "Input Past End" (62).
// A DOS end-of-file byte (Ctrl-Z) ends the file. The lines after the first `count` go
// to `tail` as read, when it is given (formats that are written back keep them).
std::vector<std::string> ReadDropLines(Door& d, size_t count, bool trim, bool requireAll,
                                       std::vector<std::string>* tail = nullptr);
// Replaces the drop file's content in one step (the old file stays whole on failure).
void WriteDropText(Door& d, std::string_view content);

// QBasic-style substrings on byte strings (1-based start; out of range gives less or "").
std::string Left(std::string_view s, size_t n);
std::string Right(std::string_view s, size_t n);
std::string Mid(std::string_view s, size_t start, size_t n = std::string_view::npos);
// Minutes since midnight of an HH:MM text: value of its first two characters x 60 plus
// value of its last two.
int16_t MinuteOfText(std::string_view hhmm);
// The clock's time of day as HH:MM and today's date as MM-DD-YY.
std::string ClockHhMm(Door& d);
std::string TodayMmDdYy(Door& d);
// Hours x 60 + minutes of the clock.
int16_t ClockMinuteOfDay(Door& d);

// One line of a text drop file: how it is taken when read (nullptr: not used) and what
// is written back in its place (nullptr: the format is never written back).
struct LineRule {
  int16_t line;
  void (*read)(DoorState&, const std::string&);
  std::string (*write)(const DoorState&);
};

// Takes each rule's line, in table order.
void ApplyLines(DoorState& s, std::span<const LineRule> rules,
                const std::vector<std::string>& lines);
// The file a writer writes: each rule's text in table order, each ended by CR LF.
std::string FormLines(const DoorState& s, std::span<const LineRule> rules);
// The lines read after the format's last (DropFileTailLines), each ended by CR LF.
std::string FormTailLines(const DoorState& s);

// A number from a line, stored in the field's width.
template <auto Field>
void StoreNumber(DoorState& s, const std::string& v) {
  using T = std::remove_reference_t<decltype(s.*Field)>;
  if constexpr (sizeof(T) == 2) {
    s.*Field = ToInt16(NumericValue(v));
  } else {
    s.*Field = ToInt32(NumericValue(v));
  }
}
template <auto Field>
void StoreText(DoorState& s, const std::string& v) {
  s.*Field = v;
}
// A "Y" line as a -1/0 flag.
template <auto Field>
void StoreYesFlag(DoorState& s, const std::string& v) {
  s.*Field = v == "Y" ? -1 : 0;
}
// Numbers are written as decimal text without a leading blank.
template <auto Field>
std::string FormNumber(const DoorState& s) {
  return std::to_string(s.*Field);
}
template <auto Field>
std::string FormText(const DoorState& s) {
  return s.*Field;
}
template <auto Field>
std::string FormYesFlag(const DoorState& s) {
  return s.*Field == -1 ? "Y" : "N";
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
template <auto ReadField, auto WriteField>
constexpr LineRule NumberAs(int16_t line) {
  return {line, &StoreNumber<ReadField>, &FormNumber<WriteField>};
}
template <auto Field>
constexpr LineRule YesFlag(int16_t line) {
  return {line, &StoreYesFlag<Field>, &FormYesFlag<Field>};
}

}  // namespace drop

}  // namespace hk
