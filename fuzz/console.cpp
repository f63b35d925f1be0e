// The local console's ANSI interpreter (Console::Write) on arbitrary bytes.
//
// Input: one control byte (chunk size and text window), then the bytes written. The
// bytes go to one console in a single Write and to a second one in chunks, so every
// sequence is also cut across calls; both screens must come out the same, and the
// cursor must stay on the screen.

#include "terminal/console.hpp"
#include "fuzz/fuzz_door.hpp"

namespace {

// Reports a finding when the console's state is off the screen.
void CheckOnScreen(const hk::Console& c) {
  if (c.CursorRow() < 1 || c.CursorRow() > hk::ScreenImage::kRows || c.CursorCol() < 1 ||
      c.CursorCol() > hk::ScreenImage::kCols)
    hk::fuzz::Finding("cursor off the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  const uint8_t control = in.Byte();
  const size_t chunk = (control & 0x3F) + 1;
  // The status rows are drawn with the window at 1-25; normally it is 1-23.
  const int bottom = (control & 0x40) ? 25 : 23;
  const std::string_view bytes = in.Rest();

  hk::Console whole;
  hk::Console pieces;
  whole.SetWindow(1, bottom);
  pieces.SetWindow(1, bottom);
  whole.Write(bytes);
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    pieces.Write(bytes.substr(at, chunk));
    CheckOnScreen(pieces);
  }
  CheckOnScreen(whole);
  if (!(whole.Image() == pieces.Image()) || whole.Attr() != pieces.Attr() ||
      whole.BellCount() != pieces.BellCount())
    hk::fuzz::Finding("a write cut into pieces gave another screen than one write");
  return 0;
}
