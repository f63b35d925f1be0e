#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "screen/colours.hpp"
#include "screen/output.hpp"

namespace hk {

// The text of a run-time error number ("File not found"; "Undefined error" for others).
std::string RuntimeErrorText(int16_t errorNumber);
// What one local error screen shows.
struct ErrorScreen {
  int16_t clearedRows;       // rows 1 to this are cleared (23 leaves the status rows)
  std::string_view fill;     // the character the large letters are drawn with
  std::string_view message;  // at row 20, column 20
  uint8_t messageAttr = kWhiteOnBlack;
  std::string_view tail = {};  // after the message, in bright white
};
// A local error screen: the rows cleared, a bell, "ERROR!" in large blinking white-on-red
// letters, the message; then the pause. The text window is rows 1-23 afterwards.
void ShowErrorScreen(Output& out, const ErrorScreen& screen, const std::function<void()>& pause);

}  // namespace hk
