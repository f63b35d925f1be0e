/*
 * Feeds byte strings to a Console, the emulated 25 by 80 PC text screen, and reads back its cells,
 * cursor and attribute. Write parses the escape sequences and text, while PutCell stores a cell
 * directly, which lets a test plant something outside the scrolling window. Expectations lean on
 * the state of a new Console: cursor at 1,1, attribute 0x07, window rows 1 to 23. Tests build
 * their own Console, and the table loops build one per case, so no attribute or half-read sequence
 * carries over. Rows and columns count from 1.
 */
#include "terminal/console.hpp"

#include <gtest/gtest.h>

#include <string>

namespace hk {
namespace {

// The text of a row with trailing blanks dropped, for compact expectations.
std::string Row(const Console& c, int row) {
  std::string s = c.RowText(row);
  // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased and the result is "".
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(Console, CursorSequencesMoveAndClamp) {
  struct Case {
    const char* bytes;
    int row;
    int col;
  } cases[] = {
      {"\x1B[5;10H", 5, 10},
      {"\x1B[5;10f", 5, 10},
      {"\x1B[H", 1, 1},
      {"\x1B[7H", 7, 1},
      {"\x1B[;7H", 1, 7},
      {"\x1B[0;0H", 1, 1},
      {"\x1B[99;99H", 25, 80},
      {"\x1B[10;10H\x1B[3A", 7, 10},
      {"\x1B[10;10H\x1B[A", 9, 10},
      {"\x1B[10;10H\x1B[40A", 1, 10},
      {"\x1B[10;10H\x1B[4B", 14, 10},
      {"\x1B[10;10H\x1B[40B", 25, 10},
      {"\x1B[10;10H\x1B[5C", 10, 15},
      {"\x1B[10;10H\x1B[90C", 10, 80},
      {"\x1B[10;10H\x1B[5D", 10, 5},
      {"\x1B[10;10H\x1B[90D", 10, 1},
      {"\x1B[3;4H\x1B[s\x1B[20;30H\x1B[u", 3, 4},
  };
  for (const auto& k : cases) {
    Console c;
    c.Write(k.bytes);
    // The + 1 skips the leading ESC, so that the message does not begin with a live control
    // sequence when printed.
    EXPECT_EQ(c.CursorRow(), k.row) << k.bytes + 1;
    EXPECT_EQ(c.CursorCol(), k.col) << k.bytes + 1;
  }
}

TEST(Console, ClearScreenUsesTheCurrentAttributeAndHomes) {
  Console c;
  c.Write("\x1B[12;40Hxyz");
  // Row 25 lies below the default window, so this cell shows that 2J clears the whole screen and
  // not just rows 1 to 23.
  c.PutCell(25, 80, 'S', 0x70);
  c.Write("\x1B[44;33m\x1B[2J");
  EXPECT_EQ(c.CursorRow(), 1);
  EXPECT_EQ(c.CursorCol(), 1);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(Row(c, r), "") << r;
    // ANSI blue (4) is PC colour 1 and ANSI yellow (3) is PC colour 6, hence 0x16.
    EXPECT_EQ(c.At(r, 1).attr, 0x16) << r;
    EXPECT_EQ(c.At(r, 80).attr, 0x16) << r;
  }
}

TEST(Console, EraseToEndOfLineLeavesTheRestAlone) {
  Console c;
  c.Write("\x1B[3;1Habcdefgh\r\nnext");
  // The erase includes the cursor's own cell: column 4 turns 0x47 while column 3 keeps 0x07.
  c.Write("\x1B[3;4H\x1B[41m\x1B[K");
  EXPECT_EQ(Row(c, 3), "abc");
  EXPECT_EQ(c.At(3, 3).attr, 0x07);
  EXPECT_EQ(c.At(3, 4).attr, 0x47);
  EXPECT_EQ(c.At(3, 80).attr, 0x47);
  EXPECT_EQ(Row(c, 4), "next");
  EXPECT_EQ(c.CursorRow(), 3);
  EXPECT_EQ(c.CursorCol(), 4);
}

// ANSI and PC colour numbers have the red and blue bits swapped, so 31 gives 4 and 34 gives 1.
// Bold adds 0x08 and blink 0x80. Reverse swaps the two colours but leaves bold in place: 1;32;44
// is 0x1A, and 7 then makes it 0x29.
TEST(Console, SgrGivesPcAttributes) {
  struct Case {
    const char* bytes;
    uint8_t attr;
  } cases[] = {
      {"\x1B[31m", 0x04},         {"\x1B[34m", 0x01},          {"\x1B[33m", 0x06},
      {"\x1B[36m", 0x03},         {"\x1B[1;31m", 0x0C},        {"\x1B[1m\x1B[32m", 0x0A},
      {"\x1B[42m", 0x27},         {"\x1B[45;30m", 0x50},       {"\x1B[5m", 0x87},
      {"\x1B[1;5;37;44m", 0x9F},  {"\x1B[1;31m\x1B[0m", 0x07}, {"\x1B[1;31m\x1B[m", 0x07},
      {"\x1B[0;1;36m", 0x0B},     {"\x1B[7m", 0x70},           {"\x1B[1;32;44m\x1B[7m", 0x29},
      {"\x1B[38m\x1B[99m", 0x07},
  };
  for (const auto& k : cases) {
    Console c;
    c.Write(k.bytes);
    EXPECT_EQ(c.Attr(), k.attr) << k.bytes + 1;
    c.Write("X");
    EXPECT_EQ(c.At(1, 1).attr, k.attr) << k.bytes + 1;
    EXPECT_EQ(c.At(1, 1).ch, 'X') << k.bytes + 1;
  }
}

TEST(Console, SequenceSplitAcrossWrites) {
  const std::string whole = "\x1B[1;33m\x1B[12;34Hok";
  // Cuts run from 1 to size - 1, so neither piece is empty and every break inside both sequences
  // is tried.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    Console c;
    c.Write(whole.substr(0, cut));
    c.Write(whole.substr(cut));
    EXPECT_EQ(c.At(12, 34).ch, 'o') << cut;
    EXPECT_EQ(c.At(12, 35).ch, 'k') << cut;
    EXPECT_EQ(c.At(12, 34).attr, 0x0E) << cut;
    // The cursor starts on row 1, so sequence bytes mistaken for text would show up here.
    EXPECT_EQ(Row(c, 1), "") << cut;
  }
}

TEST(Console, HugeParametersAreBounded) {
  Console c;
  // Eighty digits overflow any built-in integer, so the parser has to cap the number while reading
  // it.
  c.Write("\x1B[10;10H\x1B[" + std::string(80, '9') + "B");
  EXPECT_EQ(c.CursorRow(), 25);
  EXPECT_EQ(c.CursorCol(), 10);
  c.Write("\x1B[" + std::string(80, '9') + ";" + std::string(80, '7') + "H");
  EXPECT_EQ(c.CursorRow(), 25);
  EXPECT_EQ(c.CursorCol(), 80);
  // Parameters past those the parser keeps are dropped; the kept ones stay as given and
  // the sequence still ends at its final byte.
  std::string many = "\x1B[";
  // Fifteen zeros make 31 the sixteenth parameter. If a later 5 were kept, blink would turn the
  // expected 0x04 into 0x84.
  for (int i = 0; i < 15; ++i) many += "0;";
  many += "31";
  for (int i = 0; i < 100; ++i) many += ";5";
  c.Write(many + "mZ");
  EXPECT_EQ(c.At(25, 80).ch, 'Z');
  EXPECT_EQ(c.Attr(), 0x04);
}

TEST(Console, TeletypeWrapsAtColumn80AndScrollsOnlyTheWindow) {
  Console c;
  c.PutCell(24, 1, 'S', 0x70);
  c.PutCell(25, 1, 'T', 0x70);
  c.Write("top\r\n");
  c.Write("\x1B[23;1H" + std::string(79, 'a') + "b");
  // Writing column 80 of the window's last row wraps and scrolls at once.
  EXPECT_EQ(c.CursorRow(), 23);
  EXPECT_EQ(c.CursorCol(), 1);
  EXPECT_EQ(Row(c, 22), std::string(79, 'a') + "b");
  EXPECT_EQ(Row(c, 23), "");
  EXPECT_EQ(Row(c, 1), "");  // "top" scrolled off the window
  EXPECT_EQ(Row(c, 24), "S");
  EXPECT_EQ(Row(c, 25), "T");
  EXPECT_EQ(c.At(24, 1).attr, 0x70);

  c.Write("\x1B[5;79Hxyz");
  // Index 78 of the string is column 79; the z wrapped to the next row without scrolling, as row 5
  // is not the window's last.
  EXPECT_EQ(Row(c, 5).substr(78), "xy");
  EXPECT_EQ(Row(c, 6), "z");
  EXPECT_EQ(c.CursorRow(), 6);
  EXPECT_EQ(c.CursorCol(), 2);
}

TEST(Console, LineFeedAtTheWindowBottomScrollsInTheCurrentAttribute) {
  Console c;
  c.Write("\x1B[1;1Hfirst\x1B[2;1Hsecond\x1B[23;1Hlast\x1B[44m\n");
  EXPECT_EQ(Row(c, 1), "second");
  EXPECT_EQ(Row(c, 22), "last");
  EXPECT_EQ(Row(c, 23), "");
  // The row scrolled in takes the blue background, 0x17; row 24, outside the window, stays 0x07.
  EXPECT_EQ(c.At(23, 1).attr, 0x17);
  EXPECT_EQ(c.At(24, 1).attr, 0x07);
  EXPECT_EQ(c.CursorRow(), 23);
  EXPECT_EQ(c.CursorCol(), 5);  // LF alone keeps the column
}

TEST(Console, WideWindowScrollsTheStatusRowsToo) {
  Console c;
  c.SetWindow(1, 25);
  // With the window extended to row 25, the line feed there moves "bottom" up to row 24.
  c.Write("\x1B[1;1Hgone\x1B[25;1Hbottom\r\n");
  EXPECT_EQ(Row(c, 1), "");
  EXPECT_EQ(Row(c, 24), "bottom");
  c.SetWindow(1, 23);
  EXPECT_EQ(c.WindowBottom(), 23);
}

TEST(Console, ControlCharactersActLikeThePc) {
  Console c;
  // Backspace only moves the cursor, so X overwrites the b; the bells are counted and draw
  // nothing.
  c.Write("ab\bX\x07\x07");
  EXPECT_EQ(Row(c, 1), "aX");
  EXPECT_EQ(c.BellCount(), 2);
  c.Write("\rY");
  EXPECT_EQ(Row(c, 1), "YX");
  c.Write("\x1B[1;1H\b");
  EXPECT_EQ(c.CursorCol(), 1);
}

TEST(Console, HighBytesAreCharactersNotControls) {
  Console c;
  // 0x9B is a one-byte CSI on some terminals; on the PC it is the cent sign.
  c.Write(
      "\x9B"
      "2J\xC9\x03");
  // Five bytes fill five cells, which leaves the cursor in column 6.
  EXPECT_EQ(c.RowText(1).substr(0, 5),
            "\x9B"
            "2J\xC9\x03");
  EXPECT_EQ(c.CursorCol(), 6);
}

TEST(Console, EscapeWithoutBracketIsShown) {
  Console c;
  c.Write("\x1BQ");
  EXPECT_EQ(c.At(1, 1).ch, 0x1B);
  EXPECT_EQ(c.At(1, 2).ch, 'Q');
  // Sequences the driver does not know are dropped whole, with their parameters.
  c.Write("\x1B[?25l\x1B[3;4rZ");
  EXPECT_EQ(Row(c, 1), "\x1BQZ");
}

TEST(Console, ClearWindowKeepsTheStatusRows) {
  Console c;
  c.PutCell(24, 5, 'S', 0x70);
  c.Write("\x1B[10;10Htext\x1B[42m");
  // Unlike 2J, this blanks only the window's rows, though it also fills with the current attribute
  // and homes the cursor.
  c.ClearWindow();
  EXPECT_EQ(Row(c, 10), "");
  EXPECT_EQ(c.At(10, 10).attr, 0x27);
  EXPECT_EQ(c.At(24, 5).ch, 'S');
  EXPECT_EQ(c.CursorRow(), 1);
  EXPECT_EQ(c.CursorCol(), 1);
}

TEST(Console, GenerationChangesWithTheImage) {
  Console c;
  uint64_t g = c.Generation();
  c.Write("\x1B[1m");
  c.PutCell(30, 1, 'x', 7);
  EXPECT_EQ(c.Generation(), g);  // attribute only, and an off-screen cell
  c.Write("a");
  EXPECT_NE(c.Generation(), g);
  g = c.Generation();
  // Cursor visibility counts as part of the image even though no cell changes.
  c.SetCursorVisible(false);
  EXPECT_NE(c.Generation(), g);
}

}  // namespace
}  // namespace hk
