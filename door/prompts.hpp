#pragma once

#include <cstdint>
#include <string>

#include "door/door.hpp"

namespace hk {

// "Press <ENTER> to Continue" on row 23; waits for one key.
void PressEnter(Door& d);
// The same with "or <E> to Exit"; the key is left in InputText.
void PressEnterOrExit(Door& d);
// Shows a text or ANSI file with paging. fileName is trimmed in place.
void ShowTextFile(Door& d, std::string& fileName, int16_t pauseAtEnd, int16_t mode);
// Blanks `width` cells ending at column `col` of row `row`; lowers width to col.
void ClearField(Door& d, int16_t row, int16_t col, int16_t& width);

}  // namespace hk
