/*
 * Runs the pause prompts, the text-file viewer and the field eraser on a fake caller line, console
 * and clock, then compares the bytes sent to the caller and the rows left on the local console.
 * Keys are queued with Deliver before the call that reads them. Tests that loop over cases build a
 * new DoorRig for each one, so no cursor position, sent text or unread key passes from case to
 * case.
 */
#include "door/prompts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/input.hpp"
#include "door_fixture.hpp"
#include "screen/display.hpp"

namespace hk::test {
namespace {

using Prompts = DoorFixture;

// The blanks centre the text in 80 columns: 27 before 25 characters here, 20 before 40 in the exit
// prompt, which is kept without its line end.
const std::string kPlainEnter = std::string(27, ' ') + "Press <ENTER> to Continue\r\n";
const std::string kPlainExit = std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit";

// A text file of `count` lines "line 1" ... with CR LF ends.
std::string Lines(int count, int ansiAt = 0) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "line " + std::to_string(i) + (i == ansiAt ? "\x1B[s" : "") + "\r\n";
  return text;
}

TEST_F(Prompts, PressEnterLeavesRowTwentyThreeEmpty) {
  for (int16_t row : {10, 23}) {
    SCOPED_TRACE(row);
    DoorRig f;
    f.d.term.CursorRow = row;
    f.d.term.CursorColumn = 40;
    f.t.line.Deliver("x", 1);
    PressEnter(f.d);
    EXPECT_EQ(f.d.term.CursorRow, 23);
    EXPECT_EQ(f.d.term.CursorColumn, 1);
    EXPECT_EQ(f.t.console.RowText(23), std::string(80, ' '));
    EXPECT_NE(f.t.line.Sent().find("to Continue "), std::string::npos);
    // The prompt's withheld line end is its own: the next input ends with one.
    f.t.line.Deliver("y", 2);
    // Empties the record, so the last two bytes checked below come from the input and not from the
    // prompt.
    f.t.line.TakeSent();
    EXPECT_EQ(GetInput(f.d, {.maxLen = 1, .fg = kLightGreen}), "y");
    const std::string next = f.t.line.Sent();
    EXPECT_EQ(next.substr(next.size() - 2), "\r\n") << next;
  }
}

TEST_F(Prompts, PlainPromptsHaveTheirLeadingBlanks) {
  Plain();
  t.line.Deliver("\re");
  PressEnter(d);
  EXPECT_EQ(PressEnterOrExit(d), "e");
  EXPECT_NE(t.line.Sent().find(kPlainEnter), std::string::npos);
  EXPECT_NE(t.line.Sent().find(kPlainExit + "\r\n"), std::string::npos);
}

TEST_F(Prompts, PagingAfterEveryTwentyOneLines) {
  struct Case {
    int lines;
    std::string answers;
    int16_t pauseAtEnd;
    size_t exitPrompts;
    int lastLineShown;
    bool enterPrompt;
  };
  // With 50 lines the exit prompt comes after 21 and 42, and the last eight lines bring none;
  // exactly 21 lines still bring one. Leaving with E skips the remaining text but not the closing
  // pause that pauseAtEnd asks for.
  const Case cases[] = {
      {21, "\r", 0, 1, 21, false},  {50, "\r\r", 0, 2, 50, false}, {50, "E", 1, 1, 21, true},
      {50, "\re", 0, 2, 42, false}, {20, "", 1, 0, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, answers " + std::to_string(c.answers.size()));
    DoorRig f;
    f.Plain();
    f.t.dir.Write("TEXT.TXT", Lines(c.lines));
    // The extra CR answers the closing pause of the cases with pauseAtEnd 1.
    f.t.line.Deliver(c.answers + "\r");
    // The name is trimmed before the file is looked for.
    ShowTextFile(f.d, "  text.txt ", c.pauseAtEnd, 0);
    const std::string sent = f.t.line.Sent();
    EXPECT_EQ(Count(sent, kPlainExit), c.exitPrompts);
    const std::string last = "line " + std::to_string(c.lastLineShown) + std::string(1, '\0');
    EXPECT_NE(sent.find(last + "\r\n"), std::string::npos);
    const std::string next = "line " + std::to_string(c.lastLineShown + 1) + std::string(1, '\0');
    EXPECT_EQ(sent.find(next), std::string::npos);
    EXPECT_EQ(sent.find(kPlainEnter) != std::string::npos, c.enterPrompt);
  }
}

TEST_F(Prompts, AnsiScreenIsJoinedWithOneNulAtTheEnd) {
  t.dir.Write("ART.ANS", Lines(3, 3));
  std::string name = "ART.ANS";
  t.line.TakeSent();
  ShowTextFile(d, name, 0, 0);
  const std::string sent = t.line.Sent();
  // An escape sequence within the first three lines makes the viewer leave out the CR LF pairs.
  const std::string joined = std::string("line 1line 2line 3\x1B[s") + '\0';
  EXPECT_EQ(sent.substr(sent.size() - joined.size()), joined);
  EXPECT_EQ(d.term.CursorRow, 3);

  // The test looks at the first three lines only.
  t.dir.Write("LATE.ANS", Lines(4, 4));
  name = "LATE.ANS";
  ShowTextFile(d, name, 0, 0);
  EXPECT_NE(t.line.Sent().find(std::string("line 1") + '\0' + "\r\n"), std::string::npos);
}

TEST_F(Prompts, MarkupModeGoesThroughPrint) {
  Plain();
  t.dir.Write("M.TXT", "a {b{ c\r\n");
  std::string name = "M.TXT";
  ShowTextFile(d, name, 0, 2);
  EXPECT_NE(t.line.Sent().find("a b c"), std::string::npos);
  EXPECT_EQ(t.line.Sent().find('\0'), std::string::npos);
}

TEST_F(Prompts, LocalRunSendsNothingButShowsTheText) {
  s.LocalMode = true;
  t.dir.Write("T.TXT", Lines(2));
  std::string name = "T.TXT";
  t.line.TakeSent();
  ShowTextFile(d, name, 0, 1);
  EXPECT_EQ(t.line.Sent(), "");
  EXPECT_EQ(t.console.RowText(1).substr(0, 6), "line 1");
  EXPECT_EQ(t.console.RowText(2).substr(0, 6), "line 2");
}

TEST_F(Prompts, MissingFileSaysSoWithoutPrompt) {
  Plain();
  std::string name = "NONE.TXT";
  const int64_t before = t.clock.MonotonicMicros();
  ShowTextFile(d, name, 1, 1);
  EXPECT_NE(t.line.Sent().find("File not found!\x07\r\n"), std::string::npos);
  // A closing pause was asked for, but there is no text to hold on the screen.
  EXPECT_EQ(t.line.Sent().find("Press"), std::string::npos);
  EXPECT_GE(t.clock.MonotonicMicros() - before, 1900000);
}

TEST_F(Prompts, EmptyFileIsARunTimeError) {
  t.dir.Write("EMPTY.TXT", "");
  std::string name = "EMPTY.TXT";
  EXPECT_NE(ExpectProgramEnd(d, [&] { ShowTextFile(d, name, 0, 0); }), -999);
  EXPECT_NE(t.dir.Read("HATCHKIT.ERR").find("ERROR #  62 "), std::string::npos);
}

TEST_F(Prompts, ClearFieldBlanksCellsEndingAtTheColumn) {
  struct Case {
    int16_t row, col, width;
    int16_t widthAfter;
    int16_t firstBlank;
  };
  const Case cases[] = {{14, 28, 2, 2, 27}, {5, 3, 10, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    DoorRig f;
    PrintAt(f.d, std::string(40, 'X'), {.fg = kWhite, .row = c.row, .column = 1});
    // The field is the width cells that end at col: column 28 and width 2 give 27 to 28. Ten cells
    // ending at column 3 would start at -6, so the width is cut to 3 and returned.
    EXPECT_EQ(ClearField(f.d, c.row, c.col, c.width), c.widthAfter);
    EXPECT_EQ(f.d.term.CursorRow, c.row);
    EXPECT_EQ(f.d.term.CursorColumn, c.firstBlank);
    const std::string row = f.t.console.RowText(c.row);
    EXPECT_EQ(row.substr(c.firstBlank - 1, c.widthAfter), std::string(c.widthAfter, ' '));
    if (c.firstBlank > 1) {
      EXPECT_EQ(row[c.firstBlank - 2], 'X');
    }
    // The string counts from 0, so index col is the cell just right of the field, which must keep
    // its X.
    EXPECT_EQ(row[c.col], 'X');
  }
}

}  // namespace
}  // namespace hk::test
