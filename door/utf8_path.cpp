#include "door/utf8_path.hpp"

#include "door/clock_helpers.hpp"
#include "door/kit_trap.hpp"
#include "door/terminal_reply.hpp"
#include "terminal/path_probe.hpp"

namespace hk {

void DetectUtf8Path(Door& d, bool ansiAnswered) {
  const StartupOptions& o = d.options;
  d.term.utf8 = false;
  if (o.cp437 || o.utf8) {
    d.term.utf8 = !o.cp437;  // CP437 wins when both are given: the bytes stay as they were
    return;
  }
  if (d.drop.LocalMode || !ansiAnswered) return;

  UnderKitTrap(d, kit_line::kDetectAnsi, [&] {
    d.SendToCaller(PathProbeRequest());
    d.Present();
    PathProbeReply reply;
    ReadTerminalReply(d, d.clock.MonotonicMicros() + WaitSecondsMicros(2), [&reply](uint8_t c) {
      const char byte = static_cast<char>(c);
      reply.Feed(std::string_view(&byte, 1));
      return reply.Complete();
    });
    d.SendToCaller(PathProbeCleanup(reply.Origin()));
    d.term.utf8 = reply.Utf8();
  });
}

}  // namespace hk
