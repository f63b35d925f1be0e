/*
 * Runs the door's exits against a fake line, clock, console and directory, then checks what each
 * one leaves behind: the text sent, the modem operations, the drop file, the local screen and the
 * program's end code. ExpectProgramEnd runs the body that ends the program and hands back that
 * code. An exit closes the line and may write files, so a test that loops over cases builds a new
 * DoorRig for each, while the others use the fixture's own door. Kind and path must be set before
 * the exit runs, because they decide what is written back.
 */
#include "door/exit.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door_fixture.hpp"

namespace hk::test {
namespace {

using Exit = DoorFixture;

// The letter, in either case, picks the farewell, the silent return or the hang-up. With a hang-up
// the code also depends on the kind: 1 for CALLINFO.BBS and USERINFO.DAT, 62 for the other kinds
// listed.
TEST_F(Exit, EveryKindWithItsTextsCodesAndWriteBack) {
  struct Case {
    const char* how;
    int16_t kind;
    const char* dropFile;  // written back there ("" for none)
    bool farewell;
    bool hangUp;
    int code;
  };
  const Case cases[] = {
      {"Y", kDoorSys, "DOOR.SYS", true, false, 0},
      {"y", kDoorSys, "DOOR.SYS", true, false, 0},
      {"N", kDoorSys, "DOOR.SYS", false, false, 0},
      {"G", kDoorSys, "DOOR.SYS", false, true, 62},
      {"G", kCallinfoBbs, "CALLINFO.BBS", false, true, 1},
      {"G", kUserinfoDat, "DOOR.SYS", false, true, 1},
      {"G", kChainTxt, "", false, true, 62},
      {"g", kTribbsSys, "TRIBBS.SYS", false, true, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " kind " + std::to_string(c.kind));
    DoorRig f;
    f.s.DropFileKind = c.kind;
    // The table holds the file expected afterwards, so two kinds need their own path here:
    // USERINFO.DAT is answered by a DOOR.SYS, and CHAIN.TXT by nothing.
    f.s.DropFilePath = c.kind == kUserinfoDat ? "USERINFO.DAT"
                       : c.kind == kChainTxt  ? "CHAIN.TXT"
                                              : c.dropFile;
    // Minute 708 of the day is 11:48 and the fake clock stands at 12:00, hence the "Minutes Used:
    // 12" below.
    f.s.LogonMinute = 12 * 60 - 12;  // logged on 12 minutes before the door started
    EXPECT_EQ(ExpectProgramEnd(f.d, [&] { ExitDoor(f.d, c.how); }), c.code);
    const std::string sent = f.t.line.Sent();
    EXPECT_EQ(sent.find("Thank you for using") != std::string::npos, c.farewell);
    EXPECT_EQ(sent.find("Minutes Used: 12") != std::string::npos, c.hangUp);
    EXPECT_EQ(sent.find("Thanks for calling, JOHN!") != std::string::npos, c.hangUp);
    EXPECT_EQ(sent.find("ATH1\r\n") != std::string::npos, c.hangUp);
    if (*c.dropFile) {
      EXPECT_TRUE(f.t.dir.Has(c.dropFile));
    }
    EXPECT_FALSE(f.t.dir.Has("USERINFO.DAT"));
    EXPECT_FALSE(f.t.line.IsOpen());
  }
}

TEST_F(Exit, HangUpDropsDtrWithTheEventDisarmed) {
  s.DropFileKind = kChainTxt;
  // 36 ticks at about 18.2 a second are 1.978 s, so the four waits come to 7.91 s; the tolerance
  // of 10 ms is less than one tick.
  const int64_t before = t.clock.MonotonicMicros();
  ExpectProgramEnd(d, [&] { ExitDoor(d, "G"); });
  std::vector<std::string> modem;
  // "send 6" is the six bytes of "ATH1\r\n"; sends of other lengths are left out, so the list
  // shows DTR dropped, raised again, the command sent, then the line closed.
  for (const std::string& op : t.line.Ops())
    if (op.rfind("dtr", 0) == 0 || op == "send 6" || op == "close") modem.push_back(op);
  EXPECT_EQ(modem, (std::vector<std::string>{"dtr 0", "dtr 1", "send 6", "close"}));
  // Four waits of two seconds (36 ticks each).
  EXPECT_NEAR(static_cast<double>(t.clock.MonotonicMicros() - before), 4 * 1.978e6, 0.01e6);

  // A local caller (the drop file said so) has no modem to hang up.
  DoorRig local;
  local.s.DropFileKind = kChainTxt;
  // Only the modem steps fall away in local mode; the hang-up's code 62 stays.
  local.s.LocalMode = true;
  EXPECT_EQ(ExpectProgramEnd(local.d, [&] { ExitDoor(local.d, "G"); }), 62);
  for (const std::string& op : local.t.line.Ops()) EXPECT_NE(op.rfind("dtr", 0), 0u) << op;
}

TEST_F(Exit, LocalCommandLineReturnsToDosAndWritesNothing) {
  d.options = ParseCommandLine("local");
  // This kind is written back after a "Y" in a remote run, so the missing DOOR.SYS below comes
  // from the local run.
  s.DropFileKind = kDoorSys;
  s.DropFilePath = "DOOR.SYS";
  s.LocalMode = true;
  t.line.TakeSent();
  EXPECT_EQ(ExpectProgramEnd(d, [&] { ExitDoor(d, "Y"); }), 0);
  EXPECT_EQ(t.line.Sent(), "");
  EXPECT_FALSE(t.dir.Has("DOOR.SYS"));
  bool found = false;
  for (int row = 1; row <= 23; ++row)
    found = found || t.console.RowText(row).rfind("Returning you to DOS", 0) == 0;
  EXPECT_TRUE(found);
}

// The failed write-back is shown on the local screen only and does not change the end code, which
// stays 0.
TEST_F(Exit, UnknownKindShowsTheWriteBackError) {
  s.DropFileKind = kLocalRun;
  EXPECT_EQ(ExpectProgramEnd(d, [&] { ExitDoor(d, "N"); }), 0);
  EXPECT_EQ(t.console.RowText(20).substr(19, 27), "Error writing System File!!");
  // The large "ERROR!" in "#", blinking bright white on red.
  EXPECT_EQ(t.console.At(8, 20), (Cell{'#', 0xCF}));
}

TEST_F(Exit, PlainFarewellIsCentredByLeadingBlanks) {
  struct Case {
    std::string title;
    size_t blanks;
  };
  const Case cases[] = {
      {"Split Jack", 25},         // "Thank YOU FOR USING Split Jack": 30 characters
      {"Split Jack!", 24},        // 31: 24.5 goes to the even 24
      {std::string(70, 'T'), 1},  // cut to 78
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DoorRig f;
    f.Plain();
    f.s.DropFileKind = kChainTxt;
    f.d.identity.ProgramTitle = c.title;
    ExpectProgramEnd(f.d, [&] { ExitDoor(f.d, "Y"); });
    // The 70-letter title makes a text of 90 characters that is still sent whole: the cut to 78
    // only limits the width used for centring, (80 - 78) / 2 = 1.
    const std::string line = std::string(c.blanks, ' ') + "Thank you for using " + c.title + "\r\n";
    EXPECT_NE(f.t.line.Sent().find("\r\n" + line), std::string::npos);
  }
  DoorRig f;
  f.Plain();
  f.s.DropFileKind = kChainTxt;
  // The outer blanks must be gone both from the text sent and from the length that centres it.
  f.s.BbsName = "  Test BBS ";
  ExpectProgramEnd(f.d, [&] { ExitDoor(f.d, "Y"); });
  // "PLEASE WAIT WHILE Test BBS RELOADS.": 35 characters, 22.5 blanks.
  EXPECT_NE(f.t.line.Sent().find(std::string(22, ' ') + "Please wait while Test BBS reloads. \r\n"),
            std::string::npos);
}

TEST_F(Exit, CarrierLostWritesBackWithOrWithoutTheDisplay) {
  for (int16_t display : {-1, 0}) {
    SCOPED_TRACE(display);
    DoorRig f;
    f.s.LocalDisplayOn = display;
    f.s.DropFileKind = kDoorSys;
    f.s.DropFilePath = "DOOR.SYS";
    f.t.line.DropCarrier();
    EXPECT_EQ(ExpectProgramEnd(f.d, [&] { CarrierLost(f.d); }), 0);
    EXPECT_TRUE(f.t.dir.Has("DOOR.SYS"));
    const bool shown = f.t.console.RowText(10).find("Carrier lost ... Loading Test BBS") == 19;
    EXPECT_EQ(shown, display != 0);
    EXPECT_EQ(f.t.line.Sent().find("Thank you"), std::string::npos);
  }
}

// CarrierLost is not called here: the farewell's own output meets the dropped carrier, and the run
// ends through the carrier-lost screen with code 0.
TEST_F(Exit, CarrierLostEventDuringOutputEndsTheDoor) {
  s.DropFileKind = kChainTxt;
  t.line.DropCarrier();
  EXPECT_EQ(ExpectProgramEnd(d, [&] { ExitDoor(d, "Y"); }), 0);
  EXPECT_NE(t.console.RowText(10).find("Carrier lost"), std::string::npos);
}

// An error still pending at the exit is logged in the "AT LINE" form, without the two-second pause
// of the error report, so the time is still 12:00:00.
TEST_F(Exit, PendingErrorIsLogged) {
  s.DropFileKind = kChainTxt;
  d.pendingErrorNumber = 53;
  d.pendingErrorLine = 20;
  ExpectProgramEnd(d, [&] { ExitDoor(d, "N"); });
  EXPECT_EQ(t.dir.Read("HATCHKIT.ERR"),
            "Hatchkit: ERROR #  53  AT LINE  20  ON 06-15-2026 AT 12:00:00\r\n");
}

// The body returns without ExitDoor, and the line must still be closed as the last operation, with
// no error logged.
TEST_F(Exit, AnEndAtOnceClosesTheLine) {
  EXPECT_EQ(ExpectProgramEnd(d, [&] { return BodyEnd::Close; }), 0);
  EXPECT_FALSE(t.line.IsOpen());
  EXPECT_EQ(t.line.Ops().back(), "close");
  EXPECT_FALSE(t.dir.Has("HATCHKIT.ERR"));
}

}  // namespace
}  // namespace hk::test
