// ShowTextFile on an arbitrary text file: plain text paged to the caller, text through
// the colour mark-up (mode 2), and ANSI screens sent whole.
//
// Input: one control byte (pause at the end, mode, colour or not, local display, which
// key answers each paging prompt), then the file. The caller has an answer waiting for
// every prompt the file can need, and the carrier drops a minute later, so every run
// ends. Ending through the error report (an empty file is "Input Past End") or another
// ending of the door run is an expected outcome.

#include <string>

#include "door/exit.hpp"
#include "door/prompts.hpp"
#include "fuzz/fuzz_door.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  const uint8_t control = in.Byte();
  const auto pauseAtEnd = static_cast<int16_t>(control & 0x01);
  const auto mode = static_cast<int16_t>((control >> 1) & 0x03);  // 0 to 3
  const std::string_view text = in.Rest();

  const hk::fuzz::ScratchDir& dir = hk::fuzz::FreshScratch();
  dir.Write("SHOW.TXT", text);
  hk::fuzz::FuzzDoor t(dir.Path(), false);
  hk::DropFileRecord& s = t.door.drop;
  if (control & 0x08) {
    s.GraphicsOn = false;
    s.AnsiRequested = false;
  }
  if (control & 0x10) s.LocalDisplayOn = false;

  // One answer per possible page, plus the prompt at the end: Enter, or E to stop.
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  const char answer = (control & 0x20) ? 'E' : '\r';
  t.fake->Deliver(std::string(lines / 21 + 2, answer));
  t.fake->DropCarrier(60);

  std::string name = (control & 0x40) ? "  show.txt  " : "SHOW.TXT";
  hk::fuzz::RunToEnd(t.door, [&] { hk::ShowTextFile(t.door, name, pauseAtEnd, mode); });
  return 0;
}
