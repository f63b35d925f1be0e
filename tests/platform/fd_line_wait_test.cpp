#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/fake_clock.hpp"
#include "line_test_util.hpp"
#include "platform/fd_line.hpp"
#include "platform/signals.hpp"

namespace hk {
namespace {

using test::SocketPair;
using test::WriteAll;

// What the door's wait tells a descriptor line about its descriptor saves the line reads
// of its own, for a short while only: a close of the far end after that wait is reported
// at the next wait (which tells the line so) or once the hold has passed.
TEST(DescriptorLineWait, TheCarrierCheckTrustsAFreshWaitOnly) {
  struct Case {
    const char* what;
    std::function<void(CallerLine&)> told;  // what the wait told the line before the close
    int laterMs;                            // time passed after the close
    int lost;                               // what the carrier check then says
    bool quiet = false;                     // the wait found nothing
  };
  const Case cases[] = {
      {"told nothing: the check reads for itself", [](CallerLine&) {}, 0, 1},
      {"a quiet wait just now", [](CallerLine& l) { l.NoInputArrived(); }, 0, 0, true},
      {"a quiet wait a hold ago", [](CallerLine& l) { l.NoInputArrived(); },
       DescriptorLine::kDrainedHoldMs, 1, true},
      {"input with the carrier just now", [](CallerLine& l) { l.InputArrivedWithCarrier(); }, 0, 0},
      {"input with the carrier a hold ago", [](CallerLine& l) { l.InputArrivedWithCarrier(); },
       DescriptorLine::kDrainedHoldMs, 1},
      {"input that may be a hang-up", [](CallerLine& l) { l.InputMayHaveArrived(); }, 0, 1},
  };
  for (const Case& k : cases) {
    FakeClock clock;
    SocketPair sockets;
    DescriptorLine line{clock, NoHangupSignals(), sockets.ours, sockets.ours};
    line.ComOpen(1, 0, 8, 0, 0, 3);
    // The bytes are there before a wait that saw input, and come after a quiet one.
    if (!k.quiet) WriteAll(sockets.peer, "ab");
    k.told(line);
    if (k.quiet) WriteAll(sockets.peer, "ab");
    sockets.ClosePeer();
    clock.AdvanceMicros(k.laterMs * 1000);
    EXPECT_EQ(line.ComCarrierLost(), k.lost) << k.what;
    // The next wait sees the hang-up and says so: the carrier is gone, and the bytes that
    // came before the close are still there to read.
    line.InputMayHaveArrived();
    EXPECT_TRUE(line.ComCarrierLost()) << k.what;
    EXPECT_EQ(line.ComReadChar(), 'a') << k.what;
    EXPECT_EQ(line.ComReadChar(), 'b') << k.what;
  }
}

}  // namespace
}  // namespace hk
