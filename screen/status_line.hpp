#pragma once

#include <cstdint>

#include "door/door.hpp"

namespace hk {

// Recomputes the time figures and, when the local display is on, redraws the status rows
// in full (mode 1) or only the time figures (mode 2). Hands back 1 when the help page was
// showing.
void StatusLine(Door& d, int16_t& mode);
// Swaps rows 24-25 between the status page and the sysop key help page.
void ToggleStatusHelp(Door& d);

}  // namespace hk
