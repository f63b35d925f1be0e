/*
 * Checks the drawing functions by their three effects: the bytes the caller receives, the cells of
 * the local console and the tracked cursor. A test sets up a TestDoor, changes its settings or
 * cursor, makes one or more calls and then reads t.line, t.console and t.door.term. TakeSent also
 * empties the record, so successive calls in one test are compared separately. The caller's bytes
 * are mostly matched exactly, so even a harmless change in the order or form of the sequences
 * fails here.
 */
#include "screen/display.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/test_door.hpp"
#include "terminal/font8x8.hpp"

namespace hk {
namespace {

using test::TestDoor;

const std::string kEsc = "\x1B";
const std::string kReset = "\x1B[0m";

// Builds a colour sequence from its parameters. Colour numbers follow the PC order and have to be
// translated: fg 9 is 8 + 1, bright blue, and becomes "1;34", while fg 12 is 8 + 4, bright red,
// and becomes "1;31".
std::string Sgr(const std::string& body) {
  return kEsc + "[" + body + "m";
}

// The final letter is f, not the H that moves the cursor in the same way; the comparison is by
// bytes, so the two are not interchangeable here.
std::string Pos(int row, int col) {
  return kEsc + "[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}

struct PrintCase {
  const char* name;
  std::string text;
  PrintStyle style;
  std::string sent;   // what the caller receives
  // The start column plus the visible characters, held at 80: "Hello" from column 10 ends at 15.
  // Mark-up characters that were taken out do not count.
  int16_t endColumn;  // CursorColumn afterwards
};

// A mark-up character opens a region and its next occurrence closes it; both ends send a reset and
// then the colour that applies next, even when no text follows. A star before the opening
// character selects the dim colour and a percent sign adds blinking. Without a partner, or away
// from a region, these characters are ordinary text.
TEST(PrintAtTest, CallerReceivesPositionColourRegionsAndReset) {
  const std::string lightGrey = Sgr("0;37;40");
  // The centred rows fit (80 - n) / 2, rounded down and at least 1, where n counts visible
  // characters: 20 gives column 30, 27 gives 26, and 79 and 80 both give 1. With 81 the given
  // column stays. Blinking on a bright colour takes two sequences, the bright one and then the one
  // with 5, while a dim colour needs just the second.
  const PrintCase cases[] = {
      {"plain text",
       "Hello",
       {.fg = 9, .row = 5, .column = 10},
       Pos(5, 10) + Sgr("1;34;40") + "Hello" + kReset,
       15},
      {"menu line",
       "{1.{ Split Jack",
       {.fg = 9, .row = 10, .column = 27},
       Pos(10, 27) + Sgr("1;34;40") + kReset + Sgr("1;33;40") + "1." + kReset + Sgr("1;34;40") +
           " Split Jack" + kReset,
       40},
      {"star gives the dim colour",
       "a*@b@c",
       {.fg = 7, .row = 1, .column = 1},
       Pos(1, 1) + lightGrey + "a" + kReset + Sgr("0;36;40") + "b" + kReset + lightGrey + "c" +
           kReset,
       4},
      {"percent-star: dim and blinking",
       "%*^x^",
       {.fg = 7, .row = 1, .column = 1},
       Pos(1, 1) + lightGrey + kReset + Sgr("5;31;40") + "x" + kReset + lightGrey + kReset,
       2},
      {"star-percent: the same",
       "*%^x^",
       {.fg = 7, .row = 1, .column = 1},
       Pos(1, 1) + lightGrey + kReset + Sgr("5;31;40") + "x" + kReset + lightGrey + kReset,
       2},
      {"percent on a bright region",
       "%@x@",
       {.fg = 7, .row = 1, .column = 1},
       Pos(1, 1) + lightGrey + kReset + Sgr("1;36;40") + Sgr("5;36;40") + "x" + kReset + lightGrey +
           kReset,
       2},
      {"unpaired mark-up character",
       "a@b",
       {.fg = 7, .row = 1, .column = 1},
       Pos(1, 1) + lightGrey + "a@b" + kReset,
       4},
      {"star and percent elsewhere",
       "5 * 3 = 15%",
       {.fg = 7, .row = 1, .column = 1},
       Pos(1, 1) + lightGrey + "5 * 3 = 15%" + kReset,
       12},
      {"two regions of one character",
       "@a@ @b@",
       {.fg = 7, .row = 1, .column = 1},
       Pos(1, 1) + lightGrey + kReset + Sgr("1;36;40") + "a" + kReset + lightGrey + " " + kReset +
           Sgr("1;36;40") + "b" + kReset + lightGrey + kReset,
       4},
      {"nested region returns to fg",
       "@a{b{c@",
       {.fg = 7, .row = 1, .column = 1},
       Pos(1, 1) + lightGrey + kReset + Sgr("1;36;40") + "a" + kReset + Sgr("1;33;40") + "b" +
           kReset + lightGrey + "c" + kReset + lightGrey + kReset,
       4},
      {"blink on a bright colour",
       "Hi",
       {.fg = 14, .blink = true, .row = 2, .column = 3},
       Pos(2, 3) + Sgr("1;33;40") + Sgr("5;33;40") + "Hi" + kReset,
       5},
      {"blink on a dim colour",
       "Hi",
       {.fg = 4, .blink = true, .row = 2, .column = 3},
       Pos(2, 3) + Sgr("5;31;40") + "Hi" + kReset,
       5},
      {"blink carries into the rest after a region",
       "a@b@c",
       {.fg = 4, .bg = 1, .blink = true, .row = 1, .column = 1},
       Pos(1, 1) + Sgr("5;31;44") + "a" + kReset + Sgr("1;36;44") + "b" + kReset + Sgr("5;31;44") +
           "c" + kReset,
       4},
      {"worked example, centred on row 23",
       " Press <%}ENTER}> to Continue ",
       {.fg = 12, .row = 23, .centre = true},
       Pos(23, 26) + Sgr("1;31;40") + " Press <" + kReset + Sgr("1;37;40") + Sgr("5;37;40") +
           "ENTER" + kReset + Sgr("1;31;40") + "> to Continue " + kReset,
       53},
      {"bell goes after the reset",
       "x",
       {.fg = 12, .bell = true, .row = 4, .column = 4},
       Pos(4, 4) + Sgr("1;31;40") + "x" + kReset + "\x07",
       5},
      {"colours out of range: white on black",
       "x",
       {.fg = 40, .bg = 9, .row = 1, .column = 1},
       Pos(1, 1) + Sgr("1;37;40") + "x" + kReset,
       2},
      {"row 30 is taken as 23, column 90 as 80",
       "x",
       {.fg = 7, .row = 30, .column = 90},
       Pos(23, 80) + lightGrey + "x" + kReset,
       80},
      {"centring 20 characters",
       std::string(20, 'a'),
       {.fg = 7, .row = 1, .column = 5, .centre = true},
       Pos(1, 30) + lightGrey + std::string(20, 'a') + kReset,
       50},
      {"centring 79 characters",
       std::string(79, 'a'),
       {.fg = 7, .row = 1, .column = 5, .centre = true},
       Pos(1, 1) + lightGrey + std::string(79, 'a') + kReset,
       80},
      {"centring 80 characters",
       std::string(80, 'a'),
       {.fg = 7, .row = 1, .column = 5, .centre = true},
       Pos(1, 1) + lightGrey + std::string(80, 'a') + kReset,
       80},
      {"81 characters keep the column",
       std::string(81, 'a'),
       {.fg = 7, .row = 1, .column = 5, .centre = true},
       Pos(1, 5) + lightGrey + std::string(81, 'a') + kReset,
       80},
      {"centring counts the plain text",
       "{" + std::string(20, 'a') + "{",
       {.fg = 7, .row = 1, .column = 5, .centre = true},
       Pos(1, 30) + lightGrey + kReset + Sgr("1;33;40") + std::string(20, 'a') + kReset +
           lightGrey + kReset,
       50},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new door for each case, so that no cursor position or unsent byte carries over from the
    // one before.
    TestDoor t;
    PrintAt(t.door, c.text, c.style);
    EXPECT_EQ(t.line.TakeSent(), c.sent);
    EXPECT_EQ(t.door.term.CursorColumn, c.endColumn);
  }
}

// Text, colours, reset and bell must leave in a single send, so the last recorded operation has to
// carry the length of the whole output.
TEST(PrintAtTest, OneSendPerCall) {
  TestDoor t;
  // Counted beforehand, so that operations recorded while the door was set up do not matter.
  const size_t opsBefore = t.line.Ops().size();
  PrintAt(t.door, " Press <%}ENTER}> to Continue ",
          {.fg = 12, .bell = true, .row = 23, .centre = true});
  const std::string sent = t.line.TakeSent();
  ASSERT_EQ(t.line.Ops().size(), opsBefore + 1);
  EXPECT_EQ(t.line.Ops().back(), "send " + std::to_string(sent.size()));
}

// The style names neither row nor column, so printing goes on at the tracked cursor. The ten
// characters from column 75 would end at 85; they are still sent in full, but the tracked column
// stops at 80.
TEST(PrintAtTest, ColumnZeroContinuesAndStopsAt80) {
  TestDoor t;
  t.door.term.CursorRow = 7;
  t.door.term.CursorColumn = 75;
  PrintAt(t.door, "0123456789", {.fg = 7});
  EXPECT_EQ(t.line.TakeSent(), Pos(7, 75) + Sgr("0;37;40") + "0123456789" + kReset);
  EXPECT_EQ(t.door.term.CursorRow, 7);
  EXPECT_EQ(t.door.term.CursorColumn, 80);
}

// Without graphics the mark-up is still taken out, but no position, colour or reset is sent; the
// bell is. The percent sign goes because it stands before a region, and the star stays because it
// does not. The cursor is tracked all the same: 14 visible characters from column 30 end at 44.
TEST(PrintAtTest, CallerWithoutAnsiGetsThePlainTextOnly) {
  TestDoor t;
  t.s().GraphicsOn = false;
  t.s().AnsiRequested = false;
  PrintAt(t.door, "%{1.{ Split *Jack", {.fg = 9, .bell = true, .row = 12, .column = 30});
  EXPECT_EQ(t.line.TakeSent(), "1. Split *Jack\x07");
  EXPECT_EQ(t.door.term.CursorRow, 12);
  EXPECT_EQ(t.door.term.CursorColumn, 44);
}

TEST(PrintAtTest, AnsiNotRequestedPositionsButSendsNoColour) {
  TestDoor t;
  t.s().AnsiRequested = false;
  PrintAt(t.door, "{1.{ x", {.fg = 9, .row = 3, .column = 3});
  EXPECT_EQ(t.line.TakeSent(), Pos(3, 3) + "1. x" + kReset);

  // With colours not requested, the colours asked for are ignored and the answer is bright white
  // on black. The two halves make one sequence when joined: fgSeq opens it and ends in a
  // semicolon, bgSeq supplies the background and the closing m.
  const AnsiColours white = AnsiColour(t.door, 4, 2);
  EXPECT_EQ(white.fgSeq + white.bgSeq, Sgr("1;37;40"));
  t.s().AnsiRequested = true;
  const AnsiColours cyan = AnsiColour(t.door, 3, 2);
  EXPECT_EQ(cyan.fgSeq, kEsc + "[0;36;");
  EXPECT_EQ(cyan.bgSeq, "42m");
}

TEST(PrintAtTest, RawShowsMarkupLiterallyOnlyWhenAskedAndCaseModes) {
  TestDoor t;
  // With raw set, both @ signs are printed and counted, so the column ends at 1 + 3 = 4. The same
  // text without it must again be read as a region.
  PrintAt(t.door, "@a@", {.fg = 7, .row = 1, .column = 1, .raw = true});
  EXPECT_EQ(t.line.TakeSent(), Pos(1, 1) + Sgr("0;37;40") + "@a@" + kReset);
  EXPECT_EQ(t.door.term.CursorColumn, 4);

  PrintAt(t.door, "@a@", {.fg = 7, .row = 1, .column = 1});
  EXPECT_EQ(t.line.TakeSent(), Pos(1, 1) + Sgr("0;37;40") + kReset + Sgr("1;36;40") + "a" + kReset +
                                   Sgr("0;37;40") + kReset);

  PrintAt(t.door, "Ab", {.fg = 7, .row = 1, .column = 1, .caseMode = PrintStyle::Case::Upper});
  EXPECT_EQ(t.line.TakeSent(), Pos(1, 1) + Sgr("0;37;40") + "AB" + kReset);
  PrintAt(t.door, "Ab", {.fg = 7, .row = 1, .column = 1, .caseMode = PrintStyle::Case::Lower});
  EXPECT_EQ(t.line.TakeSent(), Pos(1, 1) + Sgr("0;37;40") + "ab" + kReset);
}

// In local mode the console is the player's screen: nothing may go to the line, yet mark-up, bell
// and line end must all take effect locally.
TEST(PrintAtTest, LocalScreenShowsTheColouredTextAndLocalModeSendsNothing) {
  TestDoor t;
  t.s().LocalMode = true;
  PrintAt(t.door, "{1.{ x%}y}", {.fg = 9, .bell = true, .row = 10, .column = 27, .newLine = true});
  EXPECT_EQ(t.line.Sent(), "");
  // RowText is indexed from 0, so column 27 is found at index 26. The five visible characters fill
  // columns 27 to 31, which puts the blinking "y" in 31.
  EXPECT_EQ(t.console.RowText(10).substr(26, 5), "1. xy");
  EXPECT_EQ(t.console.At(10, 27).attr, 0x0E);  // yellow
  EXPECT_EQ(t.console.At(10, 29).attr, 0x09);  // light blue
  EXPECT_EQ(t.console.At(10, 31).attr, 0x8F);  // blinking white
  EXPECT_EQ(t.console.BellCount(), 1);         // the player of a local run hears it
  // the line end moved the tracked and the local cursor to the start of row 11
  EXPECT_EQ(t.door.term.CursorRow, 11);
  EXPECT_EQ(t.door.term.CursorColumn, 1);
  EXPECT_EQ(t.console.CursorRow(), 11);
  EXPECT_EQ(t.console.CursorCol(), 1);
  // After the coloured text the console is back at light grey on black, so later local output does
  // not inherit the last region's colour.
  EXPECT_EQ(t.console.Attr(), 0x07);
}

TEST(PrintAtTest, LocalDisplayOffLeavesTheLocalScreen) {
  TestDoor t;
  t.s().LocalDisplayOn = false;
  PrintAt(t.door, "hello", {.fg = 7, .row = 2, .column = 2});
  EXPECT_EQ(t.console.RowText(2), std::string(80, ' '));
  EXPECT_EQ(t.line.TakeSent(), Pos(2, 2) + Sgr("0;37;40") + "hello" + kReset);
}

TEST(PrintAtTest, TheCallersBellRingsForTheSysopWhileTheLocalDisplayIsOn) {
  // The flag is an int16_t in which -1 stands for on, as in the other settings here, so it is
  // compared with 0 and not with 1.
  for (int16_t display : {-1, 0}) {
    TestDoor t;
    t.s().LocalDisplayOn = display;
    PrintAt(t.door, "File not found!", {.fg = 12, .bell = true, .newLine = true, .centre = true});
    // A search instead of an exact match, because the line end requested in the style is sent too.
    // The text, reset and bell must still follow one another directly.
    EXPECT_NE(t.line.TakeSent().find("File not found!" + kReset + "\x07"), std::string::npos);
    EXPECT_EQ(t.console.BellCount(), display != 0 ? 1 : 0) << display;
  }
}

TEST(ClearScreenTest, CallerBytesByTerminal) {
  // The clear, then the cursor home that terminals other than the PC's need.
  const std::string clear = kEsc + "[2J" + kEsc + "[H";
  // Backgrounds up to 31 are reduced to their low three bits: 12 and 20 both give 4, red, sent as
  // 41, and 31 gives 7, sent as 47. 33 is out of range and gives black, not the 1 its low bits
  // would make. Without requested colours the background is black whatever was asked, and without
  // graphics a single form feed is sent.
  struct Case {
    int16_t graphics, ansi, bg;
    std::string sent;
  } cases[] = {
      {-1, -1, 12, Sgr("1;37;41") + clear}, {-1, -1, 20, Sgr("1;37;41") + clear},
      {-1, -1, 31, Sgr("1;37;47") + clear}, {-1, -1, 33, Sgr("1;37;40") + clear},
      {-1, 0, 12, Sgr("1;37;40") + clear},  {0, 0, 12, "\x0C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.graphics) + "/" + std::to_string(c.ansi) + " bg " +
                 std::to_string(c.bg));
    TestDoor t;
    t.s().GraphicsOn = c.graphics;
    t.s().AnsiRequested = c.ansi;
    t.door.term.CursorRow = 9;
    t.door.term.CursorColumn = 9;
    ClearScreen(t.door, c.bg);
    EXPECT_EQ(t.line.TakeSent(), c.sent);
    EXPECT_EQ(t.door.term.CursorRow, 1);
    EXPECT_EQ(t.door.term.CursorColumn, 1);
  }
}

TEST(ClearScreenTest, LocalScreenClearedInTheColourAndStatusRowsRepainted) {
  TestDoor t;
  // Marks one cell in the text area and one in the status rows, because the two areas are restored
  // differently: the first takes the new colour, the second gets the status page back.
  t.console.PutCell(5, 5, 'X', 0x1E);
  t.console.PutCell(25, 80, 'Z', 0x07);
  t.door.term.CursorRow = 9;
  ClearScreen(t.door, 4);
  // 0x4F is background 4 in the high half and bright white, 15, in the low half. The area cleared
  // this way reaches down to row 23, column 80.
  EXPECT_EQ(t.console.At(5, 5), (Cell{' ', 0x4F}));
  EXPECT_EQ(t.console.At(23, 80), (Cell{' ', 0x4F}));
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(t.console.At(24, c).attr == 0x70 || t.console.At(24, c).attr == 0x4E, true) << c;
    EXPECT_EQ(t.console.At(25, c).attr, 0x70) << c;
  }
  EXPECT_EQ(t.console.At(25, 80).ch, ' ');
  EXPECT_EQ(t.console.At(25, 1).ch, 'G');  // the status page is drawn
  EXPECT_EQ(t.console.CursorRow(), 1);
  EXPECT_EQ(t.console.CursorCol(), 1);
  EXPECT_EQ(t.console.WindowBottom(), 23);
  EXPECT_EQ(t.console.Attr(), 0x07);
}

TEST(ClearToEolTest, OutsideRows1To23OrColumns1To79DoesNothing) {
  // One place just past each limit: rows 24 and 0, columns 80 and 0. The character put at row 5,
  // column 79 would show a clear that was wrongly pulled back into range.
  const int16_t places[][2] = {{24, 1}, {0, 1}, {5, 80}, {5, 0}};
  for (const auto& p : places) {
    TestDoor t;
    t.door.term.CursorRow = 3;
    t.door.term.CursorColumn = 4;
    t.console.PutCell(5, 79, 'k', 0x07);
    ClearToEol(t.door, p[0], p[1], 0);
    EXPECT_EQ(t.line.Sent(), "");
    EXPECT_EQ(t.door.term.CursorRow, 3);
    EXPECT_EQ(t.door.term.CursorColumn, 4);
    EXPECT_EQ(t.console.At(5, 79).ch, 'k');
  }
}

// The caller's colour has to come after the reset and before the erase, since many terminals fill
// the erased part with the current background. Row 22 is filled beforehand because clearing up to
// the last column of row 23 could otherwise scroll the window unnoticed.
TEST(ClearToEolTest, PositionsTheCallerThenClearsTheRestOfRow23WithoutScrolling) {
  TestDoor t;
  t.console.SetCursor(22, 1);
  t.console.Write("row twenty-two");
  t.console.SetCursor(23, 1);
  t.console.Write("row twenty-three");
  ClearToEol(t.door, 23, 5, 1);
  EXPECT_EQ(t.line.TakeSent(),
            Pos(23, 5) + Sgr("0;30;40") + kReset + Sgr("1;37;44") + kEsc + "[0K");
  EXPECT_EQ(t.door.term.CursorRow, 23);
  EXPECT_EQ(t.door.term.CursorColumn, 5);
  EXPECT_EQ(t.console.RowText(22).substr(0, 14), "row twenty-two");
  // Clearing starts in column 5, so the four characters "row " remain and 76 blanks follow.
  EXPECT_EQ(t.console.RowText(23), "row " + std::string(76, ' '));
  EXPECT_EQ(t.console.At(23, 5).attr, 0x1F);
  EXPECT_EQ(t.console.WindowTop(), 1);
  EXPECT_EQ(t.console.WindowBottom(), 23);

  TestDoor local;
  local.s().LocalMode = true;
  ClearToEol(local.door, 10, 1, 0);
  EXPECT_EQ(local.line.Sent(), "");

  TestDoor plain;
  plain.s().GraphicsOn = false;
  plain.s().AnsiRequested = false;
  // A caller without graphics receives nothing, but the tracked cursor still moves to the
  // requested place.
  ClearToEol(plain.door, 23, 1, 0);
  EXPECT_EQ(plain.line.Sent(), "");
  EXPECT_EQ(plain.door.term.CursorRow, 23);
  EXPECT_EQ(plain.door.term.CursorColumn, 1);
}

TEST(NewLinesTest, LineEndsAndTheExtraLineEndPastRow23) {
  struct Case {
    int16_t fromRow, count;
    int16_t localMode;
    int crlfs;
    int16_t endRow, endColumn;
  } cases[] = {
      {22, 3, 0, 5, 23, 1}, {5, 2, 0, 2, 7, 1},   {22, 3, 1, 0, 23, 1},
      {5, 0, 0, 0, 5, 40},  {5, -2, 0, 0, 5, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.fromRow) + " count " + std::to_string(c.count));
    TestDoor t;
    t.door.term.CursorRow = c.fromRow;
    t.door.term.CursorColumn = 40;
    t.s().LocalMode = c.localMode;
    NewLines(t.door, c.count);
    std::string expected;
    for (int i = 0; i < c.crlfs; ++i) expected += "\r\n";
    EXPECT_EQ(t.line.TakeSent(), expected);
    EXPECT_EQ(t.door.term.CursorRow, c.endRow);
    EXPECT_EQ(t.door.term.CursorColumn, c.endColumn);
  }
}

// The row that scrolls out is row 1 of the text window; the status row 24 must not move with it.
TEST(NewLinesTest, LocalLineEndsScrollOnlyTheTextWindow) {
  TestDoor t;
  t.console.PutCell(1, 1, 'a', 0x07);
  t.console.PutCell(2, 1, 'b', 0x07);
  t.console.PutCell(24, 1, 's', 0x70);
  // The console's cursor and the tracked one are separate, so both are put on row 23 before the
  // call.
  t.console.SetCursor(23, 10);
  t.door.term.CursorRow = 23;
  NewLines(t.door, 1);
  EXPECT_EQ(t.console.At(1, 1).ch, 'b');
  EXPECT_EQ(t.console.At(24, 1), (Cell{'s', 0x70}));
  EXPECT_EQ(t.console.CursorRow(), 23);
  EXPECT_EQ(t.console.CursorCol(), 1);
}

// The expected cells are worked out from the same font table that BigText draws from, one bit per
// cell, with the highest bit leftmost.
TEST(BigTextTest, FontBitsBecomeCellsAndClearBitsLeaveTheScreen) {
  struct Case {
    std::string fill;
    // Only the first character of the fill text is used, so "#x" draws '#'. An empty text falls
    // back to 219, the solid block of code page 437.
    uint8_t drawn;
  } cases[] = {{"#x", '#'}, {"", 219}};
  for (const Case& c : cases) {
    TestDoor t;
    // A background of dots in another colour makes cells that were left alone distinguishable from
    // cells overwritten with blanks.
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) t.console.PutCell(r, col, '.', 0x01);
    t.door.term.CursorRow = 4;
    t.door.term.CursorColumn = 9;
    // At column 70 the "E" takes columns 70 to 77 and the "!" 78 to 85, so the last five columns
    // of the second letter fall off the screen and must not wrap into the next row.
    BigText(t.door, "E!", c.fill, 3, 70, 207);
    const auto& font = Font8x8();
    for (int y = 0; y < 8; ++y) {
      for (int k = 0; k < 2; ++k) {
        const uint8_t bits = font[static_cast<uint8_t>("E!"[k])][y];
        for (int bit = 0; bit < 8; ++bit) {
          const int col = 70 + k * 8 + bit;
          if (col > 80) continue;  // off the screen: dropped
          const bool set = (bits & (0x80 >> bit)) != 0;
          EXPECT_EQ(t.console.At(3 + y, col), set ? (Cell{c.drawn, 207}) : (Cell{'.', 0x01}))
              << "row " << 3 + y << " col " << col;
        }
      }
    }
    EXPECT_EQ(t.console.At(2, 70), (Cell{'.', 0x01}));
    EXPECT_EQ(t.door.term.CursorRow, 4);
    EXPECT_EQ(t.door.term.CursorColumn, 9);
    EXPECT_EQ(t.line.Sent(), "");
  }
  // With an all-blank font the loop above would expect nothing to be drawn and pass, so one letter
  // is checked to have bits set.
  EXPECT_NE(Font8x8()['E'][0], 0);  // the letters are not blank
}

TEST(LocalPrimitivesTest, MakeAttributeAndLocalBackspace) {
  // The background goes into the high half and foregrounds from 16 up set the blink bit: 31 is 16
  // + 15, so with background 4 the result is 0x80 + 0x40 + 0x0F = 207.
  EXPECT_EQ(MakeAttribute(31, 4), 207);
  EXPECT_EQ(MakeAttribute(12 + 16, 0), 0x8C);
  EXPECT_EQ(MakeAttribute(14, 1), 0x1E);

  TestDoor t;
  t.console.PutCell(5, 10, 'q', 0x1E);
  t.console.PutCell(4, 80, 'r', 0x2A);
  struct Case {
    int fromRow, fromCol;
    int16_t row, col;
    Cell blanked;
  } cases[] = {{5, 11, 5, 10, Cell{' ', 0x1E}},
               {5, 1, 4, 80, Cell{' ', 0x2A}},
               {1, 1, 1, 1, Cell{' ', 0x07}}};
  for (const Case& c : cases) {
    // A current attribute that matches none of the cells shows that the blank does not take it
    // over and that it is unchanged afterwards.
    t.console.SetAttr(0x0F);
    t.console.SetCursor(c.fromRow, c.fromCol);
    const ScreenPosition blanked = LocalBackspace(t.door);
    EXPECT_EQ(blanked.row, c.row);
    EXPECT_EQ(blanked.column, c.col);
    EXPECT_EQ(t.console.At(c.row, c.col), c.blanked);
    EXPECT_EQ(t.console.Attr(), 0x0F);
  }
  EXPECT_EQ(t.line.Sent(), "");
}

}  // namespace
}  // namespace hk
