#include "screen/markup.hpp"

#include <algorithm>
#include <charconv>

#include "terminal/text.hpp"

namespace hk {

namespace {

constexpr int kLastTextRow = 23;
constexpr int kLastColumn = 80;

// The colour of a region for a mark-up character; 0 for a character that is no mark-up.
int16_t MarkupColour(char ch) {
  switch (ch) {
    case '@':
      return kLightCyan;
    case '^':
      return kLightRed;
    case '|':
      return kLightMagenta;
    case '{':
      return kYellow;
    case '}':
      return kWhite;
    case '~':
      return kLightBlue;
    case '`':
      return kLightGreen;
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
void ColourRegions(std::string& r, std::string& p, int16_t fg, int16_t bg, bool blink,
                   bool colourWanted) {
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
    std::string region = ColourSequence(c, bg, colourWanted) + r.substr(pos + 1, q - pos - 1);
    if (regionBlinks) Blink(region, c);
    std::string rest = ColourSequence(fg, bg, colourWanted) + r.substr(q + 1);
    if (blink) Blink(rest, fg);
    r = r.substr(0, headLength) + "\x1B[0m" + region + "\x1B[0m" + rest;
    EraseFirst(p, mark);
    EraseFirst(p, mark);
  }
}

// Appends v in decimal.
void AppendNumber(std::string& out, int v) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

// A value brought into lo..hi as a 16-bit field.
int16_t Clamp16(int v, int lo, int hi) {
  return static_cast<int16_t>(std::clamp(v, lo, hi));
}

}  // namespace

namespace {

// Appends the colour sequence of ColourSequence to `out`, without a string of its own.
void AppendColourSequence(std::string& out, int16_t fg, int16_t bg, bool colourWanted) {
  if (!colourWanted) {
    out += "\x1B[1;37;40m";
    return;
  }
  static constexpr const char* kFg[16] = {
      "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
      "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static constexpr const char* kBg[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  out += '\x1B';
  out.append(fg >= 0 && fg <= 15 ? kFg[fg] : kFg[15], 6);
  out.append((bg >= 0 && bg <= 7) ? kBg[bg] : kBg[0], 3);
}

}  // namespace

std::string ColourSequence(int16_t fg, int16_t bg, bool colourWanted) {
  std::string seq;
  AppendColourSequence(seq, fg, bg, colourWanted);
  return seq;
}

Markup RenderMarkup(std::string_view text, int16_t fg, int16_t bg, bool blink, bool raw,
                    bool colourWanted) {
  Markup m;
  m.coloured = ColourSequence(fg, bg, colourWanted) + std::string(text);
  if (blink) Blink(m.coloured, fg);
  m.plain = SweepPrefixes(std::string(text));
  if (!raw) ColourRegions(m.coloured, m.plain, fg, bg, blink, colourWanted);
  return m;
}

namespace {

// The print's position, column after the text and bytes, from the plain text (what the
// screen shows) and the body (what goes out after the cursor position).
void Place(PrintBytes& out, std::string_view plain, const PrintStyle& style,
           const PrintContext& at) {
  out.row = Clamp16(style.row != 0 ? style.row : at.row, 1, kLastTextRow);
  out.column = Clamp16(style.column != 0 ? style.column : at.column, 1, kLastColumn);
  if (style.centre && plain.size() <= 80) {
    const int spare = 80 - static_cast<int>(plain.size());
    out.column = static_cast<int16_t>(spare <= 1 ? 1 : spare / 2);
  }
  out.endColumn =
      Clamp16(out.column + static_cast<int>(std::min<size_t>(plain.size(), 80)), 1, kLastColumn);
}

void StartAt(PrintBytes& out, size_t bodySize) {
  // Built in one buffer: every print (each typed character's echo among them) makes this
  // text, and the echo waits for it.
  out.local.reserve(bodySize + 24);
  out.local += "\x1B[";
  AppendNumber(out.local, out.row);
  out.local += ';';
  AppendNumber(out.local, out.column);
  out.local += 'f';
}

void Finish(PrintBytes& out, const PrintStyle& style) {
  out.caller.assign(out.local);
  if (style.bell) out.caller += '\x07';
}

}  // namespace

PrintBytes RenderPrint(std::string_view text, const PrintStyle& style, const PrintContext& at) {
  PrintBytes out;
  RenderPrint(text, style, at, out);
  return out;
}

void RenderPrint(std::string_view text, const PrintStyle& style, const PrintContext& at,
                 PrintBytes& out) {
  out.local.clear();
  out.caller.clear();
  // A text that is shown as it stands (an echo, or one without mark-up characters) in its
  // own case and without blinking is rendered straight into the bytes: no colour region to
  // find, nothing to copy on the way.
  if (!style.blink && style.caseMode == PrintStyle::Case::Keep &&
      (at.raw || text.find_first_of("@^|{}~`") == std::string_view::npos)) {
    std::string swept;
    std::string_view plain = text;
    if (text.find_first_of("*%") != std::string_view::npos) {
      swept = SweepPrefixes(std::string(text));
      plain = swept;
    }
    Place(out, plain, style, at);
    if (at.graphicsOn) {
      StartAt(out, text.size() + 10);
      if (at.colourWanted) {
        AppendColourSequence(out.local, style.fg, style.bg, true);
        out.local += text;
      } else {
        out.local += plain;
      }
      out.local += "\x1B[0m";
    } else {
      out.local = plain;
    }
    Finish(out, style);
    return;
  }

  std::string t(text);
  if (style.caseMode == PrintStyle::Case::Upper) t = ToUpper(t);
  if (style.caseMode == PrintStyle::Case::Lower) t = ToLower(t);
  const Markup m = RenderMarkup(t, style.fg, style.bg, style.blink, at.raw, at.colourWanted);
  Place(out, m.plain, style, at);
  if (at.graphicsOn) {
    const std::string& body = at.colourWanted ? m.coloured : m.plain;
    StartAt(out, body.size());
    out.local += body;
    out.local += "\x1B[0m";
  } else {
    out.local = m.plain;
  }
  Finish(out, style);
}

}  // namespace hk
