#pragma once

#include <cstdint>
#include <string_view>

#include "screen/colours.hpp"
#include "screen/output.hpp"

namespace hk {

// Frame styles of DrawBox; any other number draws a frame of blanks.
inline constexpr int16_t kBlankFrame = 0;
inline constexpr int16_t kSingleFrame = 1;
inline constexpr int16_t kDoubleFrame = 2;
inline constexpr int16_t kDoubleSidesFrame = 3;  // double sides, single top and bottom
inline constexpr int16_t kSingleSidesFrame = 4;  // single sides, double top and bottom

// The rows and columns of a box's edges.
struct BoxEdges {
  int16_t top = 1;
  int16_t left = 1;
  int16_t bottom = 1;
  int16_t right = 1;
};

// How DrawBox draws, filled with designated initialisers.
struct BoxStyle {
  int16_t frame = kSingleFrame;
  int16_t frameFg = kBlack;
  int16_t frameBg = kBlack;
  int16_t fillFg = kBlack;  // the box is filled when fillFg or fillBg is not black
  int16_t fillBg = kBlack;
  int16_t fillChar = ' ';
  bool shadow = false;          // a drop shadow one row down and two columns right
  std::string_view title = {};  // set into the top edge; empty for none
  int16_t titleFg = kBlack;
  int16_t titleBg = kBlack;
};

// A frame of PC line-drawing characters with optional fill, title and drop shadow.
void DrawBox(Output& out, const BoxEdges& edges, const BoxStyle& style);

}  // namespace hk
