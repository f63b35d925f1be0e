#pragma once

#include <cstdint>

namespace hk {

// The PC colour numbers: foregrounds 0-15, backgrounds 0-7.
inline constexpr int16_t kBlack = 0;
inline constexpr int16_t kBlue = 1;
inline constexpr int16_t kGreen = 2;
inline constexpr int16_t kCyan = 3;
inline constexpr int16_t kRed = 4;
inline constexpr int16_t kMagenta = 5;
inline constexpr int16_t kBrown = 6;
inline constexpr int16_t kLightGrey = 7;
inline constexpr int16_t kDarkGrey = 8;
inline constexpr int16_t kLightBlue = 9;
inline constexpr int16_t kLightGreen = 10;
inline constexpr int16_t kLightCyan = 11;
inline constexpr int16_t kLightRed = 12;
inline constexpr int16_t kLightMagenta = 13;
inline constexpr int16_t kYellow = 14;
inline constexpr int16_t kWhite = 15;

// Local-screen attribute bytes (blink in bit 7, background in bits 4-6, foreground in
// bits 0-3), the ones the door's screens name.
inline constexpr uint8_t kGreyOnBlack = 0x07;
inline constexpr uint8_t kLightCyanOnBlack = 0x0B;
inline constexpr uint8_t kLightRedOnBlack = 0x0C;
inline constexpr uint8_t kWhiteOnBlack = 0x0F;
inline constexpr uint8_t kYellowOnRed = 0x4E;
inline constexpr uint8_t kBlackOnGrey = 0x70;
inline constexpr uint8_t kBlinkLightRedOnBlack = 0x8C;
inline constexpr uint8_t kBlinkWhiteOnRed = 0xCF;
inline constexpr uint8_t kBlinkBlackOnGrey = 0xF0;

}  // namespace hk
