#include "screen/display.hpp"

#include <string>

#include "screen/status_line.hpp"
#include "terminal/font8x8.hpp"

namespace hk {

namespace {

constexpr int16_t kLastTextRow = 23;

// The complete colour sequence for fg on bg.
std::string Colour(const Output& out, int16_t fg, int16_t bg) {
  return ColourSequence(fg, bg, out.ColourWanted());
}

}  // namespace

AnsiColours AnsiColour(const Output& out, int16_t fg, int16_t bg) {
  std::string seq = Colour(out, fg, bg);
  // The background half is the last three characters ("40m").
  return {seq.substr(0, seq.size() - 3), seq.substr(seq.size() - 3)};
}

void PrintAt(Output& out, std::string_view text, const PrintStyle& style) {
  PrintBytes& p = out.printed;
  RenderPrint(text, style,
              {.row = out.term.CursorRow,
               .column = out.term.CursorColumn,
               .graphicsOn = out.GraphicsOn(),
               .colourWanted = out.ColourWanted(),
               .raw = style.raw},
              p);
  out.term.CursorRow = p.row;
  out.term.CursorColumn = p.column;
  if (style.raw) {
    // The echo of a typed character reaches the caller first, written at once; the local
    // screen takes it straight after (also when the line has just gone), before the
    // status line is brought up to date and before the next wait.
    try {
      out.SendToCaller(p.caller);
      out.line.Flush();
    } catch (...) {
      out.WriteLocalAt(p.row, p.column, p.local);
      throw;
    }
  }
  out.WriteLocalAt(p.row, p.column, p.local);
  // The caller's bell rings for the sysop as well (and for the player of a local run).
  if (style.bell && out.ToLocal()) out.console.Teletype(7);
  if (!style.raw) out.SendToCaller(p.caller);

  out.term.CursorColumn = p.endColumn;
  if (style.newLine) NewLines(out, 1);

  out.console.SetAttr(kWhiteOnBlack);
  StatusLine(out, StatusMode::TimesOnly);
}

void ClearScreen(Output& out, int16_t bg) {
  out.term.CursorRow = 1;
  out.term.CursorColumn = 1;
  if (bg >= 32) {
    bg = 0;
  } else if (bg >= 8) {
    bg = static_cast<int16_t>(bg % 8);
  }
  // ESC[2J homes the cursor under the PC's ANSI driver and in BBS terminal programs, but
  // not on VT100, xterm or the Linux console; ESC[H homes it everywhere.
  const std::string seq = Colour(out, kWhite, bg) + "\x1B[2J\x1B[H";
  out.SendToCaller(out.GraphicsOn() ? seq : std::string("\x0C"));
  if (!out.ToLocal()) return;
  Console& c = out.console;
  out.WriteLocalAt(1, 1, seq + "\r\n");
  c.SetWindow(1, 25);
  for (int r = 24; r <= 25; ++r)
    for (int col = 1; col <= 80; ++col) c.PutCell(r, col, ' ', kBlackOnGrey);
  c.SetAttr(kGreyOnBlack);
  c.SetWindow(1, kLastTextRow);
  c.SetCursor(1, 1);
  StatusLine(out, StatusMode::Full);
}

void ClearToEol(Output& out, int16_t row, int16_t column, int16_t bg) {
  if (row < 1 || row > kLastTextRow || column < 1 || column > 79) return;
  out.term.CursorRow = row;
  out.term.CursorColumn = column;
  const std::string seq = Colour(out, kWhite, bg) + "\x1B[0K";
  if (out.ToLocal()) {
    // The console device of the PC stepped onto the next screen row here without
    // scrolling the text window; widening the window keeps row 23 from scrolling.
    Console& c = out.console;
    const int top = c.WindowTop();
    const int bottom = c.WindowBottom();
    c.SetWindow(1, 25);
    out.WriteLocalAt(row, column, seq + "\r\n");
    c.SetWindow(top, bottom);
  }
  if (out.ToCaller()) {
    PrintAt(out, "", {.row = out.term.CursorRow, .column = out.term.CursorColumn});
    // A caller without ANSI would see the sequence as litter; there is nothing to clear.
    if (out.GraphicsOn()) out.SendToCaller(seq);
  }
}

void NewLines(Output& out, int16_t count) {
  if (count < 1) return;
  std::string toCaller;
  for (int i = 0; i < count; ++i) {
    toCaller += out.term.Crlf;
    out.WriteLocal("\r\n");
    ++out.term.CursorRow;
    if (out.term.CursorRow > kLastTextRow) {
      out.term.CursorRow = kLastTextRow;
      toCaller += out.term.Crlf;
    }
  }
  out.SendToCaller(toCaller);
  out.term.CursorColumn = 1;
}

void BigText(Output& out, std::string_view text, std::string_view fill, int16_t row, int16_t column,
             int16_t attribute) {
  const uint8_t drawWith = fill.empty() ? 219 : static_cast<uint8_t>(fill[0]);
  const auto& font = Font8x8();
  for (int y = 0; y < 8; ++y) {
    int col = column;
    for (char ch : text) {
      const uint8_t code = static_cast<uint8_t>(ch);
      // The ROM font covers codes 0-127; a letter above that leaves its cells as they were.
      const uint8_t bits = code < 128 ? font[code][y] : 0;
      for (int bit = 7; bit >= 0; --bit, ++col) {
        if (bits & (1u << bit))
          out.console.PutCell(row + y, col, drawWith, static_cast<uint8_t>(attribute));
      }
    }
  }
}

int16_t MakeAttribute(int16_t fg, int16_t bg) {
  return static_cast<int16_t>((bg & 15) * 16 + (fg & 15) + ((fg & 16) != 0 ? 128 : 0));
}

ScreenPosition LocalBackspace(Output& out) {
  Console& console = out.console;
  int r = console.CursorRow();
  int c = console.CursorCol();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = 80;
  }
  console.SetCursor(r, c);
  // A teletype blank that keeps the colour the cell already has.
  const uint8_t saved = console.Attr();
  console.SetAttr(console.At(r, c).attr);
  console.Teletype(' ');
  console.SetAttr(saved);
  return {static_cast<int16_t>(r), static_cast<int16_t>(c)};
}

}  // namespace hk
