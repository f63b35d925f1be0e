#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// The drop files on disk: found through the FileSystem, read and written by the pure
// formats of dropfile/, under the kit's error trap with each reader's and writer's own
// error-log line. The steps of a kind follow its entry in the kinds table
// (dropfile/kinds.hpp).

// Reads the drop file of `kind` (DropFilePath) into the door state; false when the kind
// has no reader.
bool ReadDropFile(Door& d, int16_t kind);
// Writes the drop file of DropFileKind back; true also for the kinds that are never
// written back (CHAIN.TXT, GTUSER.BBS, DOOR32.SYS); false only for kinds outside the
// table (the exit then shows its error screen). A goodbye exit (the caller is logged off
// and the line hung up) writes PCBOARD.SYS and USERS.SYS in their logoff forms.
bool WriteDropFile(Door& d, bool goodbye);
// Returns when the drop file is there; otherwise the error screen, a pause and error 53
// at errorLine.
void CheckDropFile(Door& d, std::string_view path, int16_t errorLine);

}  // namespace hk
