#include "screen/box.hpp"

#include <string>

#include "screen/display.hpp"

namespace hk {

namespace {

// The eight frame characters of a style.
struct FrameChars {
  char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal, beforeTitle, afterTitle;
};

// The frame characters of a style; blanks for an unknown style.
FrameChars FrameFor(int16_t style) {
  auto c = [](int code) { return static_cast<char>(code); };
  switch (style) {
    case 1:
      return {c(218), c(191), c(192), c(217), c(179), c(196), c(180), c(195)};
    case 2:
      return {c(201), c(187), c(200), c(188), c(186), c(205), c(181), c(198)};
    case 3:
      return {c(214), c(183), c(211), c(189), c(186), c(196), c(180), c(195)};
    case 4:
      return {c(213), c(184), c(212), c(190), c(179), c(205), c(181), c(198)};
    default:
      return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

// Prints what the local screen holds in cells row, fromCol..toCol again at row, fromCol,
// dimmed: a shadow. `colour` carries the shadow colour from one run to the next.
void Shadow(Door& d, int row, int fromCol, int toCol, int16_t& colour) {
  std::string under;
  for (int col = fromCol; col <= toCol; ++col) {
    if (col > 80 || row > 25 || col < 1 || row < 1) continue;
    const Cell& cell = d.console.At(row, col);
    under += static_cast<char>(cell.ch);
    const int f = cell.attr & 15;
    colour = static_cast<int16_t>(f - 8 >= 1 ? f - 8 : 8);
  }
  PrintAt(d, under, colour, 0, 0, 0, static_cast<int16_t>(row), static_cast<int16_t>(fromCol));
}

}  // namespace

void DrawBox(Door& d, int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t style,
             int16_t frameFg, int16_t frameBg, int16_t fillFg, int16_t fillBg, int16_t fillChar,
             int16_t shadow, std::string_view title, int16_t titleFg, int16_t titleBg) {
  const FrameChars f = FrameFor(style);
  const int w = right - left - 1;
  const bool filled = fillFg != 0 || fillBg != 0;
  const int wide = w > 0 ? w : 0;
  std::string name(title);
  if (static_cast<int>(name.size()) > w - 4) name.clear();

  if (name.empty()) {
    PrintAt(d, f.topLeft + std::string(wide, f.horizontal) + f.topRight, frameFg, frameBg, 0, 0,
            top, left);
  } else {
    const std::string n = " " + name + " ";
    const int spare = w - static_cast<int>(n.size());
    const int r = spare / 2 - 1;
    const int rightRun = spare % 2 != 0 ? r + 1 : r;
    PrintAt(d, f.topLeft + std::string(r, f.horizontal) + f.beforeTitle, frameFg, frameBg, 0, 0,
            top, left);
    PrintAt(d, n, titleFg, titleBg);
    PrintAt(d, f.afterTitle + std::string(rightRun, f.horizontal) + f.topRight, frameFg, frameBg);
  }

  int16_t shadowColour = 0;
  for (int row = top + 1; row <= bottom - 1; ++row) {
    const auto r16 = static_cast<int16_t>(row);
    PrintAt(d, std::string(1, f.vertical), frameFg, frameBg, 0, 0, r16, left);
    if (filled) PrintAt(d, std::string(wide, static_cast<char>(fillChar)), fillFg, fillBg);
    PrintAt(d, std::string(1, f.vertical), frameFg, frameBg, 0, 0, r16, right);
    if (shadow != 0) Shadow(d, row, right + 1, right + 2, shadowColour);
  }

  PrintAt(d, f.bottomLeft + std::string(wide, f.horizontal) + f.bottomRight, frameFg, frameBg, 0, 0,
          bottom, left);
  if (shadow != 0) {
    Shadow(d, bottom, right + 1, right + 2, shadowColour);
    Shadow(d, bottom + 1, left + 2, right + 2, shadowColour);
  }
  if (filled) d.console.SetAttr(static_cast<uint8_t>(MakeAttribute(fillFg, fillBg)));
}

}  // namespace hk
