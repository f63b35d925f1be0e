#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// PC colour numbers of the kit's own texts (foregrounds 0-15, backgrounds 0-7).
inline constexpr int16_t kLightGreen = 10;
inline constexpr int16_t kLightCyan = 11;
inline constexpr int16_t kLightRed = 12;
inline constexpr int16_t kYellow = 14;
inline constexpr int16_t kWhite = 15;

// Prints a text with colour mark-up at a row and column, to the caller (unless local) and
// the local screen (when the local display is on), keeping the tracked cursor.
void PrintAt(Door& d, std::string_view text, int16_t fg, int16_t bg = 0, int16_t blink = 0,
             int16_t bell = 0, int16_t row = 0, int16_t column = 0, int16_t newLine = 0,
             int16_t centre = 0, int16_t caseMode = 0);
// The two halves of an ANSI colour sequence for PC colours fg on bg.
void AnsiColour(const Door& d, int16_t fg, int16_t bg, std::string& fgSeq, std::string& bgSeq);
// Clears both screens and redraws the status rows.
void ClearScreen(Door& d, int16_t bg);
// Clears from row/column to the end of that line.
void ClearToEol(Door& d, int16_t row, int16_t column, int16_t bg);
// Sends `count` line ends; the tracked cursor moves down.
void NewLines(Door& d, int16_t count);
// Large 8 x 8 letters on the local screen only.
void BigText(Door& d, std::string_view text, std::string_view fill, int16_t row, int16_t column,
             int16_t attribute);
// The PC text attribute byte for fg (16 added: blinking) on bg.
int16_t MakeAttribute(int16_t fg, int16_t bg);
// Erases the cell left of the local cursor; hands back the blanked cell's position.
void LocalBackspace(Door& d, int16_t& row, int16_t& column);

}  // namespace hk
