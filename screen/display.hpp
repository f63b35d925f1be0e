#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/colours.hpp"
#include "screen/markup.hpp"
#include "screen/output.hpp"

namespace hk {

// Prints a text with colour mark-up at a row and column, to the caller (unless local) and
// the local screen (when the local display is on), keeping the tracked cursor.
void PrintAt(Output& out, std::string_view text, const PrintStyle& style);
// The two halves of an ANSI colour sequence for PC colours fg on bg.
struct AnsiColours {
  std::string fgSeq;  // ESC and "[a;ff;"
  std::string bgSeq;  // "bbm"
};
AnsiColours AnsiColour(const Output& out, int16_t fg, int16_t bg);
// Clears both screens and redraws the status rows.
void ClearScreen(Output& out, int16_t bg);
// Clears from row/column to the end of that line.
void ClearToEol(Output& out, int16_t row, int16_t column, int16_t bg);
// Sends `count` line ends; the tracked cursor moves down.
void NewLines(Output& out, int16_t count);
// Large 8 x 8 letters on the local screen only.
void BigText(Output& out, std::string_view text, std::string_view fill, int16_t row, int16_t column,
             int16_t attribute);
// The PC text attribute byte for fg (16 added: blinking) on bg.
int16_t MakeAttribute(int16_t fg, int16_t bg);
// A position on the local screen, 1-based.
struct ScreenPosition {
  int16_t row;
  int16_t column;
};
// Erases the cell left of the local cursor; returns the blanked cell's position.
ScreenPosition LocalBackspace(Output& out);

}  // namespace hk
