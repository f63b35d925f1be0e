#include "screen/display.hpp"

#include <algorithm>
#include <string>

#include "platform/font8x8.hpp"
#include "platform/text.hpp"
#include "screen/status_line.hpp"

namespace hk {

namespace {

constexpr int16_t kLastTextRow = 23;
constexpr int16_t kLastColumn = 80;
constexpr uint8_t kWhiteOnBlack = 0x0F;
constexpr uint8_t kGreyOnBlack = 0x07;
constexpr uint8_t kBlackOnGrey = 0x70;

// The colour of a region for a mark-up character; 0 for a character that is no mark-up.
int16_t MarkupColour(char ch) {
  switch (ch) {
    case '@':
      return 11;
    case '^':
      return 12;
    case '|':
      return 13;
    case '{':
      return 14;
    case '}':
      return 15;
    case '~':
      return 9;
    case '`':
      return 10;
    default:
      return 0;
  }
}

// True for the seven mark-up characters.
bool IsMarkup(char ch) {
  return MarkupColour(ch) != 0;
}

// True for the two region prefixes.
bool IsPrefix(char ch) {
  return ch == '*' || ch == '%';
}

// The complete colour sequence for fg on bg.
std::string Colour(const Door& d, int16_t fg, int16_t bg) {
  std::string fgSeq;
  std::string bgSeq;
  AnsiColour(d, fg, bg, fgSeq, bgSeq);
  return fgSeq + bgSeq;
}

// Makes a string that begins with the colour sequence of `colour` blink: a dim colour gets
// the attribute digit 5, a bright one keeps its bold sequence and gets a blinking copy.
void Blink(std::string& s, int16_t colour) {
  if (colour >= 0 && colour <= 7) {
    if (s.size() > 2) s[2] = '5';
    return;
  }
  const std::string seq = s.substr(0, 10);
  s = seq + s;
  if (s.size() > 12) s[12] = '5';
}

// Sends to the caller unless the door runs locally.
void SendToCaller(Door& d, std::string_view bytes) {
  if (d.state.LocalMode == 0) d.line.ComSend(bytes);
}

// The plain rendering's first sweep: prefixes standing before a mark-up character go,
// together with that character.
std::string SweepPrefixes(std::string p) {
  size_t first = p.find_first_of("*%");
  if (first == std::string::npos) return p;
  for (size_t j = first; j < p.size(); ++j) {
    if (j + 2 < p.size() &&
        ((p[j] == '%' && p[j + 1] == '*') || (p[j] == '*' && p[j + 1] == '%')) &&
        IsMarkup(p[j + 2])) {
      p.erase(j, 3);
    }
    if (j + 1 < p.size() && IsPrefix(p[j]) && IsMarkup(p[j + 1])) p.erase(j, 2);
  }
  return p;
}

// Finds the first mark-up character in r that has a later partner; false when none.
bool FindRegion(const std::string& r, size_t& p, size_t& q) {
  for (size_t i = 0; i < r.size(); ++i) {
    if (!IsMarkup(r[i])) continue;
    size_t next = r.find(r[i], i + 1);
    if (next != std::string::npos) {
      p = i;
      q = next;
      return true;
    }
  }
  return false;
}

// Deletes the first occurrence of ch, if there is one.
void EraseFirst(std::string& s, char ch) {
  size_t at = s.find(ch);
  if (at != std::string::npos) s.erase(at, 1);
}

// Turns the colour regions of r into colour sequences, removing the mark-up characters
// from the plain rendering p as it goes.
void ColourRegions(const Door& d, std::string& r, std::string& p, int16_t fg, int16_t bg,
                   int16_t blink) {
  size_t pos = 0;
  size_t q = 0;
  while (FindRegion(r, pos, q)) {
    const char mark = r[pos];
    int16_t c = MarkupColour(mark);
    bool regionBlinks = false;
    size_t headLength = pos;
    const char before1 = pos >= 1 ? r[pos - 1] : '\0';
    const char before2 = pos >= 2 ? r[pos - 2] : '\0';
    if ((before2 == '%' && before1 == '*') || (before2 == '*' && before1 == '%')) {
      headLength = pos - 2;
      c = static_cast<int16_t>(c - 8);
      regionBlinks = true;
    } else if (before1 == '*') {
      headLength = pos - 1;
      c = static_cast<int16_t>(c - 8);
    } else if (before1 == '%') {
      headLength = pos - 1;
      regionBlinks = true;
    }
    std::string region = Colour(d, c, bg) + r.substr(pos + 1, q - pos - 1);
    if (regionBlinks) Blink(region, c);
    std::string rest = Colour(d, fg, bg) + r.substr(q + 1);
    if (blink != 0) Blink(rest, fg);
    r = r.substr(0, headLength) + "\x1B[0m" + region + "\x1B[0m" + rest;
    EraseFirst(p, mark);
    EraseFirst(p, mark);
  }
}

// A value brought into lo..hi as a 16-bit field.
int16_t Clamp16(int v, int lo, int hi) {
  return static_cast<int16_t>(std::clamp(v, lo, hi));
}

}  // namespace

void AnsiColour(const Door& d, int16_t fg, int16_t bg, std::string& fgSeq, std::string& bgSeq) {
  if (d.state.AnsiRequested == 0) {
    fgSeq = "\x1B[1;37;";
    bgSeq = "40m";
    return;
  }
  static constexpr const char* kFg[16] = {
      "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
      "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static constexpr const char* kBg[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  fgSeq = std::string("\x1B") + (fg >= 0 && fg <= 15 ? kFg[fg] : kFg[15]);
  bgSeq = (bg >= 0 && bg <= 7) ? kBg[bg] : kBg[0];
}

void PrintAt(Door& d, std::string_view text, int16_t fg, int16_t bg, int16_t blink, int16_t bell,
             int16_t row, int16_t column, int16_t newLine, int16_t centre, int16_t caseMode) {
  DoorState& s = d.state;
  if (row != 0) s.CursorRow = row;
  if (column != 0) s.CursorColumn = column;

  std::string t(text);
  if (caseMode == 1) t = ToUpper(t);
  if (caseMode == -1) t = ToLower(t);

  std::string r = Colour(d, fg, bg) + t;
  if (blink != 0) Blink(r, fg);
  std::string p = SweepPrefixes(t);
  if (s.EchoRaw == 0) ColourRegions(d, r, p, fg, bg, blink);

  s.CursorRow = Clamp16(s.CursorRow, 1, kLastTextRow);
  s.CursorColumn = Clamp16(s.CursorColumn, 1, kLastColumn);
  if (centre == 1 && p.size() <= 80) {
    const int spare = 80 - static_cast<int>(p.size());
    s.CursorColumn = static_cast<int16_t>(spare <= 1 ? 1 : spare / 2);
  }

  std::string out;
  if (s.GraphicsOn != 0) {
    out = "\x1B[" + std::to_string(s.CursorRow) + ";" + std::to_string(s.CursorColumn) + "f" +
          (s.AnsiRequested != 0 ? r : p) + "\x1B[0m";
  } else {
    out = p;
  }
  if (s.LocalDisplayOn != 0) {
    d.console.SetCursor(s.CursorRow, s.CursorColumn);
    d.console.Write(out);
    // The caller's bell rings for the sysop as well (and for the player of a local run).
    if (bell != 0) d.console.Teletype(7);
  }
  if (s.LocalMode == 0) {
    if (bell != 0) out += '\x07';
    d.line.ComSend(out);
  }

  s.CursorColumn =
      Clamp16(s.CursorColumn + static_cast<int>(std::min<size_t>(p.size(), 80)), 1, kLastColumn);
  if (newLine != 0) NewLines(d, 1);

  d.console.SetAttr(kWhiteOnBlack);
  s.EchoRaw = 0;
  int16_t mode = 2;
  StatusLine(d, mode);
}

void ClearScreen(Door& d, int16_t bg) {
  DoorState& s = d.state;
  s.CursorRow = 1;
  s.CursorColumn = 1;
  if (bg >= 32) {
    bg = 0;
  } else if (bg >= 8) {
    bg = static_cast<int16_t>(bg % 8);
  }
  // ESC[2J homes the cursor under the PC's ANSI driver and in BBS terminal programs, but
  // not on VT100, xterm or the Linux console; ESC[H homes it everywhere.
  const std::string out = Colour(d, 15, bg) + "\x1B[2J\x1B[H";
  if (s.LocalMode == 0) d.line.ComSend(s.GraphicsOn != 0 ? out : std::string("\x0C"));
  if (s.LocalDisplayOn != 0) {
    d.console.SetCursor(1, 1);
    d.console.Write(out + "\r\n");
    d.console.SetWindow(1, 25);
    for (int r = 24; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) d.console.PutCell(r, c, ' ', kBlackOnGrey);
    d.console.SetAttr(kGreyOnBlack);
    d.console.SetWindow(1, kLastTextRow);
    d.console.SetCursor(1, 1);
    int16_t mode = 1;
    StatusLine(d, mode);
  }
}

void ClearToEol(Door& d, int16_t row, int16_t column, int16_t bg) {
  if (row < 1 || row > kLastTextRow || column < 1 || column > 79) return;
  DoorState& s = d.state;
  s.CursorRow = row;
  s.CursorColumn = column;
  const std::string out = Colour(d, 15, bg) + "\x1B[0K";
  if (s.LocalDisplayOn != 0) {
    d.console.SetCursor(row, column);
    // The console device of the PC stepped onto the next screen row here without
    // scrolling the text window; widening the window keeps row 23 from scrolling.
    const int top = d.console.WindowTop();
    const int bottom = d.console.WindowBottom();
    d.console.SetWindow(1, 25);
    d.console.Write(out + "\r\n");
    d.console.SetWindow(top, bottom);
  }
  if (s.LocalMode == 0) {
    PrintAt(d, "", 0, 0, 0, 0, s.CursorRow, s.CursorColumn);
    // A caller without ANSI would see the sequence as litter; there is nothing to clear.
    if (s.GraphicsOn != 0) d.line.ComSend(out);
  }
}

void NewLines(Door& d, int16_t count) {
  if (count < 1) return;
  DoorState& s = d.state;
  std::string toCaller;
  for (int i = 0; i < count; ++i) {
    toCaller += s.Crlf;
    if (s.LocalDisplayOn != 0) d.console.Write("\r\n");
    ++s.CursorRow;
    if (s.CursorRow > kLastTextRow) {
      s.CursorRow = kLastTextRow;
      if (s.InputText != "\r") toCaller += s.Crlf;
    }
  }
  SendToCaller(d, toCaller);
  s.CursorColumn = 1;
}

void BigText(Door& d, std::string_view text, std::string_view fill, int16_t row, int16_t column,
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
          d.console.PutCell(row + y, col, drawWith, static_cast<uint8_t>(attribute));
      }
    }
  }
}

int16_t MakeAttribute(int16_t fg, int16_t bg) {
  return static_cast<int16_t>((bg & 15) * 16 + (fg & 15) + ((fg & 16) != 0 ? 128 : 0));
}

void LocalBackspace(Door& d, int16_t& row, int16_t& column) {
  int r = d.console.CursorRow();
  int c = d.console.CursorCol();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = 80;
  }
  d.console.SetCursor(r, c);
  // A teletype blank that keeps the colour the cell already has.
  const uint8_t saved = d.console.Attr();
  d.console.SetAttr(d.console.At(r, c).attr);
  d.console.Teletype(' ');
  d.console.SetAttr(saved);
  row = static_cast<int16_t>(r);
  column = static_cast<int16_t>(c);
}

}  // namespace hk
