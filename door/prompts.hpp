#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// "Press <ENTER> to Continue" on row 23; waits for one key.
void PressEnter(Door& d);
// The same with "or <E> to Exit"; returns the key.
std::string PressEnterOrExit(Door& d);
// Shows a text or ANSI file (its name trimmed of blanks) with paging.
void ShowTextFile(Door& d, std::string_view fileName, int16_t pauseAtEnd, int16_t mode);
// Blanks `width` cells ending at column `col` of row `row`, width lowered to col; returns
// the width blanked.
int16_t ClearField(Door& d, int16_t row, int16_t col, int16_t width);

// True when the file can be opened for reading; false otherwise (also for a directory or
// an empty name). The name is used up to its first 79 characters.
bool FileExists(Door& d, std::string_view name);

}  // namespace hk
