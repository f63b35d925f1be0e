#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dropfile/door_state.hpp"
#include "platform/clock.hpp"

// The drop-file kinds, one entry each: how a path is recognised, the pure reader and
// writer, the companion file it needs, its error-log lines and whether their errors are
// shown locally. The start-up's list of names, the door's read and write steps, the error
// report's local lines and the fuzz targets all come from this table.

namespace hk {

// How the bytes of a kind reach the door state. Text kinds go through their reader and
// writer below; the PCBOARD record kinds through the door's record steps, which read
// PCBOARD.SYS, PCBOARD.DAT and the caller's user record (and USERS.SYS) and write the
// records back with the caller log (dropfile/dropfiles.hpp has their pure parts).
enum class DropStorage : uint8_t {
  kTextLines,
  kPcboardSysRecord,
  kUsersSysRecord,
};

// A drop-file path is of the kind when it ends in `tail` (upper case), or, with
// inLastTwelve, when its last 12 characters hold it.
struct DropPathRule {
  std::string_view tail;
  bool inLastTwelve = false;
};

// A file the kind reads beside the drop file, found from the drop file's path. It is read
// (and, when writtenBack, written at exit) as a drop file of its own kind, with that
// kind's reader, writer and error lines; for the record kinds the door's record steps
// take it.
struct DropCompanion {
  int16_t kind = kLocalRun;  // kLocalRun: no companion
  std::string (*path)(std::string_view dropFilePath) = nullptr;
  bool writtenBack = false;
};

// The error-log lines of a kind: its reader reports a missing file and any other failure
// under `read`, its writer under `write`; the PCBOARD record kinds read PCBOARD.DAT under
// `boardDat`.
struct DropErrorLines {
  int16_t read = 0;
  int16_t write = 0;
  int16_t boardDat = 0;
};

struct DropFileKindEntry {
  int16_t kind;
  // The name the start-up lists ("DORINFOx.DEF"), a file name of the kind
  // ("DORINFO1.DEF"), and the name of its fuzz target, fuzz_drop_<fuzzName>, whose seed
  // corpus fuzz/corpus/drop_<fuzzName>/ makes the target.
  std::string_view listedName;
  std::string_view sampleFile;
  std::string_view fuzzName;
  DropPathRule path;
  DropStorage storage = DropStorage::kTextLines;
  // The text kinds' reader (it sets DropFileKind) and writer (nullptr: never written
  // back); the time of day is for the formats that take the logon time from it.
  void (*read)(std::string_view bytes, DropFileRecord& s, const LocalTime& now) = nullptr;
  std::string (*write)(const DropFileRecord& s) = nullptr;
  DropCompanion companion = {};
  DropErrorLines lines = {};
  // The reader's errors are reported on the local screen only, the run switched to local:
  // the caller's line is not yet trusted while its drop file is read.
  bool errorsShownLocally = false;
  // The file names the caller's descriptor: a local logon that still hands down a live
  // socket is remote (Door32IsLocal).
  bool namesCallerHandle = false;
  // The file names no COM port or node: the configuration file's lines 5 and 6 do.
  bool portAndNodeInConfiguration = false;
};

// Every kind, in the order the start-up lists them and tests a path against them.
std::span<const DropFileKindEntry> DropFileKinds();
// The entry of a kind; nullptr for kLocalRun and numbers outside the table.
const DropFileKindEntry* FindDropFileKind(int16_t kind);
// The drop-file kind that a drop-file path selects; kLocalRun when none matches.
int16_t DropFileKindForPath(std::string_view path);
// True when a run-time error reported under `line` is one of the lines a kind shows
// locally: the error report then makes the run local.
bool DropFileErrorShownLocally(int16_t line);
// The kinds' names as the start-up lists them: five to a line, the last after "or", with
// CR LF between lines and none after the last.
std::string DropFileKindList();

}  // namespace hk
