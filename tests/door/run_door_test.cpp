#include "door/run_door.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "door/exit.hpp"
#include "door_fixture.hpp"
#include "platform/program_end.hpp"
#include "screen/display.hpp"
#include "terminal/telnet_line.hpp"

namespace hk::test {
namespace {

// Every way a door run ends, carried out by RunDoor: what the caller was sent, what was
// written back and logged, the exit code, and the line closed at the end.
TEST(RunDoor, EveryEndingIsCarriedOutOnceAndClosesTheLine) {
  struct Case {
    const char* name;
    std::function<BodyEnd(Door&)> body;
    int code;
    bool farewell;      // "Thank you for using" sent
    bool writtenBack;   // DOOR.SYS written
    bool carrierShown;  // "Carrier lost" on the local screen
    bool logged;        // a line in HATCHKIT.ERR
  } cases[] = {
      {"the caller quits", [](Door&) { return BodyEnd::Exit; }, 0, true, true, false, false},
      {"the game's last word", [](Door&) { return BodyEnd::Close; }, 0, false, false, false, false},
      {"the sysop's F8", [](Door& d) -> BodyEnd { ExitDoor(d, "Y"); }, 0, true, true, false, false},
      {"a hang-up exit", [](Door& d) -> BodyEnd { ExitDoor(d, "G"); }, 62, false, true, false,
       false},
      {"a lost carrier", [](Door&) -> BodyEnd { throw CarrierLoss{}; }, 0, false, true, true,
       false},
      {"a run-time error",
       [](Door&) -> BodyEnd {
         throw RuntimeError{53, 20};
       },
       0, false, false, false, true},
      {"a start-up failure", [](Door&) -> BodyEnd { throw ProgramEnd{0}; }, 0, false, false, false,
       false},
      {"the carrier goes during the farewell",
       [](Door& d) {
         static_cast<FakeCallerLine&>(d.line).DropCarrier();
         return BodyEnd::Exit;
       },
       0, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig f;
    f.s.DropFileKind = kDoorSys;
    f.s.DropFilePath = "DOOR.SYS";
    f.s.BbsName = "Test BBS";
    EXPECT_EQ(RunDoor(f.d, c.body), c.code);
    EXPECT_EQ(f.t.line.Sent().find("Thank you for using") != std::string::npos, c.farewell);
    EXPECT_EQ(f.t.dir.Has("DOOR.SYS"), c.writtenBack);
    EXPECT_EQ(f.t.console.RowText(10).find("Carrier lost") != std::string::npos, c.carrierShown);
    EXPECT_EQ(f.t.dir.Has("HATCHKIT.ERR"), c.logged);
    EXPECT_FALSE(f.t.line.IsOpen());
  }
}

// A telnet line over a caller who has gone: the ending's own output meets a closed line
// and the run ends (no second report of the loss, no loop).
TEST(RunDoor, ALostTelnetCallerEndsOnce) {
  DoorRig f;
  FakeClock& clock = f.t.clock;
  auto below = std::make_unique<FakeCallerLine>(clock);
  FakeCallerLine& fake = *below;
  TelnetLine telnet(std::move(below));
  telnet.ComOpen(1, 0, 8, 0, 0, 3);
  Door d(telnet, f.t.console, f.t.keyboard, clock, f.t.fs);
  d.drop = f.s;
  d.term = f.d.term;
  d.time = f.d.time;
  d.identity = f.d.identity;
  d.drop.DropFileKind = kDoorSys;
  d.drop.DropFilePath = "DOOR.SYS";
  fake.DropCarrier();
  EXPECT_EQ(RunDoor(d,
                    [](Door& door) -> BodyEnd {
                      PrintAt(door, "Hello", {.fg = kLightGrey});
                      ADD_FAILURE() << "the lost carrier was not reported";
                      return BodyEnd::Close;
                    }),
            0);
  EXPECT_TRUE(f.t.dir.Has("DOOR.SYS"));
  EXPECT_NE(f.t.console.RowText(10).find("Carrier lost"), std::string::npos);
  EXPECT_FALSE(telnet.IsOpen());
}

}  // namespace
}  // namespace hk::test
