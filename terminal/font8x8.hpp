#pragma once

#include <array>
#include <cstdint>

namespace hk {

// The PC's 8 x 8 character font for codes 0-127, used by BigText: eight rows per code,
// top row first, the most significant bit the leftmost pixel.
const std::array<std::array<uint8_t, 8>, 128>& Font8x8();

}  // namespace hk
