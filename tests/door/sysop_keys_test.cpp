#include "door/sysop_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/input.hpp"
#include "door_fixture.hpp"
#include "screen/display.hpp"

namespace hk::test {
namespace {

struct SysopKeys : DoorFixture {
  // Presses the keys one second into an input, then Enter, and runs the input; returns
  // its text.
  std::string Keys(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) t.keyboard.Press(k, 1);
    t.keyboard.Press("\r", 1);
    return GetInput(d, {.fg = kLightGreen});
  }
  std::string HelpRow() { return t.console.RowText(25); }
};

TEST_F(SysopKeys, ArrowsAdjustTimeAndLevel) {
  s.SecurityLevel = 100;
  Keys({Ext(key::kUp), Ext(key::kUp), Ext(key::kUp)});
  EXPECT_EQ(s.TimeAdjust, -15);
  EXPECT_EQ(MinutesLeft(), 75);
  Keys({Ext(key::kDown), Ext(key::kRight), Ext(key::kRight), Ext(key::kLeft)});
  EXPECT_EQ(s.TimeAdjust, -10);
  EXPECT_EQ(s.SecurityLevel, 101);
  // PgUp, PgDn, Ins and Del act only while the program takes cursor keys as words.
  Keys({Ext(key::kPgUp), Ext(key::kIns)});
  EXPECT_EQ(s.TimeAdjust, -10);
  EXPECT_EQ(s.SecurityLevel, 101);
}

TEST_F(SysopKeys, TimeKeysSaturateAtTheEndsOfTheRange) {
  s.TimeLeftMinutes = 32767;
  Keys({Ext(key::kUp)});
  EXPECT_EQ(s.TimeAdjust, -5);
  EXPECT_EQ(MinutesLeft(), 32767);  // not -32764: the caller keeps the time
  s.TimeAdjust = -32766;
  Keys({Ext(key::kUp)});
  EXPECT_EQ(s.TimeAdjust, -32768);
  EXPECT_EQ(MinutesLeft(), 32767);
  // Down at the top takes all the time; wrapping would have given 65530 minutes back.
  s.TimeAdjust = 32765;
  EXPECT_EQ(ExpectProgramEnd(d, [&] { Keys({Ext(key::kDown)}); }), 0);
  EXPECT_EQ(s.TimeAdjust, 32767);
  EXPECT_EQ(MinutesLeft(), 0);
}

TEST_F(SysopKeys, ArrowsAreWordsWhenWanted) {
  d.cursorKeysWanted = true;
  t.keyboard.Press(Ext(key::kLeft));
  EXPECT_EQ(GetInput(d, {.fg = kLightGreen}), "LEFT");
  EXPECT_EQ(s.TimeAdjust, 0);
}

TEST_F(SysopKeys, F3TogglesPrinterAndShowsTheHelpPage) {
  Keys({Ext(key::kF3)});
  EXPECT_TRUE(s.PrinterOn);
  EXPECT_TRUE(d.statusHelpShown);
  EXPECT_EQ(HelpRow().substr(0, 13), "  F3=Print[Y]");
  Keys({Ext(key::kF3)});
  EXPECT_FALSE(s.PrinterOn);
  EXPECT_EQ(HelpRow().substr(0, 13), "  F3=Print[N]");
  Keys({Ext(key::kF4), Ext(key::kF7)});
  EXPECT_TRUE(s.PageBellOn);
  EXPECT_TRUE(s.CallerAlarmOn);
}

TEST_F(SysopKeys, AltXAndAltNOnlyForThePcboardKinds) {
  struct Case {
    int16_t kind;
    std::string before;
    char letter;
    std::string after;
  };
  const Case cases[] = {
      {kDoorSys, "", 'X', ""},      {kPcboardSys, " ", 'X', "X"}, {kUsersSys, "X", 'X', " "},
      {kPcboardSys, "X", 'N', "N"}, {kPcboardSys, "N", 'N', " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " kind " + std::to_string(c.kind));
    s.DropFileKind = c.kind;
    s.PcbSysopNextFlag = c.before;
    Keys({Ext(key::AltScan(c.letter))});
    EXPECT_EQ(s.PcbSysopNextFlag, c.after);
  }
}

// For every drop-file kind the help page's legends stand inside their row, clear of the
// node number on row 24 and of each other: a legend placed on another would hide it.
TEST_F(SysopKeys, HelpLegendsStayApartOnTheirRows) {
  for (int16_t kind = kLocalRun; kind <= kDoor32Sys; ++kind) {
    SCOPED_TRACE(kind);
    s.DropFileKind = kind;
    s.PrinterOn = true;
    std::vector<std::string> rows(2, std::string(80, ' '));
    rows[0].replace(0, 2, "NN");
    for (const HelpLegend& l : SysopHelpLegends(d)) {
      ASSERT_TRUE(l.row == 24 || l.row == 25) << l.text;
      const std::string text =
          std::string(l.text) + (l.mark != '\0' ? std::string{'[', l.mark, ']'} : "");
      ASSERT_GE(l.column, 1) << text;
      ASSERT_LE(l.column - 1 + text.size(), 80u) << text;
      std::string& row = rows[l.row - 24];
      EXPECT_EQ(row.substr(l.column - 1, text.size()), std::string(text.size(), ' ')) << text;
      row.replace(l.column - 1, text.size(), text);
    }
  }
}

TEST_F(SysopKeys, F8SendsTheCallerBackWithTheFarewell) {
  s.DropFileKind = kChainTxt;
  t.keyboard.Press(Ext(key::kF8), 1);
  EXPECT_EQ(ExpectProgramEnd(d, [&] { GetInput(d, {.fg = kLightGreen}); }), 0);
  EXPECT_NE(t.line.Sent().find("Thank you for using"), std::string::npos);
  EXPECT_NE(t.line.Sent().find("Please wait while"), std::string::npos);
}

TEST_F(SysopKeys, F9SwitchesTheLocalDisplayOffAndOn) {
  PrintAt(d, "hello", {.fg = kWhite, .row = 3, .column = 1});
  Keys({Ext(key::kF9)});
  EXPECT_FALSE(s.LocalDisplayOn);
  EXPECT_EQ(t.console.RowText(3), std::string(80, ' '));
  PrintAt(d, "unseen", {.fg = kWhite, .row = 4, .column = 1});
  EXPECT_EQ(t.console.RowText(4), std::string(80, ' '));
  EXPECT_NE(t.line.Sent().find("unseen"), std::string::npos);

  Keys({Ext(key::kF9)});
  EXPECT_TRUE(s.LocalDisplayOn);
  EXPECT_EQ(t.console.At(25, 60).attr, 0x70);
  EXPECT_EQ(t.console.RowText(25).substr(59, 9), "HOME=Help");
}

TEST_F(SysopKeys, CtrlRightShowsTheCreditLocallyOnly) {
  d.identity.AuthorCreditText = "Written by the door's author";
  d.term.CursorRow = 12;
  d.term.CursorColumn = 30;
  t.line.TakeSent();
  t.keyboard.Press(Ext(key::kCtrlRight), 1);
  t.keyboard.Press("\x1B", 1);  // Esc outside chat: nothing
  t.line.Deliver("k", 2);
  EXPECT_EQ(GetInput(d, {.maxLen = 1, .fg = kLightGreen}), "k");
  EXPECT_EQ(t.console.RowText(1).substr(0, 28), "Written by the door's author");
  EXPECT_EQ(t.line.Sent().find("Written"), std::string::npos);
  EXPECT_EQ(d.term.CursorRow, 13);  // the echo of "k" at 12,30, then the line end
}

TEST_F(SysopKeys, F5RunsTheShellWhenThereIsOne) {
  Plain();
  Keys({Ext(key::kF5)});
  EXPECT_EQ(t.line.Sent().find("Sysop has exited"), std::string::npos);

  int shells = 0;
  d.runShell = [&] {
    ++shells;
    t.clock.AdvanceSeconds(600);  // ten minutes in the shell are no idle time
  };
  t.line.TakeSent();
  const std::string text = Keys({Ext(key::kF5)});
  EXPECT_EQ(shells, 1);
  const std::string sent = t.line.Sent();
  EXPECT_NE(sent.find("Sysop has exited to DOS ..."), std::string::npos);
  EXPECT_NE(sent.find("I'm back. Thanks for waiting!"), std::string::npos);
  EXPECT_NE(sent.find("Press ENTER to continue"), std::string::npos);
  EXPECT_EQ(text, "");
}

struct Chat : SysopKeys {
  Chat() {
    Plain();
    SetClock(10, 58, 0);
    d.time.KeyboardTimeoutSeconds = 900;  // the chat below is quiet for minutes
  }
};

TEST_F(Chat, RunsInsideTheInputAndGivesTheMinutesBack) {
  t.line.Deliver("q", 1);  // typed before the chat: lost when the chat ends
  t.keyboard.Press(Ext(key::kF10), 2);
  t.line.Deliver("hi\r", 3);
  t.keyboard.Press(Ext(key::kF10), 4);  // ignored during chat
  t.line.Deliver("yoq\x7F\r", 5);       // DEL, the Backspace of today's terminals, erases
  t.keyboard.Press("\x1B", 7 * 60);
  t.line.Deliver("zz", 7 * 60 + 2);
  // The outer input goes on with an empty text, so "q" is gone.
  EXPECT_EQ(GetInput(d, {.maxLen = 2, .fg = kLightGreen, .noLineEnd = true}), "zz");
  const std::string sent = t.line.Sent();
  EXPECT_EQ(Count(sent, "Sysop CHAT active at 10:58"), 1u);
  EXPECT_NE(sent.find("Sysop CHAT ended at 11:05"), std::string::npos);
  // The first chat line took the pending no-line-end flag; the second one ends normally.
  EXPECT_NE(sent.find("hiyoq\b \b\r\n"), std::string::npos);
  EXPECT_EQ(s.TimeAdjust, -7);
  EXPECT_FALSE(d.inChat);
}

TEST_F(Chat, AChatAcrossMidnightGivesItsMinutesBackToo) {
  SetClock(23, 58, 0);
  t.keyboard.Press(Ext(key::kF10), 1);
  t.keyboard.Press("\x1B", 5 * 60);
  t.line.Deliver("z", 5 * 60 + 2);
  GetInput(d, {.maxLen = 1, .fg = kLightGreen});
  EXPECT_NE(t.line.Sent().find("Sysop CHAT ended at 00:03"), std::string::npos);
  EXPECT_EQ(s.TimeAdjust, -5);
}

TEST_F(Chat, ALongChatLineWrapsAtItsLastBlank) {
  t.keyboard.Press(Ext(key::kF10), 1);
  std::string line;
  while (line.size() < 85) line += "word ";
  t.line.Deliver(line, 2);
  t.keyboard.Press("\x1B", 5);
  t.keyboard.Press("\r", 6);
  GetInput(d, {.fg = kLightGreen});
  // The 79th character reaches column 80: the word it belongs to is blanked and moved
  // down, and the chat line ends there.
  EXPECT_NE(t.line.Sent().find(line.substr(0, 79) + "    \r\nword"), std::string::npos);
}

TEST_F(Chat, RestoresADisplayThatWasOff) {
  Keys({});
  s.LocalDisplayOn = false;
  t.keyboard.Press(Ext(key::kF10), 1);
  t.keyboard.Press("\x1B", 2);
  t.keyboard.Press("\r", 3);
  GetInput(d, {.fg = kLightGreen});
  EXPECT_FALSE(s.LocalDisplayOn);
  EXPECT_EQ(t.console.RowText(1), std::string(80, ' '));
}

}  // namespace
}  // namespace hk::test
