#pragma once

#include <string_view>
#include <vector>

#include "door/door.hpp"
#include "screen/status_line.hpp"

namespace hk {

// Looks up one local key in the sysop key table and acts on it. Returns true when the
// pending input must finish (the cursor words, Esc in chat).
bool HandleSysopKey(Door& d, std::string_view localKey);
// The legends of the sysop key help page from the same table, for the drop-file kind and
// with the toggles' Y/N as they stand.
std::vector<HelpLegend> SysopHelpLegends(Door& d);

}  // namespace hk
