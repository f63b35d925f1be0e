#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.hpp"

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

// Name casing: capitals only at the start of each word.
std::string NameCase(std::string_view name);

}  // namespace hk
