#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/colours.hpp"

namespace hk {

// How PrintAt shows a text, filled with designated initialisers:
// PrintAt(out, text, {.fg = kYellow, .row = 11, .centre = true}).
struct PrintStyle {
  enum class Case : int8_t { Keep, Upper, Lower };

  int16_t fg = kBlack;   // text colour 0-15 (other values: white)
  int16_t bg = kBlack;   // background 0-7 (other values: black)
  bool blink = false;    // the whole text blinks (regions without their own "%" do not)
  bool bell = false;     // a BEL goes to the caller after the text
  int16_t row = 0;       // 1-23; 0 keeps the tracked row
  int16_t column = 0;    // 1-80; 0 keeps the tracked column
  bool newLine = false;  // one line end after the text
  bool centre = false;   // the text stands in the middle of the 80 columns
  Case caseMode = Case::Keep;
  bool raw = false;  // shown as typed: mark-up characters stay (the echo of what is typed);
                     // sent to the caller at once, before the local screen
};

// The colour sequence ESC[a;ff;bbm of PC colour fg on bg; bright white on black for a
// caller who wants no colour, whatever the colours asked for.
std::string ColourSequence(int16_t fg, int16_t bg, bool colourWanted);

// A text with colour mark-up, rendered.
struct Markup {
  std::string coloured;  // colour sequences and text: the mark-up turned into colours
  std::string plain;     // the shown characters alone, without mark-up
};
// Renders the mark-up of `text` in fg on bg. `raw` keeps the mark-up
// characters as they are; the prefixes that stand before one still leave the plain text.
Markup RenderMarkup(std::string_view text, int16_t fg, int16_t bg, bool blink, bool raw,
                    bool colourWanted);

// Where a print starts and what the caller's terminal shows.
struct PrintContext {
  int16_t row = 1;  // the tracked cursor before the print
  int16_t column = 1;
  bool graphicsOn = false;    // the caller's terminal takes ANSI sequences
  bool colourWanted = false;  // the caller wants colour (AnsiRequested)
  bool raw = false;           // PrintStyle::raw
};

// One print, rendered: the bytes for the local console device and for the caller, and the
// tracked cursor.
struct PrintBytes {
  std::string local;   // through the local console device, with the cursor at row, column
  std::string caller;  // to the caller (the local bytes, and the BEL when asked)
  int16_t row = 1;     // where the text stands, clamped and centred
  int16_t column = 1;
  int16_t endColumn = 1;  // the tracked column after the text
};
// Everything PrintAt sends for `text`, as a function of the text, the style and the context.
PrintBytes RenderPrint(std::string_view text, const PrintStyle& style, const PrintContext& at);
// The same into `out`, whose buffers are reused: a print (the echo of a typed key among
// them) then allocates nothing.
void RenderPrint(std::string_view text, const PrintStyle& style, const PrintContext& at,
                 PrintBytes& out);

}  // namespace hk
