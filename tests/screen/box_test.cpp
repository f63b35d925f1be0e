/*
 * Draws boxes through DrawBox and checks both of its results: the bytes sent down the test line to
 * the caller and the cells left on the local console. Where the background matters, FillScreen
 * first lays known letters and row-dependent attributes under the box. Under recomputes those
 * letters and Piece wraps them in the escape codes the caller should get, so a shadow is
 * recognised by unchanged letters in changed colours. Each box gets its own TestDoor, which keeps
 * screens and sent bytes apart.
 */
#include "screen/box.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/test_door.hpp"

namespace hk {
namespace {

using test::TestDoor;

// Codes above 127 do not fit a signed char, hence the explicit cast. The result holds raw bytes,
// one per screen cell, so string positions can be used as column offsets.
std::string Chars(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

std::string Repeat(int code, int n) {
  return std::string(n, static_cast<char>(code));
}

// One self-contained run as the caller sees it: cursor position, colour, text, reset. Because
// every run ends in a reset, the next one has to state its full colour again.
std::string Piece(int row, int col, const std::string& sgr, const std::string& text) {
  return "\x1B[" + std::to_string(row) + ";" + std::to_string(col) + "f\x1B[" + sgr + "m" + text +
         "\x1B[0m";
}

// Letters over the whole text area, one attribute per row, so that shadows can be told
// apart: rows 10-16 carry a bright, a grey, a black, a white-on-red, a blue-on-blue, a
// yellow and a light green foreground.
void FillScreen(TestDoor& t) {
  // Indexed by screen row, which counts from 1, so entry 0 is only a placeholder.
  const uint8_t rowAttr[26] = {0,    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
                               0x07, 0x0B, 0x07, 0x00, 0x4F, 0x19, 0x0E, 0x0A, 0x07,
                               0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x70, 0x70};
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      t.console.PutCell(r, c, static_cast<uint8_t>('A' + (r + c) % 26), rowAttr[r]);
}

// Has to use the same letter formula as FillScreen, or every shadow check fails. Under(10, 56, 57)
// gives "OP": 66 % 26 is 14 and 67 % 26 is 15.
std::string Under(int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>('A' + (row + c) % 26);
  return s;
}

TEST(DrawBoxTest, MainMenuFrameWithShadow) {
  TestDoor t;
  FillScreen(t);
  DrawBox(t.door, {.top = 9, .left = 25, .bottom = 15, .right = 55},
          {.frame = kDoubleFrame,
           .frameFg = kLightRed,
           .shadow = true,
           .titleFg = kWhite,
           .titleBg = kRed});

  // What the caller receives, piece by piece.
  const std::string red = "1;31;40";
  // The box spans 31 columns, so 55 - 25 - 1 = 29 edge characters stand between the corners.
  std::string expected = Piece(9, 25, red, Chars({201}) + Repeat(205, 29) + Chars({187}));
  // A shadow keeps the letter, drops the background to black and darkens the foreground: a bright
  // colour loses its bright bit, while grey 7 and black 0 both become dark grey 8. Row 13 shows
  // it: 0x4F, white on red, turns into 0x07, sent as 0;37;40.
  const char* shadowSgr[] = {"0;36;40", "1;30;40", "1;30;40", "0;37;40", "0;34;40"};
  for (int row = 10; row <= 14; ++row) {
    expected += Piece(row, 25, red, Chars({186}));
    expected += Piece(row, 55, red, Chars({186}));
    expected += Piece(row, 56, shadowSgr[row - 10], Under(row, 56, 57));
  }
  expected += Piece(15, 25, red, Chars({200}) + Repeat(205, 29) + Chars({188}));
  // The side shadow is two columns wide, starts one row below the top edge and includes the bottom
  // row. The bottom shadow then lies on row 16, shifted two columns right, from 27 to 57.
  expected += Piece(15, 56, "0;33;40", Under(15, 56, 57));
  expected += Piece(16, 27, "0;32;40", Under(16, 27, 57));
  // Compares the whole stream, so the order of the pieces counts too: left edge, right edge, then
  // shadow on each row.
  EXPECT_EQ(t.line.TakeSent(), expected);

  // What the local screen then holds.
  EXPECT_EQ(t.console.At(9, 25), (Cell{201, 0x0C}));
  EXPECT_EQ(t.console.At(9, 40), (Cell{205, 0x0C}));
  EXPECT_EQ(t.console.At(9, 55), (Cell{187, 0x0C}));
  EXPECT_EQ(t.console.At(9, 56).ch, static_cast<uint8_t>(Under(9, 56, 56)[0]));  // no shadow
  const uint8_t shadowAttr[] = {0x03, 0x08, 0x08, 0x07, 0x01, 0x06};
  for (int row = 10; row <= 15; ++row) {
    SCOPED_TRACE(row);
    if (row < 15) {
      EXPECT_EQ(t.console.At(row, 25), (Cell{186, 0x0C}));
      EXPECT_EQ(t.console.At(row, 55), (Cell{186, 0x0C}));
      // without a fill the inside stays as it was
      EXPECT_EQ(t.console.At(row, 26).ch, static_cast<uint8_t>(Under(row, 26, 26)[0]));
    }
    EXPECT_EQ(t.console.At(row, 56),
              (Cell{static_cast<uint8_t>(Under(row, 56, 56)[0]), shadowAttr[row - 10]}));
    EXPECT_EQ(t.console.At(row, 57),
              (Cell{static_cast<uint8_t>(Under(row, 57, 57)[0]), shadowAttr[row - 10]}));
  }
  EXPECT_EQ(t.console.At(15, 25), (Cell{200, 0x0C}));
  EXPECT_EQ(t.console.At(15, 55), (Cell{188, 0x0C}));
  for (int c = 27; c <= 57; ++c)
    EXPECT_EQ(t.console.At(16, c), (Cell{static_cast<uint8_t>(Under(16, c, c)[0]), 0x02})) << c;
  // The cells on either side of the bottom shadow keep the attribute FillScreen gave row 16.
  EXPECT_EQ(t.console.At(16, 26).attr, 0x0A);
  EXPECT_EQ(t.console.At(16, 58).attr, 0x0A);
}

// A title needs four more columns: the two end pieces and a blank on each side. With 29 columns
// available, 25 letters just fit and 26 leave a plain edge. What remains is split in half with the
// odd column on the right: 6 letters leave 19, so 9 go left and 10 right.
TEST(DrawBoxTest, TitlesSetIntoTheTopEdge) {
  // W = 29 for a box from column 25 to 55.
  struct Case {
    size_t titleLength;
    std::string edge;  // row 9, columns 25-55
  } cases[] = {
      {25, Chars({201, 181}) + " " + std::string(25, 'T') + " " + Chars({198, 187})},
      {24, Chars({201, 181}) + " " + std::string(24, 'T') + " " + Chars({198, 205, 187})},
      {26, Chars({201}) + Repeat(205, 29) + Chars({187})},
      {5, Chars({201}) + Repeat(205, 10) + Chars({181}) + " TTTTT " + Chars({198}) +
              Repeat(205, 10) + Chars({187})},
      {6, Chars({201}) + Repeat(205, 9) + Chars({181}) + " TTTTTT " + Chars({198}) +
              Repeat(205, 10) + Chars({187})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titleLength);
    TestDoor t;
    const std::string title(c.titleLength, 'T');
    DrawBox(t.door, {.top = 9, .left = 25, .bottom = 15, .right = 55},
            {.frame = kDoubleFrame,
             .frameFg = kLightRed,
             .title = title,
             .titleFg = kWhite,
             .titleBg = kRed});
    ASSERT_EQ(c.edge.size(), 31u);
    EXPECT_EQ(t.console.RowText(9).substr(24, 31), c.edge);
    // The offset of the first T in the edge is also its distance from column 25. For five letters
    // it is 13, so the title starts in column 38 and its blank stands in 37. The 26-letter case
    // has no T and skips the colour checks.
    const size_t titleAt = c.edge.find('T');
    if (titleAt != std::string::npos) {
      EXPECT_EQ(t.console.At(9, 25 + static_cast<int>(titleAt)).attr, 0x4F);
      EXPECT_EQ(t.console.At(9, 24 + static_cast<int>(titleAt)).attr, 0x4F);  // the blank
      EXPECT_EQ(t.console.At(9, 25).attr, 0x0C);
    }
  }
}

// Only one column is left beside this box, so the two-column side shadow is cut at column 80, and
// so is the bottom shadow.
TEST(DrawBoxTest, FilledSingleBoxAtTheRightEdge) {
  TestDoor t;
  FillScreen(t);
  DrawBox(t.door, {.top = 10, .left = 75, .bottom = 12, .right = 79},
          {.frame = kSingleFrame,
           .frameFg = kYellow,
           .frameBg = kBlue,
           .fillFg = kWhite,
           .fillBg = kRed,
           .fillChar = 177,
           .shadow = true});
  EXPECT_EQ(t.console.RowText(10).substr(74, 5), Chars({218, 196, 196, 196, 191}));
  EXPECT_EQ(t.console.RowText(11).substr(74, 5), Chars({179, 177, 177, 177, 179}));
  EXPECT_EQ(t.console.At(11, 76).attr, 0x4F);
  EXPECT_EQ(t.console.At(11, 75).attr, 0x1E);
  EXPECT_EQ(t.console.RowText(12).substr(74, 5), Chars({192, 196, 196, 196, 217}));
  // the side shadows hold column 80 only; the bottom shadow runs from 77 to 80
  EXPECT_EQ(t.console.At(11, 80).attr, 0x08);  // grey 7 becomes dark grey
  EXPECT_EQ(t.console.At(12, 80).attr, 0x08);  // black 0 becomes dark grey
  for (int c = 77; c <= 80; ++c) EXPECT_EQ(t.console.At(13, c).attr, 0x07) << c;
  // Column 76 lies left of the bottom shadow and still has row 13's own attribute.
  EXPECT_EQ(t.console.At(13, 76).attr, 0x4F);
  EXPECT_EQ(t.console.Attr(), 0x4F);  // left at the fill colours
  const std::string sent = t.line.TakeSent();
  EXPECT_NE(sent.find(Piece(11, 80, "1;30;40", Under(11, 80, 80))), std::string::npos);
  EXPECT_NE(sent.find(Piece(13, 77, "0;37;40", Under(13, 77, 80))), std::string::npos);
  EXPECT_NE(sent.find(Piece(11, 76, "1;37;41", Repeat(177, 3))), std::string::npos);
}

// With top and bottom on adjacent rows there is no inside to fill, and the blank frame still
// paints its spaces in the frame colours.
TEST(DrawBoxTest, FlatBoxBlankStyleAndFillCharAlone) {
  TestDoor t;
  FillScreen(t);
  DrawBox(t.door, {.top = 5, .left = 10, .bottom = 6, .right = 14},
          {.frame = kBlankFrame, .frameFg = kLightGrey, .frameBg = kGreen, .fillChar = 177});
  EXPECT_EQ(t.console.RowText(5).substr(9, 5), "     ");
  EXPECT_EQ(t.console.RowText(6).substr(9, 5), "     ");
  EXPECT_EQ(t.console.At(5, 10).attr, 0x27);
  // Exactly two runs: the fill character leaves no trace in the caller's bytes either.
  EXPECT_EQ(t.line.TakeSent(), Piece(5, 10, "0;37;42", "     ") + Piece(6, 10, "0;37;42", "     "));

  // A second box with one inside row, where a fill would show if the character alone could start
  // one.
  TestDoor u;
  FillScreen(u);
  DrawBox(u.door, {.top = 2, .left = 2, .bottom = 4, .right = 6},
          {.frame = kSingleFrame, .frameFg = kLightGrey, .fillChar = 177});
  EXPECT_EQ(u.console.RowText(3).substr(1, 5),
            Chars({179}) + Under(3, 3, 5) + Chars({179}));  // fill char alone: no fill
}

}  // namespace
}  // namespace hk
