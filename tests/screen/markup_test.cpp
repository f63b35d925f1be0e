#include "screen/markup.hpp"

#include <gtest/gtest.h>

#include <string>

#include "terminal/console.hpp"

namespace hk {
namespace {

const std::string kEsc = "\x1B";

TEST(ColourSequenceTest, PcColoursToSgrAndWhiteForACallerWithoutColour) {
  EXPECT_EQ(ColourSequence(kCyan, kGreen, true), kEsc + "[0;36;42m");
  EXPECT_EQ(ColourSequence(kYellow, kBlack, true), kEsc + "[1;33;40m");
  EXPECT_EQ(ColourSequence(kDarkGrey, kLightGrey, true), kEsc + "[1;30;47m");
  // Out of range: white foreground, black background.
  EXPECT_EQ(ColourSequence(16, 8, true), kEsc + "[1;37;40m");
  EXPECT_EQ(ColourSequence(-1, -1, true), kEsc + "[1;37;40m");
  EXPECT_EQ(ColourSequence(kRed, kBlue, false), kEsc + "[1;37;40m");
}

// The plain rendering drops prefixes standing before any mark-up character, paired or
// not; the coloured one turns only paired regions into colours.
TEST(RenderMarkupTest, PlainAndColouredRenderingsOfTheQuirks) {
  struct Case {
    const char* text;
    bool raw;
    std::string plain;
    std::string coloured;
  };
  const std::string grey = ColourSequence(kLightGrey, kBlack, true);
  const std::string reset = kEsc + "[0m";
  const Case cases[] = {
      {"a*@b", false, "ab", grey + "a*@b"},
      {"x%^", false, "x", grey + "x%^"},
      {"%*", false, "%*", grey + "%*"},
      {"%@a@", true, "a@", grey + "%@a@"},
      {"*@a@", false, "a", grey + reset + ColourSequence(kCyan, kBlack, true) + "a" + reset + grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Markup m = RenderMarkup(c.text, kLightGrey, kBlack, false, c.raw, true);
    EXPECT_EQ(m.plain, c.plain);
    EXPECT_EQ(m.coloured, c.coloured);
  }
}

TEST(RenderPrintTest, TheCallerGetsTheLocalBytesAndTheBell) {
  const PrintBytes p =
      RenderPrint("{1.{ Split Jack", {.fg = kLightBlue, .bell = true, .row = 10},
                  {.row = 4, .column = 27, .graphicsOn = true, .colourWanted = true});
  EXPECT_EQ(p.local.substr(0, 9), kEsc + "[10;27f" + kEsc);
  EXPECT_EQ(p.caller, p.local + "\x07");
  EXPECT_EQ(p.row, 10);
  EXPECT_EQ(p.column, 27);
  EXPECT_EQ(p.endColumn, 40);

  // Without ANSI: the plain text alone, nothing to place the cursor.
  const PrintBytes plain =
      RenderPrint("{1.{ Split Jack", {.fg = kLightBlue, .row = 10, .centre = true}, {});
  EXPECT_EQ(plain.local, "1. Split Jack");
  EXPECT_EQ(plain.caller, "1. Split Jack");
  EXPECT_EQ(plain.column, 33);
}

// The local bytes through the console device: the cells carry the region colours, and
// a blinking dim text keeps the bright bit the console had before.
TEST(RenderPrintTest, LocalCellsThroughTheConsoleDevice) {
  const PrintContext ansi{.row = 1, .column = 1, .graphicsOn = true, .colourWanted = true};
  Console console;
  console.Write(RenderPrint("a%*^b^{c{", {.fg = kGreen, .bg = kBlue, .row = 3}, ansi).local);
  EXPECT_EQ(console.RowText(3).substr(0, 4), "abc ");
  EXPECT_EQ(console.At(3, 1), (Cell{'a', 0x12}));
  EXPECT_EQ(console.At(3, 2), (Cell{'b', 0x94}));  // red, blinking
  EXPECT_EQ(console.At(3, 3), (Cell{'c', 0x1E}));  // yellow
  EXPECT_EQ(console.Attr(), 0x07);                 // the closing reset

  console.SetAttr(0x0F);
  console.Write(RenderPrint("d", {.fg = kRed, .blink = true, .row = 4}, ansi).local);
  EXPECT_EQ(console.At(4, 1), (Cell{'d', 0x8C}));
}

}  // namespace
}  // namespace hk
