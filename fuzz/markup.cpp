// The colour mark-up and PrintAt's rendering (RenderPrint) on arbitrary texts and styles.
//
// Input: five control bytes (fg, bg, flags, row, column), then the text. Properties: the
// plain rendering keeps the text's characters in order and drops only mark-up; a text
// without mark-up characters comes out unchanged; the caller's bytes are the local bytes
// (and the BEL when asked); the tracked cursor stays on rows 1-23 and columns 1-80; and for
// a text of printable characters the local console shows exactly the rendering's
// characters, its colour sequences complete, nothing of them left on the screen.

#include <string>
#include <string_view>

#include "fuzz/fuzz_door.hpp"
#include "screen/markup.hpp"
#include "terminal/console.hpp"

namespace {

// True when every character of `part` occurs in `whole` in the same order.
bool IsSubsequence(std::string_view part, std::string_view whole) {
  size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

// The characters a terminal shows for bytes whose only sequences are ESC [ ... final.
std::string WithoutSequences(std::string_view bytes) {
  std::string shown;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1B') {
      shown += bytes[i];
      continue;
    }
    ++i;  // the "["
    while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7E)) ++i;
    ++i;  // the final byte
  }
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  hk::PrintStyle style;
  style.fg = static_cast<int16_t>(static_cast<int8_t>(in.Byte()) % 20);
  style.bg = static_cast<int16_t>(static_cast<int8_t>(in.Byte()) % 10);
  const uint8_t flags = in.Byte();
  style.row = static_cast<int16_t>(in.Byte() % 32);
  style.column = static_cast<int16_t>(in.Byte() % 96);
  style.blink = (flags & 1) != 0;
  style.bell = (flags & 2) != 0;
  style.centre = (flags & 4) != 0;
  style.caseMode = static_cast<hk::PrintStyle::Case>((flags >> 3) % 3);
  const hk::PrintContext at{.row = 5,
                            .column = 7,
                            .graphicsOn = (flags & 0x20) != 0,
                            .colourWanted = (flags & 0x40) != 0,
                            .raw = (flags & 0x80) != 0};
  const std::string_view text = in.Rest();

  const hk::Markup m =
      hk::RenderMarkup(text, style.fg, style.bg, style.blink, at.raw, at.colourWanted);
  if (m.plain.size() > text.size() || !IsSubsequence(m.plain, text))
    hk::fuzz::Finding("the plain rendering is not drawn from the text");
  if (text.find_first_of("@^|{}~`") == std::string_view::npos) {
    if (m.plain != text) hk::fuzz::Finding("a text without mark-up changed");
    if (!style.blink &&
        m.coloured != hk::ColourSequence(style.fg, style.bg, at.colourWanted) + std::string(text))
      hk::fuzz::Finding("a text without mark-up got colours inside");
  }

  const hk::PrintBytes p = hk::RenderPrint(text, style, at);
  if (p.caller != p.local + (style.bell ? "\x07" : ""))
    hk::fuzz::Finding("the caller's bytes are not the local bytes");
  if (p.row < 1 || p.row > 23 || p.column < 1 || p.column > 80 || p.endColumn < 1 ||
      p.endColumn > 80)
    hk::fuzz::Finding("the tracked cursor left the text area");

  bool printable = true;
  for (char c : text) printable = printable && static_cast<uint8_t>(c) >= 32;
  if (!printable || !at.graphicsOn || style.caseMode != hk::PrintStyle::Case::Keep) return 0;
  // What the console device shows: from the print's place, the rendering's characters.
  const std::string shown = WithoutSequences(at.colourWanted ? m.coloured : m.plain);
  if (p.column + shown.size() > 81) return 0;
  hk::Console console;
  // The whole screen as the window, so a text that ends in column 80 of row 23 does not
  // scroll what it wrote away.
  console.SetWindow(1, 25);
  console.SetCursor(p.row, p.column);
  console.Write(p.local);
  if (console.RowText(p.row).substr(p.column - 1, shown.size()) != shown)
    hk::fuzz::Finding("the local screen does not show the rendering");
  // Every colour sequence ended: the next character lands on the screen.
  const int r = console.CursorRow();
  const int c = console.CursorCol();
  console.Write("#");
  if (console.At(r, c).ch != '#') hk::fuzz::Finding("a colour sequence was left open");
  return 0;
}
