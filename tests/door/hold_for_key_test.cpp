// A pause that holds a message on the screen until a key of either side ends it early,
// and that never ends the door itself.
#include <gtest/gtest.h>

#include "door/clock_helpers.hpp"
#include "door_fixture.hpp"

namespace hk::test {
namespace {

TEST(HoldForKey, AKeyOfEitherSideEndsItEarlyAndNothingElseEndsTheDoor) {
  struct Case {
    const char* name;
    std::string before;  // the caller's bytes already waiting when the hold starts
    std::string remote;  // the caller's bytes 1 second in
    std::string local;   // the sysop's key 1 second in
    bool dropCarrier;    // the carrier goes 1 second in
    double seconds;      // how long the hold lasted
  };
  const Case cases[] = {
      {"no key", "", "", "", false, 3},
      {"keys typed before do not count", "11", "", "", false, 3},
      {"the caller's key", "", "x", "", false, 1},
      {"the caller's control byte", "", "\x1B", "", false, 1},
      {"the sysop's key", "", "", "a", false, 1},
      {"the carrier goes", "", "", "", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig f;
    if (!c.before.empty()) f.t.line.Deliver(c.before);
    if (!c.remote.empty()) f.t.line.Deliver(c.remote, 1);
    if (!c.local.empty()) f.t.keyboard.Press(c.local, 1);
    if (c.dropCarrier) f.t.line.DropCarrier(1);
    const int64_t start = f.t.clock.MonotonicMicros();
    HoldForKey(f.d, 3);  // returns: nothing here ends the door
    const double took = static_cast<double>(f.t.clock.MonotonicMicros() - start) / 1e6;
    EXPECT_GE(took, c.seconds);
    EXPECT_LE(took, c.seconds + 0.01);
    // No ending was carried out: no screen of its own.
    EXPECT_EQ(f.t.console.RowText(10).find("Carrier lost"), std::string::npos);
    EXPECT_TRUE(f.t.keyboard.Empty());
  }
}

}  // namespace
}  // namespace hk::test
