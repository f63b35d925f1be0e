#include "terminal/font8x8.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace hk {
namespace {

// The byte with its eight bits in the opposite order: the row seen in a mirror.
uint8_t Mirror(uint8_t b) {
  uint8_t m = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) m |= static_cast<uint8_t>(0x80 >> i);
  return m;
}

TEST(Font8x8, GlyphsHaveThePcShapes) {
  const auto& font = Font8x8();
  const std::array<uint8_t, 8> blank{};
  EXPECT_EQ(font[0x00], blank);
  EXPECT_EQ(font[' '], blank);
  // E: a full top bar, the left stem, an empty bottom row.
  EXPECT_EQ(font['E'][0], 0xFE);
  EXPECT_EQ(font['E'][7], 0x00);
  for (int r = 0; r < 7; ++r) EXPECT_TRUE(font['E'][r] & 0x60) << r;
  // I, H, O and X are mirror-symmetric: I about the middle of all eight columns, the
  // others (seven pixels wide with a blank eighth column) about the middle of seven.
  for (int r = 0; r < 8; ++r) EXPECT_EQ(Mirror(font['I'][r]), font['I'][r]) << r;
  for (char c : {'H', 'O', 'X'})
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(font[c][r] & 0x01, 0) << c << r;
      EXPECT_EQ(static_cast<uint8_t>(Mirror(font[c][r]) << 1), font[c][r]) << c << r;
    }
  // L is not: its stem is on the left only.
  EXPECT_NE(Mirror(font['L'][1]), font['L'][1]);
  EXPECT_NE(static_cast<uint8_t>(Mirror(font['L'][1]) << 1), font['L'][1]);
  // The heart of code 3, drawn as on the PC.
  EXPECT_EQ(font[0x03], (std::array<uint8_t, 8>{0x6C, 0xFE, 0xFE, 0xFE, 0x7C, 0x38, 0x10, 0x00}));
  // The full block of the drawing characters is not here (codes stop at 127), but 0x7F
  // (the house) is.
  EXPECT_NE(font[0x7F], blank);
}

TEST(Font8x8, EveryVisibleCodeHasAGlyphAndLettersAreDistinct) {
  const auto& font = Font8x8();
  for (int c = 1; c < 128; ++c) {
    if (c == ' ') continue;
    EXPECT_NE(font[c], (std::array<uint8_t, 8>{})) << c;
  }
  // A wrong lookup would repeat a glyph or leave one blank. (In the control range the
  // console font draws the solid triangles 0x10, 0x11, 0x1E, 0x1F with the arrows'
  // glyphs, so only the printable range is checked for repeats.)
  std::set<std::array<uint8_t, 8>> seen;
  for (int c = 0x21; c < 0x7F; ++c)
    EXPECT_TRUE(seen.insert(font[c]).second) << "code " << c << " repeats a glyph";
}

// The committed table is what the generator makes from the console font.
TEST(Font8x8, GeneratedFileIsCurrent) {
  const char* fontFile = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
  if (std::FILE* f = std::fopen(fontFile, "rb")) {
    std::fclose(f);
  } else {
    GTEST_SKIP() << fontFile << " is not installed (package console-setup-linux)";
  }
  const std::string src = SPLITJACK_SOURCE_DIR;
  const std::string out = ::testing::TempDir() + "font8x8_regenerated.cpp";
  const std::string cmd =
      "python3 '" + src + "/tools/make_font8x8.py' '" + fontFile + "' '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(read(out), read(src + "/terminal/font8x8.cpp"));
  std::remove(out.c_str());
}

}  // namespace
}  // namespace hk
