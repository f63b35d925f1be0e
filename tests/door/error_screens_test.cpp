// The three local "ERROR!" screens: the start-up's missing configuration, the exit's failed
// write-back and the run-time error report. Each clears its own area, draws the large
// letters with its own fill and shows its message in its own colours.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/exit.hpp"
#include "door/startup.hpp"
#include "door/startup_options.hpp"
#include "door_fixture.hpp"
#include "platform/program_end.hpp"
#include "screen/status_line.hpp"

namespace hk::test {
namespace {

struct Case {
  const char* name;
  std::function<void(DoorRig&)> run;  // brings the screen up
  bool statusRowsCleared;
  char fill;
  std::string message;  // at row 20, column 20
  uint8_t messageAttr;
  std::string tail;  // after the message, in bright white
};

TEST(ErrorScreens, EachClearsItsAreaAndShowsItsMessage) {
  const Case cases[] = {
      {"no configuration file",
       [](DoorRig& r) {
         r.s = DropFileRecord{};
         r.t.line.ComClose();
         r.d.getEnv = [](const std::string&) { return std::string(); };
         r.d.options = ParseCommandLine("");
         EndingCode(r.d, [&] { DoorStartUp(r.d, ProgramIdentity{}); });
       },
       true, '#', "No Configuration file has been specified!", 0x0F, ""},
      {"drop file not written back",
       [](DoorRig& r) {
         r.s.DropFileKind = kLocalRun;
         ExpectProgramEnd(r.d, [&] { ExitDoor(r.d, "N"); });
       },
       true, '#', "Error writing System File!!", 0x0F, ""},
      {"run-time error",
       [](DoorRig& r) { ExpectProgramEnd(r.d, [&] {
                          throw RuntimeError{53, 20};
                        }); }, false, ' ',
       "File not found", 0x8C, "  Aborting......."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig r;
    StatusLine(r.d, StatusMode::Full);
    const Cell status = r.t.console.At(25, 1);
    r.t.console.PutCell(5, 70, 'x', 0x1E);
    const int bellsBefore = r.t.console.BellCount();
    c.run(r);

    EXPECT_EQ(r.t.console.BellCount(), bellsBefore + 1);
    EXPECT_EQ(r.t.console.At(5, 70), (Cell{' ', 0x07}));
    EXPECT_EQ(r.t.console.At(25, 1), (c.statusRowsCleared ? Cell{' ', 0x07} : status));
    // The top left block of the "E" is the fill, blinking white on red.
    EXPECT_EQ(r.t.console.At(8, 20), (Cell{static_cast<uint8_t>(c.fill), 0xCF}));
    const std::string row20 = r.t.console.RowText(20);
    EXPECT_EQ(row20.substr(19, c.message.size() + c.tail.size()), c.message + c.tail);
    EXPECT_EQ(r.t.console.At(20, 20).attr, c.messageAttr);
    EXPECT_EQ(r.t.console.At(20, 19 + static_cast<int>(c.message.size())).attr, c.messageAttr);
    if (!c.tail.empty()) {
      EXPECT_EQ(r.t.console.At(20, 20 + static_cast<int>(c.message.size())).attr, 0x0F);
    }
    EXPECT_EQ(r.t.console.WindowBottom(), 23);
  }
}

}  // namespace
}  // namespace hk::test
