/*
 * Settles the encoding for the caller's terminal, starting from CP437 so that every early return
 * leaves a valid value; an encoding given in the options skips the probe.
 */
#include "door/utf8_path.hpp"

#include "door/clock_helpers.hpp"
#include "door/kit_trap.hpp"
#include "door/terminal_reply.hpp"
#include "terminal/path_probe.hpp"

namespace hk {

void DetectUtf8Path(Door& d, bool ansiAnswered) {
  const StartupOptions& o = d.options;
  d.term.encoding = CallerEncoding::Cp437;
  if (o.encoding) {
    d.term.encoding = *o.encoding;
    return;
  }
  if (d.drop.LocalMode || !ansiAnswered) return;

  UnderKitTrap(d, kit_line::kDetectAnsi, [&] {
    d.SendToCaller(PathProbeRequest());
    d.Present();
    PathProbeReply reply;
    // The result can be ignored, because the reply object itself tells afterwards what was
    // measured, and the cleanup goes out after a time-out too.
    ReadTerminalReply(d, d.clock.MonotonicMicros() + WaitSecondsMicros(2), [&reply](uint8_t c) {
      const char byte = static_cast<char>(c);
      reply.Feed(std::string_view(&byte, 1));
      return reply.Complete();
    });
    d.SendToCaller(PathProbeCleanup(reply.Origin()));
    d.term.encoding = reply.Utf8() ? CallerEncoding::Utf8 : CallerEncoding::Cp437;
  });
}

}  // namespace hk
