/*
 * Draws the two sysop status rows, 24 and 25, on a test console and compares them cell by cell or
 * piece by piece. MidCall puts a TestDoor into one known state, a case then changes fields of its
 * drop-file record, and StatusLine or ToggleStatusHelp draws from the door as it then stands. The
 * time figures follow from a clock the tests set, so that clock has to be right before the
 * accounting starts and is moved on afterwards. What a times-only draw touches depends on what was
 * drawn before it, which is why several tests draw twice.
 */
#include "screen/status_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/sysop_keys.hpp"
#include "dropfile/time_accounting.hpp"
#include "screen/display.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

using test::TestDoor;

// An 80-column row of blanks with texts placed at 1-based columns.
std::string RowWith(const std::vector<std::pair<int, std::string>>& pieces) {
  std::string row(80, ' ');
  // Pieces are laid down in order, so a later one wins where two overlap. A piece must end by
  // column 80: past that, replace() makes the row longer than 80 and no screen row can equal it.
  for (const auto& [col, text] : pieces) row.replace(col - 1, text.size(), text);
  return row;
}

// A door in the middle of a call: logged on 11:30, in the door since 11:55, clock 12:00.
void MidCall(TestDoor& t) {
  DropFileRecord& s = t.s();
  s.NodeNumber = 3;
  s.ConnectSpeed = "2400";
  s.ErrorCorrecting = true;
  s.CallerName = "JOHN SMITH";
  t.door.identity.ProgramTitle = "Split Jack";
  t.door.identity.ProgramVersion = " 2.01";
  s.LogonTimeText = "11:30";
  // 690 is 11 * 60 + 30, the same moment as LogonTimeText. The two are set separately because the
  // text is what row 24 prints, while the number is what the minutes used are reckoned from.
  s.LogonMinute = 690;
  // The accounting takes its start from the clock, so the clock must stand at 11:55 before
  // StartTimeAccounting and move on only after it. At 12:00 the figures are then 720 - 690 = 30
  // minutes used and 60 - 5 = 55 minutes left.
  t.clock.Set(LocalTime{2026, 6, 15, 11, 55, 0, 0});
  StartTimeAccounting(t.door.time, t.clock);
  t.clock.AdvanceSeconds(5 * 60);
  s.TimeLeftMinutes = 60;
  s.LastCallDate = "06-14-26";
  s.SecurityLevel = 100;
  s.TimesOn = 5;
  s.TotalUploads = 3;
  s.TotalDownloads = 7;
  t.door.term.CursorRow = 6;
  t.door.term.CursorColumn = 12;
}

TEST(StatusLineTest, StatusPageCellByCell) {
  TestDoor t;
  MidCall(t);
  StatusLine(t.door, StatusMode::Full);
  EXPECT_EQ(t.console.RowText(24), RowWith({{1, "3 "},
                                            {3, "(2400E) JOHN SMITH"},
                                            {32, "Split Jack 2.01"},
                                            {71, " 30"},
                                            {75, "11:30"}}));
  EXPECT_EQ(t.console.RowText(25), RowWith({{1, "G"},
                                            {3, "(06-14-26)"},
                                            {15, "Sec(0)=100"},
                                            {27, "Times On= 5   Up:Dn=3:7"},
                                            {60, "HOME=Help"},
                                            {71, " 55"},
                                            {75, "12:00"}}));
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(t.console.At(24, c).attr, c <= 2 ? 0x4E : 0x70) << c;
    EXPECT_EQ(t.console.At(25, c).attr, 0x70) << c;
  }
  // Drawing below the window must leave the door's own screen as it was: the cursor goes back to
  // the tracked position MidCall set, the window still ends at row 23, the attribute is 0x07
  // again, and the caller is sent nothing.
  EXPECT_EQ(t.console.CursorRow(), 6);
  EXPECT_EQ(t.console.CursorCol(), 12);
  EXPECT_EQ(t.console.WindowBottom(), 23);
  EXPECT_EQ(t.console.Attr(), 0x07);
  EXPECT_EQ(t.line.Sent(), "");
}

// Logon minutes are worked back from the wanted figure. 720 - 1000 + 1440 = 1160 lies after the
// noon clock, so the logon counts as the day before and 720 - 1160 + 1440 gives 1000. With 720 +
// 5000 the result is still negative after a day is added, -3560, and is shown as -999. For minutes
// left, 1005 less the 5 spent in the door gives 1000.
TEST(StatusLineTest, StatusPageVariants) {
  struct Case {
    const char* name;
    void (*setUp)(DropFileRecord&);
    std::vector<std::pair<int, std::string>> row24, row25;  // pieces expected in the row
  } cases[] = {
      {"long name pushes the title two columns past it",
       [](DropFileRecord& s) { s.CallerName = std::string(40, 'N'); },
       {{3, "(2400E) " + std::string(40, 'N')}, {53, "Split Jack 2.01"}},
       {}},
      {"local run shows no E; node 12 takes both columns; text mode",
       [](DropFileRecord& s) {
         // MidCall sets ErrorCorrecting, so it is LocalMode that takes the E away here.
         s.LocalMode = true;
         s.NodeNumber = 12;
         s.GraphicsOn = false;
       },
       {{1, "12(2400) JOHN SMITH"}},
       {{1, "A"}}},
      {"minutes used 1000 from column 70",
       [](DropFileRecord& s) { s.LogonMinute = 720 - 1000 + 1440; },
       {{70, "1000"}},
       {}},
      {"minutes used 999 from column 71",
       [](DropFileRecord& s) { s.LogonMinute = 720 - 999 + 1440; },
       {{69, "  999"}},
       {}},
      {"minutes left 1000 from column 70",
       [](DropFileRecord& s) { s.TimeLeftMinutes = 1005; },
       {},
       {{70, "1000"}}},
      {"minutes left above 9999 show as 9999, a blank after HOME=Help and before the clock",
       [](DropFileRecord& s) { s.TimeLeftMinutes = 32767; },
       {},
       {{60, "HOME=Help 9999 12:00"}}},
      {"minutes used below -999 show as -999",
       [](DropFileRecord& s) { s.LogonMinute = 720 + 5000; },
       {{69, " -999 11:30"}},
       {}},
      {"a logon time longer than its five cells is cut to them",
       [](DropFileRecord& s) { s.LogonTimeText = "11:30:00"; },
       {{69, "   30 11:30 "}},
       {}},
      {"a remote caller whose drop file gave a local speed is REMOTE, without E",
       [](DropFileRecord& s) { s.ConnectSpeed = "LOCAL"; },
       {{1, "3 (REMOTE) JOHN SMITH"}},
       {}},
      {"a local run keeps LOCAL",
       [](DropFileRecord& s) {
         // The speed is the same as in the case before; LocalMode alone decides between LOCAL and
         // REMOTE.
         s.ConnectSpeed = "LOCAL";
         s.LocalMode = 1;
       },
       {{1, "3 (LOCAL) JOHN SMITH"}},
       {}},
      {"a ten-character date is cut to the field's eight cells",
       [](DropFileRecord& s) { s.LastCallDate = "01-01-1971"; },
       {},
       {{1, "G (01-01-19)  Sec(0)=100"}}},
      {"a security level of six characters is cut before Times On",
       [](DropFileRecord& s) { s.SecurityLevel = -32768; },
       {},
       {{15, "Sec(0)=-3276Times On= 5"}}},
      {"upload and download counts are cut before HOME=Help",
       [](DropFileRecord& s) {
         // The counts start in column 50, after "Times On=12,345  Up:Dn=", and may run to column
         // 58. That leaves nine digits of the upload count, no room for the download count, and a
         // blank in column 59 before HOME=Help.
         s.TimesOn = 12345;
         s.TotalUploads = 2147483647;
         s.TotalDownloads = 2147483647;
       },
       {},
       {{27, "Times On=12,345  Up:Dn=214748364 HOME=Help"}}},
      {"times on 12345",
       [](DropFileRecord& s) { s.TimesOn = 12345; },
       {},
       {{27, "Times On=12,345  Up:Dn=3:7"}}},
      {"times on 1234",
       [](DropFileRecord& s) { s.TimesOn = 1234; },
       {},
       {{27, "Times On=1,234  Up:Dn=3:7"}}},
      {"times on 123, a large upload count",
       [](DropFileRecord& s) {
         // Times on gets a thousands comma in the cases above, but the upload count is printed
         // without one.
         s.TimesOn = 123;
         s.TotalUploads = 100000;
       },
       {},
       {{27, "Times On=123  Up:Dn=100000:7"}}},
      {"times on 12",
       [](DropFileRecord& s) { s.TimesOn = 12; },
       {},
       {{27, "Times On=12  Up:Dn=3:7"}}},
      {"a title pushed into the figure's columns loses only those the figure takes",
       [](DropFileRecord& s) { s.CallerName = std::string(44, 'N'); },
       {{3, "(2400E) " + std::string(44, 'N') + "  Split Jack 2.0 30 11:30"}},
       {}},
      {"the same title under a four-column figure",
       [](DropFileRecord& s) {
         // The name fills columns 11 to 54, so the title starts in column 57 and would end in 71.
         // A four-column figure begins in column 70 and covers its last two characters, where a
         // three-column one covers only the last.
         s.CallerName = std::string(44, 'N');
         s.LogonMinute = 720 - 1000 + 1440;
       },
       {{57, "Split Jack 2.1000 11:30"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    MidCall(t);
    // The case's change has to come after MidCall, which would otherwise write its own values over
    // it.
    c.setUp(t.s());
    StatusLine(t.door, StatusMode::Full);
    // Only the named pieces are compared; an empty list leaves that row unchecked.
    for (const auto& [col, text] : c.row24)
      EXPECT_EQ(t.console.RowText(24).substr(col - 1, text.size()), text);
    for (const auto& [col, text] : c.row25)
      EXPECT_EQ(t.console.RowText(25).substr(col - 1, text.size()), text);
  }
}

TEST(StatusLineTest, AFullRedrawLeavesNoDigitsOfALongerFigure) {
  TestDoor t;
  MidCall(t);
  // Five digits fill the security field, columns 22 to 26, to its end. The second draw has one
  // digit, so the four blanks after the 9 show that the field is cleared and not just written
  // over.
  t.s().SecurityLevel = 10000;
  StatusLine(t.door, StatusMode::Full);
  t.s().SecurityLevel = 9;
  StatusLine(t.door, StatusMode::Full);
  EXPECT_EQ(t.console.RowText(25).substr(14, 12), "Sec(0)=9    ");
}

TEST(StatusLineTest, PcboardKindsShowTheBlinkingNextFlag) {
  for (int16_t kind : {0, 1, 2, 3}) {
    SCOPED_TRACE(kind);
    TestDoor t;
    MidCall(t);
    t.s().DropFileKind = kind;
    // The flag is set for all four kinds, so whether it appears depends on the kind alone. Its
    // cell, column 74, lies between the minutes used and the logon time, and 0xF0 is the row's
    // 0x70 with the blink bit added.
    t.s().PcbSysopNextFlag = "X";
    StatusLine(t.door, StatusMode::Full);
    const bool shown = kind == 1 || kind == 2;
    EXPECT_EQ(t.console.At(24, 74), shown ? (Cell{'X', 0xF0}) : (Cell{' ', 0x70}));
  }
}

TEST(StatusLineTest, TimesOnlyModeTouchesOnlyTheTimeFigures) {
  TestDoor t;
  MidCall(t);
  StatusLine(t.door, StatusMode::Full);
  // A mark inside the caller's name, in a colour the status page does not use. A full redraw would
  // wipe it out, so finding it afterwards proves the times-only draw passed it by.
  t.console.PutCell(24, 10, '#', 0x1F);
  // Seven minutes move three figures: used 30 to 37, left 55 to 48, and the clock to 12:07.
  t.clock.AdvanceSeconds(7 * 60);
  StatusLine(t.door, StatusMode::TimesOnly);
  EXPECT_EQ(t.console.At(24, 10), (Cell{'#', 0x1F}));
  EXPECT_EQ(t.console.RowText(24).substr(70, 3), " 37");
  EXPECT_EQ(t.console.RowText(25).substr(70, 3), " 48");
  EXPECT_EQ(t.console.RowText(25).substr(74, 5), "12:07");
  EXPECT_EQ(t.console.RowText(24).substr(74, 5), "11:30");  // the logon time stays
}

TEST(StatusLineTest, TimesOnlyRedrawOfAShorterFigureLeavesNoDigitBehind) {
  TestDoor t;
  MidCall(t);
  // 10005 less the 5 minutes in the door is 10000, which is shown as 9999.
  t.s().TimeLeftMinutes = 10005;
  StatusLine(t.door, StatusMode::Full);
  EXPECT_EQ(t.console.RowText(25).substr(68, 5), " 9999");
  for (const auto& [adjust, shown] : {std::pair{1005, " 8995"}, std::pair{9005, "  995"}}) {
    // A positive TimeAdjust takes time away: 10000 - 1005 = 8995, then 10000 - 9005 = 995. The
    // second figure is a column narrower, so a stale 8 would stay in column 70 if the draw did not
    // blank it.
    t.s().TimeAdjust = static_cast<int16_t>(adjust);
    StatusLine(t.door, StatusMode::TimesOnly);
    EXPECT_EQ(t.console.RowText(25).substr(59, 20), std::string("HOME=Help") + shown + " 12:00");
  }
}

TEST(StatusLineTest, TimesOnlyRedrawBlanksOnlyTheColumnsOfThePreviousFigure) {
  const std::string longName(44, 'N');  // the title then starts in column 57
  struct Case {
    const char* name;
    // Plain function pointers accept only lambdas that capture nothing, so the cases build the
    // 44-character name themselves instead of using longName.
    void (*before)(DropFileRecord&);  // set before the full redraw
    void (*change)(DropFileRecord&);  // then, before the times-only redraw
    int row, column;
    std::string shown;
  } cases[] = {
      {"a figure as wide as before leaves the title's cells beside it",
       [](DropFileRecord& s) { s.CallerName = std::string(44, 'N'); },
       [](DropFileRecord& s) { s.LogonMinute = static_cast<int16_t>(s.LogonMinute - 7); }, 24, 57,
       "Split Jack 2.0 37 11:30"},
      {"a four-column figure that became three blanks only column 70",
       [](DropFileRecord& s) {
         // The full draw puts 1000 in columns 70 to 73, over the title's last two characters. One
         // minute less gives 999, and column 70 turns blank: the times-only draw does not bring
         // back the title's 0 that stood there.
         s.CallerName = std::string(44, 'N');
         s.LogonMinute = 720 - 1000 + 1440;
       },
       [](DropFileRecord& s) { s.LogonMinute = static_cast<int16_t>(s.LogonMinute + 1); }, 24, 57,
       "Split Jack 2. 999 11:30"},
      {"a figure shown as 9999 that became three blanks column 70",
       [](DropFileRecord& s) { s.TimeLeftMinutes = 10005; },
       [](DropFileRecord& s) { s.TimeAdjust = 9005; }, 25, 60, "HOME=Help  995 12:00"},
      {"a figure that grew takes the columns it needs",
       [](DropFileRecord& s) { s.TimeLeftMinutes = 100; },
       [](DropFileRecord& s) { s.TimeAdjust = -9000; }, 25, 60, "HOME=Help 9095 12:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    MidCall(t);
    c.before(t.s());
    StatusLine(t.door, StatusMode::Full);
    // This must fall between the two draws, since the second one goes by the width of the figure
    // the first one left on the screen.
    c.change(t.s());
    StatusLine(t.door, StatusMode::TimesOnly);
    EXPECT_EQ(t.console.RowText(c.row).substr(c.column - 1, c.shown.size()), c.shown);
  }
  // Leaving the help page, which wrote over the figures' columns, draws them afresh.
  TestDoor t;
  MidCall(t);
  t.s().CallerName = longName;
  StatusLine(t.door, StatusMode::Full);
  // Puts the help page up; the times-only call that follows takes it down and has to draw the name
  // and title again as well as the figures.
  ToggleStatusHelp(t.door, SysopHelpLegends(t.door));
  StatusLine(t.door, StatusMode::TimesOnly);
  EXPECT_EQ(t.console.RowText(24).substr(56, 23), "Split Jack 2.0 30 11:30");
}

TEST(StatusLineTest, TimeFiguresAcrossMidnightAndLimits) {
  // The figures are linked: minutes in the door are clockMinute - doorStart, minutes used are
  // clockMinute - logon, and minutes left are timeLeft - inDoor - adjust, held between 0 and
  // 32767. Past midnight the clock minute runs on beyond 1440: 00:10 is 1450, so a door from 1425
  // has 25 minutes and a logon at 1420 has 30.
  struct Case {
    const char* name;
    int hour, minute;
    int16_t doorStart, logon, timeLeft, adjust;
    int16_t clockMinute, inDoor, used, left;
  } cases[] = {
      {"door from 23:50, clock 00:05", 0, 5, 1430, 1430, 60, 0, 1445, 15, 15, 45},
      {"logon 23:40, door 23:45, clock 00:10", 0, 10, 1425, 1420, 60, 0, 1450, 25, 30, 35},
      {"sysop gave 5 minutes", 12, 20, 720, 700, 60, -5, 740, 20, 40, 45},
      {"time used up shows 0", 12, 30, 720, 700, 20, 0, 750, 30, 50, 0},
      {"one minute left stays 1", 12, 59, 720, 700, 60, 0, 779, 59, 79, 1},
      {"32767 left and 5 more stays 32767", 12, 1, 720, 700, 32767, -5, 721, 1, 21, 32767},
      {"the sysop's largest gift stays in range", 12, 0, 720, 700, 60, -32768, 720, 0, 20, 32767},
      {"a logon minute far out of the day saturates", 12, 0, 720, -32768, 60, 0, 720, 0, 32767, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    MidCall(t);
    // The door starts at half past its start minute on 06-15; the clock then runs on to
    // the case's time of day (06-16 when that is past midnight).
    t.clock.Set(LocalTime{2026, 6, 15, c.doorStart / 60, c.doorStart % 60, 30, 0});
    // MidCall has already started the accounting at 11:55, so it is started again from the case's
    // own time.
    StartTimeAccounting(t.door.time, t.clock);
    // Adding a day before the remainder keeps a time after midnight positive: 5 - 1430 + 1440 =
    // 15.
    const int minutesOn = (c.hour * 60 + c.minute - c.doorStart + 1440) % 1440;
    t.clock.AdvanceSeconds(minutesOn * 60.0);
    t.s().LogonMinute = c.logon;
    t.s().TimeLeftMinutes = c.timeLeft;
    t.s().TimeAdjust = c.adjust;
    UpdateTimeFigures(t.s(), t.door.time, t.clock);
    EXPECT_EQ(t.door.time.ClockMinute, c.clockMinute);
    EXPECT_EQ(t.door.time.MinutesInDoor, c.inDoor);
    EXPECT_EQ(t.s().MinutesUsed, c.used);
    EXPECT_EQ(t.s().MinutesLeft, c.left);
  }
}

TEST(StatusLineTest, LocalDisplayOffComputesButDrawsNothing) {
  TestDoor t;
  MidCall(t);
  // Switched off before the first draw, so the console still has its initial cells.
  t.s().LocalDisplayOn = false;
  StatusLine(t.door, StatusMode::Full);
  EXPECT_EQ(TimeFiguresNow(t.s(), t.door.time, t.clock).minutesLeft, 55);
  EXPECT_EQ(t.console.RowText(24), std::string(80, ' '));
  // A blank row alone could also be a drawn one; the attribute 0x07 in place of the status page's
  // 0x70 shows the cell was never touched.
  EXPECT_EQ(t.console.At(25, 1).attr, 0x07);
  ToggleStatusHelp(t.door, SysopHelpLegends(t.door));
  // The page flag changes even though nothing is drawn.
  EXPECT_TRUE(t.door.statusHelpShown);
  EXPECT_EQ(t.console.RowText(24), std::string(80, ' '));
}

TEST(StatusHelpTest, HelpPageCellByCellForBothLegends) {
  struct Case {
    int16_t kind;
    std::string legend;
  } cases[] = {
      {1, std::string("ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   ") +
              "\x1A = Level+   \x1B = Level-"},
      {3, std::string(" \x18 = Add Time     \x19 = Subtract Time     \x1A = Add Level     ") +
              "\x1B = Subtract Level "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TestDoor t;
    MidCall(t);
    t.s().DropFileKind = c.kind;
    t.s().PrinterOn = true;
    t.s().PageBellOn = false;
    t.s().CallerAlarmOn = true;
    // The last row of the window, directly above the status rows, where writing further down could
    // most easily scroll or move the cursor.
    t.door.term.CursorRow = 23;
    StatusLine(t.door, StatusMode::Full);
    // Hidden beforehand so that the check below shows the toggle itself turning the cursor on.
    t.console.SetCursorVisible(false);
    ToggleStatusHelp(t.door, SysopHelpLegends(t.door));
    EXPECT_TRUE(t.door.statusHelpShown);
    // After the two node columns, 77 characters fill columns 3 to 79 and leave column 80 blank.
    ASSERT_EQ(c.legend.size(), 77u);
    EXPECT_EQ(t.console.RowText(24), RowWith({{1, "3 "}, {3, c.legend}}));
    EXPECT_EQ(
        t.console.RowText(25),
        RowWith(
            {{1,
              "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat"}}));
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(t.console.At(24, col).attr, col <= 2 ? 0x4E : 0x70) << col;
      EXPECT_EQ(t.console.At(25, col).attr, 0x70) << col;
    }
    EXPECT_TRUE(t.console.CursorVisible());
    EXPECT_EQ(t.console.CursorRow(), 23);
    EXPECT_EQ(t.console.WindowBottom(), 23);
  }
}

TEST(StatusHelpTest, LeavingTheHelpPageRedrawsTheStatusPage) {
  TestDoor t;
  MidCall(t);
  ToggleStatusHelp(t.door, SysopHelpLegends(t.door));
  ToggleStatusHelp(t.door, SysopHelpLegends(t.door));
  EXPECT_FALSE(t.door.statusHelpShown);
  EXPECT_EQ(t.console.RowText(25).substr(59, 9), "HOME=Help");
  EXPECT_EQ(t.console.RowText(24).substr(2, 7), "(2400E)");
}

TEST(StatusHelpTest, TimesOnlyCallWhileHelpShowsRedrawsInFull) {
  TestDoor t;
  MidCall(t);
  ToggleStatusHelp(t.door, SysopHelpLegends(t.door));
  // Refreshing the figures alone would put them on top of the help text, so this call brings back
  // the whole status page and clears the flag.
  StatusLine(t.door, StatusMode::TimesOnly);
  EXPECT_FALSE(t.door.statusHelpShown);
  EXPECT_EQ(t.console.RowText(25), RowWith({{1, "G"},
                                            {3, "(06-14-26)"},
                                            {15, "Sec(0)=100"},
                                            {27, "Times On= 5   Up:Dn=3:7"},
                                            {60, "HOME=Help"},
                                            {71, " 55"},
                                            {75, "12:00"}}));

  // Every print refreshes the figures, so the next output takes the help page away too.
  ToggleStatusHelp(t.door, SysopHelpLegends(t.door));
  PrintAt(t.door, "x", {.fg = kLightGrey});
  EXPECT_FALSE(t.door.statusHelpShown);
  EXPECT_EQ(t.console.RowText(25).substr(59, 9), "HOME=Help");
}

}  // namespace
}  // namespace hk
