#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "screen/output.hpp"

namespace hk {

// What StatusLine redraws: rows 24-25 in full, or only the time figures.
enum class StatusMode : int8_t { Full = 1, TimesOnly = 2 };

// When the local display is on, redraws the status rows (in full also in times-only mode
// while the help page was showing), with the figures of dropfile/time_accounting as they
// stand now. It computes and stores no figure.
void StatusLine(Output& out, StatusMode mode);
// One legend of the sysop key help page: a key's text at a row (24 or 25) and column. A
// toggle's state follows its text in brackets, "[Y]" or "[N]".
struct HelpLegend {
  int8_t row;
  int8_t column;
  std::string_view text;
  char mark = '\0';  // 'Y' or 'N' for a toggle; '\0' for none
};
// Swaps rows 24-25 between the status page and the sysop key help page, which shows the
// node number and the legends.
void ToggleStatusHelp(Output& out, std::span<const HelpLegend> legends);

}  // namespace hk
