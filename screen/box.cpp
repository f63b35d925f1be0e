/*
 * Draws a framed box with an optional title, fill and shadow. DrawBox works from the top edge
 * down, printing each row's frame and fill and then its shadow. The shadow is made from what the
 * local screen already holds beside and below the box: those characters are read back and printed
 * again in a darker colour.
 */
#include "screen/box.hpp"

#include <string>

#include "screen/display.hpp"

namespace hk {

namespace {

// The eight frame characters of a style.
struct FrameChars {
  // FrameFor fills these by position, so their order must match its lists.
  char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal, beforeTitle, afterTitle;
};

// The frame characters of a style; blanks for an unknown style.
FrameChars FrameFor(int16_t style) {
  auto c = [](int code) { return static_cast<char>(code); };
  // Style 1 has single lines, 2 double ones, 3 double verticals with single horizontals, 4 the
  // reverse. The title marks match the horizontal line they interrupt.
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
void Shadow(Output& out, int row, int fromCol, int toCol, int16_t& colour) {
  std::string under;
  for (int col = fromCol; col <= toCol; ++col) {
    // Cells off the 80 x 25 screen are skipped, so a box at the right or bottom edge loses that
    // part of its shadow.
    if (col > 80 || row > 25 || col < 1 || row < 1) continue;
    const Cell& cell = out.console.At(row, col);
    under += static_cast<char>(cell.ch);
    const int f = cell.attr & 15;
    // Bright colours drop to their dark form (14 becomes 6); 0 to 8 become 8. Each cell overwrites
    // the colour, so the whole run is printed in that of its last cell.
    colour = static_cast<int16_t>(f - 8 >= 1 ? f - 8 : 8);
  }
  PrintAt(
      out, under,
      {.fg = colour, .row = static_cast<int16_t>(row), .column = static_cast<int16_t>(fromCol)});
}

}  // namespace

void DrawBox(Output& out, const BoxEdges& edges, const BoxStyle& style) {
  const auto [top, left, bottom, right] = edges;
  const FrameChars f = FrameFor(style.frame);
  const PrintStyle frame{.fg = style.frameFg, .bg = style.frameBg};
  const auto frameAt = [&](int row, int column) {
    PrintStyle at = frame;
    at.row = static_cast<int16_t>(row);
    at.column = static_cast<int16_t>(column);
    return at;
  };
  const int w = right - left - 1;
  const bool filled = style.fillFg != 0 || style.fillBg != 0;
  // A negative width would turn into a huge count in the std::string constructor.
  const int wide = w > 0 ? w : 0;
  std::string name(style.title);
  // A title needs four more columns, for two blanks and two marks. A longer one is dropped, which
  // also keeps the run lengths below from going negative.
  if (static_cast<int>(name.size()) > w - 4) name.clear();

  if (name.empty()) {
    PrintAt(out, f.topLeft + std::string(wide, f.horizontal) + f.topRight, frameAt(top, left));
  } else {
    const std::string n = " " + name + " ";
    const int spare = w - static_cast<int>(n.size());
    // With w = 20 and a title of 5, n takes 7 and spare is 13: r is 5 and rightRun 6, and 5 + 1 +
    // 7 + 1 + 6 fills the 20.
    const int r = spare / 2 - 1;
    const int rightRun = spare % 2 != 0 ? r + 1 : r;
    PrintAt(out, f.topLeft + std::string(r, f.horizontal) + f.beforeTitle, frameAt(top, left));
    PrintAt(out, n, {.fg = style.titleFg, .bg = style.titleBg});
    PrintAt(out, f.afterTitle + std::string(rightRun, f.horizontal) + f.topRight, frame);
  }

  int16_t shadowColour = 0;
  for (int row = top + 1; row <= bottom - 1; ++row) {
    PrintAt(out, std::string(1, f.vertical), frameAt(row, left));
    if (filled)
      PrintAt(out, std::string(wide, static_cast<char>(style.fillChar)),
              {.fg = style.fillFg, .bg = style.fillBg});
    // Placed by its own column, because without a fill the cursor has not crossed the interior.
    PrintAt(out, std::string(1, f.vertical), frameAt(row, right));
    if (style.shadow) Shadow(out, row, right + 1, right + 2, shadowColour);
  }

  PrintAt(out, f.bottomLeft + std::string(wide, f.horizontal) + f.bottomRight,
          frameAt(bottom, left));
  if (style.shadow) {
    Shadow(out, bottom, right + 1, right + 2, shadowColour);
    // Starting two columns in, the lower run is as wide as the box and looks shifted to the right.
    Shadow(out, bottom + 1, left + 2, right + 2, shadowColour);
  }
  // The frame and shadow were printed last in their own colours; this sets the console's attribute
  // to the fill's.
  if (filled) out.console.SetAttr(static_cast<uint8_t>(MakeAttribute(style.fillFg, style.fillBg)));
}

}  // namespace hk
