#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// The drop files on disk: found through the FileSystem, read and written by the pure
// formats of dropfile/, under the kit's error trap with each reader's and writer's own
// error-log line.

// Error-log line numbers of the drop-file readers and writers: a reader reports a missing
// file and any other failure under its own number; its writer under the next one. Lines
// 10 to 70 by tens make the error report local (the caller's line is not yet trusted).
namespace drop_line {
inline constexpr int16_t kCallinfo = 20;
inline constexpr int16_t kCallinfoWrite = 21;
inline constexpr int16_t kDoorSys = 30;
inline constexpr int16_t kDoorSysWrite = 31;
inline constexpr int16_t kDorinfo = 40;
inline constexpr int16_t kDorinfoWrite = 41;
inline constexpr int16_t kGtuser = 45;
inline constexpr int16_t kPcboardSys = 50;
inline constexpr int16_t kPcboardSysWrite = 51;
inline constexpr int16_t kPcboardDat = 55;
inline constexpr int16_t kUsersSys = 60;
inline constexpr int16_t kUsersSysWrite = 61;
inline constexpr int16_t kTribbs = 73;
inline constexpr int16_t kTribbsWrite = 74;
inline constexpr int16_t kUserinfo = 75;
inline constexpr int16_t kSfdoors = 120;
inline constexpr int16_t kSfdoorsWrite = 121;
inline constexpr int16_t kChainTxt = 130;
inline constexpr int16_t kDoor32Sys = 140;
}  // namespace drop_line

// Reads the drop file of `kind` (DropFilePath) into the door state; false when the kind
// has no reader.
bool ReadDropFile(Door& d, int16_t kind);
// Writes the drop file of DropFileKind back; true also for the kinds that are never
// written back (CHAIN.TXT, GTUSER.BBS, DOOR32.SYS); false only for kinds outside the
// table (the exit then shows its error screen).
bool WriteDropFile(Door& d);
// Returns when the drop file is there; otherwise the error screen, a pause and error 53
// at errorLine.
void CheckDropFile(Door& d, std::string_view path, int16_t errorLine);

}  // namespace hk
