#pragma once

#include <cstdint>

#include "screen/output.hpp"

namespace hk {

// What StatusLine redraws: rows 24-25 in full, or only the time figures.
enum class StatusMode : int8_t { Full = 1, TimesOnly = 2 };

// When the local display is on, redraws the status rows (in full also in times-only mode
// while the help page was showing), with the figures of dropfile/time_accounting as they
// stand now. It computes and stores no figure.
void StatusLine(Output& out, StatusMode mode);
// Swaps rows 24-25 between the status page and the sysop key help page.
void ToggleStatusHelp(Output& out);

}  // namespace hk
