// The caller's input path: bytes on the caller's line, through the telnet layer when the
// door runs on telnet, into GetInput with its echo, time checks and carrier watch.
//
// Input: five control bytes (maximum length, time-out, flags, foreground, background),
// then the caller's bytes (with flag 0x40, their second half is the sysop's local keys;
// with flag 0x80 they come from a UTF-8 terminal).
// The bytes arrive at once (or in two halves, the second two seconds later), the carrier
// drops three seconds after the last of them, and GetInput is called again and again
// until the door ends. Ending through CarrierLost, ExitDoor or the error report is the
// expected outcome; a GetInput that keeps returning once the caller is gone, a crash or
// a sanitizer report is a finding.

#include <optional>
#include <string>
#include <string_view>

#include "door/exit.hpp"
#include "door/input.hpp"
#include "fuzz/fuzz_door.hpp"
#include "platform/keyboard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  // Signed, so that negative lengths, time-outs and colours are tried too.
  const auto maxLen = static_cast<int16_t>(static_cast<int8_t>(in.Byte()));
  const auto timeOut = static_cast<int32_t>(static_cast<int8_t>(in.Byte()));
  const uint8_t flags = in.Byte();
  const auto fg = static_cast<int16_t>(static_cast<int8_t>(in.Byte()));
  const auto bg = static_cast<int16_t>(static_cast<int8_t>(in.Byte()));
  const std::string_view bytes = in.Rest();

  const hk::fuzz::ScratchDir& dir = hk::fuzz::FreshScratch();
  hk::fuzz::FuzzDoor t(dir.Path(), (flags & 0x01) != 0);
  hk::DropFileRecord& s = t.door.drop;
  t.door.cursorKeysWanted = (flags & 0x02) != 0;
  if (flags & 0x04) {
    s.GraphicsOn = false;
    s.AnsiRequested = false;
  }
  if (flags & 0x08) s.LocalDisplayOn = false;
  // A withheld line end, as a prompt's, lasts until an input ends with one.
  hk::PendingInput pending{.lineEndWithheld = (flags & 0x10) != 0};
  // A caller whose terminal takes UTF-8: the bytes are read through the UTF-8 decoder and
  // the echo goes out through the encoder.
  t.door.term.encoding = (flags & 0x80) != 0 ? hk::CallerEncoding::Utf8 : hk::CallerEncoding::Cp437;

  std::string_view caller = bytes;
  if (flags & 0x40) {
    // The second half is what the sysop types on the local terminal: decoded as the
    // terminal keyboard decodes it, one key every tenth of a second.
    caller = bytes.substr(0, bytes.size() / 2);
    hk::KeyDecoder decoder;
    for (char b : bytes.substr(bytes.size() / 2)) decoder.Feed(static_cast<uint8_t>(b), 0);
    int keys = 0;
    while (std::optional<std::string> key = decoder.Next(1'000'000, 50'000))
      t.keyboard.Press(*key, 0.1 * ++keys);
  }
  if (flags & 0x20) {
    const size_t half = caller.size() / 2;
    t.fake->Deliver(caller.substr(0, half));
    t.fake->Deliver(caller.substr(half), 2);
    t.fake->DropCarrier(5);
  } else {
    t.fake->Deliver(caller);
    t.fake->DropCarrier(3);
  }

  hk::fuzz::RunToEnd(t.door, [&] {
    // Every input takes a byte or a second at least; far more calls than bytes and
    // seconds means the input no longer sees the carrier go.
    for (size_t calls = 0; calls < bytes.size() + 1000; ++calls)
      hk::GetInput(t.door, {.maxLen = maxLen, .timeOut = timeOut, .fg = fg, .bg = bg}, pending);
    hk::fuzz::Finding("GetInput went on returning after the carrier dropped");
  });
  return 0;
}
