#include "door/error_log.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/kit_trap.hpp"
#include "platform/program_end.hpp"
#include "support/test_door.hpp"
#include "terminal/font8x8.hpp"

namespace hk {
namespace {

using test::ExpectProgramEnd;
using test::TestDoor;

TEST(ReportRuntimeErrorTest, ShowsTheErrorLogsItAndEnds) {
  TestDoor t;
  t.console.PutCell(24, 1, 'S', 0x70);
  t.console.PutCell(3, 3, 'x', 0x1E);
  const int code = ExpectProgramEnd(t.door, [&] { throw RuntimeError{53, 20}; });
  EXPECT_EQ(code, 0);  // the normal end's code
  EXPECT_TRUE(t.s().LocalMode);
  EXPECT_TRUE(t.s().LocalDisplayOn);

  // The text window is cleared, the status rows stay.
  EXPECT_EQ(t.console.At(3, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(t.console.At(24, 1), (Cell{'S', 0x70}));
  EXPECT_EQ(t.console.BellCount(), 1);

  const std::string row20 = t.console.RowText(20);
  EXPECT_EQ(row20.substr(19, 31), "File not found  Aborting.......");
  EXPECT_EQ(t.console.At(20, 20).attr, 0x8C);  // blinking light red
  EXPECT_EQ(t.console.At(20, 33).attr, 0x8C);
  EXPECT_EQ(t.console.At(20, 34).attr, 0x0F);  // "  Aborting......." in white
  EXPECT_EQ(t.console.At(20, 50).attr, 0x0F);

  // The large letters: the font's set bits are blanks in attribute 207 (red blocks), the
  // clear bits show the cleared window.
  const std::string word = "ERROR!";
  int blocks = 0;
  for (int y = 0; y < 8; ++y)
    for (int k = 0; k < 6; ++k)
      for (int bit = 0; bit < 8; ++bit) {
        const bool set = (Font8x8()[static_cast<uint8_t>(word[k])][y] & (0x80 >> bit)) != 0;
        blocks += set;
        EXPECT_EQ(t.console.At(8 + y, 20 + k * 8 + bit),
                  (Cell{' ', set ? uint8_t{207} : uint8_t{0x07}}));
      }
  EXPECT_GT(blocks, 40);

  // Two seconds of pause, then the log line; nothing ever went to the caller.
  EXPECT_EQ(t.dir.Read("HATCHKIT.ERR"),
            "Hatchkit: ERROR #  53  in Line 20  ON 06-15-2026 AT 12:00:02\r\n");
  EXPECT_EQ(t.line.Sent(), "");
  EXPECT_FALSE(t.line.IsOpen());
  EXPECT_EQ(t.line.Ops().back(), "close");
}

// The lines a drop-file kind shows locally are its reader's (CALLINFO.BBS, DOOR.SYS,
// DORINFOx.DEF, PCBOARD.SYS and USERS.SYS); their writers', the other readers' and the
// kit's lines leave the run as it was.
TEST(ReportRuntimeErrorTest, OnlyTheStartUpLinesMakeTheRunLocal) {
  struct Case {
    int16_t number, line;
    int16_t localMode;
    std::string text;
  } cases[] = {
      {62, 100, 0, "Input Past End  Aborting......."},
      {8, 30, 1, "Undefined error  Aborting......."},
      {53, 20, 1, "File not found  Aborting......."},
      {53, 40, 1, "File not found  Aborting......."},
      {62, 50, 1, "Input Past End  Aborting......."},
      {62, 60, 1, "Input Past End  Aborting......."},
      {53, 15, 0, "File not found  Aborting......."},
      {53, 80, 0, "File not found  Aborting......."},
      {53, 10, 0, "File not found  Aborting......."},
      {8, 70, 0, "Undefined error  Aborting......."},
      {62, 31, 0, "Input Past End  Aborting......."},
      {62, 55, 0, "Input Past End  Aborting......."},
      {53, 75, 0, "File not found  Aborting......."},
      {53, kit_line::kStartUp, 0, "File not found  Aborting......."},
      {53, kit_line::kGetInput, 0, "File not found  Aborting......."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TestDoor t;
    t.s().LocalDisplayOn = false;
    EXPECT_EQ(ExpectProgramEnd(t.door, [&] { throw RuntimeError{c.number, c.line}; }), 0);
    EXPECT_EQ(t.s().LocalMode, c.localMode);
    EXPECT_EQ(t.s().LocalDisplayOn, c.localMode == 1);
    EXPECT_EQ(t.console.RowText(20).substr(19, c.text.size()), c.text);
  }
}

TEST(ReportRuntimeErrorTest, AKeyEndsThePauseEarlyAndTheLogKeepsEarlierLines) {
  TestDoor t;
  t.dir.Write("HATCHKIT.ERR", "earlier\r\n");
  t.keyboard.Press("x", 0.5);
  ExpectProgramEnd(t.door, [&] { throw RuntimeError{61, 300}; });
  EXPECT_LT(t.clock.WaitedMicros(), 2000000);
  EXPECT_EQ(t.dir.Read("HATCHKIT.ERR"),
            "earlier\r\nHatchkit: ERROR #  61  in Line 300  ON 06-15-2026 AT 12:00:01\r\n");
}

TEST(ReportRuntimeErrorTest, AnUnwritableLogStillEndsTheProgram) {
  TestDoor t;
  t.dir.Write("HATCHKIT.ERR/blocker", "");  // a directory where the log should be
  EXPECT_EQ(ExpectProgramEnd(t.door, [&] { throw RuntimeError{53, 20}; }), 0);
  EXPECT_FALSE(t.line.IsOpen());
}

// The report ends the program as the normal end would: with the code set so far (a
// hang-up's 1 or 62 when the error came after it), else 0; never a code of its own.
TEST(ReportRuntimeErrorTest, EndsWithTheCodeOfTheNormalEnd) {
  for (int set : {0, 1, 62}) {
    SCOPED_TRACE(set);
    TestDoor t;
    t.door.exitCode = set;  // as SetExitCode leaves it
    EXPECT_EQ(ExpectProgramEnd(t.door, [&] { throw RuntimeError{61, 31}; }), set);
    EXPECT_NE(t.dir.Read("HATCHKIT.ERR").find("ERROR #  61"), std::string::npos);
  }
}

TEST(AppendErrorLogTest, TheExitFormAndNegativeNumbers) {
  TestDoor t;
  AppendErrorLog(t.door, 62, 100, true);
  AppendErrorLog(t.door, -3, -7, false);
  EXPECT_EQ(t.dir.Read("HATCHKIT.ERR"),
            "Hatchkit: ERROR #  62  AT LINE  100  ON 06-15-2026 AT 12:00:00\r\n"
            "Hatchkit: ERROR # -3  in Line-7  ON 06-15-2026 AT 12:00:00\r\n");
}

}  // namespace
}  // namespace hk
