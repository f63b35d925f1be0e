#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.hpp"

namespace hk {

// A frame of PC line-drawing characters with optional fill, title and drop shadow.
void DrawBox(Door& d, int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t style,
             int16_t frameFg, int16_t frameBg, int16_t fillFg, int16_t fillBg, int16_t fillChar,
             int16_t shadow, std::string_view title, int16_t titleFg, int16_t titleBg);

}  // namespace hk
