#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "door/door.hpp"
#include "door/input.hpp"
#include "screen/status_line.hpp"

namespace hk {

// Looks up one local key in the sysop key table and acts on it for the input that read
// it. Returns the text that input ends with (the cursor words, Esc in chat); none when it
// goes on.
std::optional<std::string_view> HandleSysopKey(Door& d, std::string_view localKey,
                                               PendingInput& input);
// The legends of the sysop key help page from the same table, for the drop-file kind and
// with the toggles' Y/N as they stand.
std::vector<HelpLegend> SysopHelpLegends(Door& d);

}  // namespace hk
