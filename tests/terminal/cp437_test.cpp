#include "terminal/cp437.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace hk {
namespace {

// UTF-8 of one CP437 byte as the C library's converter gives it, or "" when it fails.
std::string IconvCp437(uint8_t byte) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return {};
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, PrintableRangeMatchesTheCLibraryConverter) {
  ASSERT_EQ(IconvCp437('A'), "A") << "iconv lacks CP437";
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;  // the converter passes DEL through; the PC shows a house
    EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(b)), IconvCp437(static_cast<uint8_t>(b)))
        << "byte 0x" << std::hex << b;
  }
}

TEST(Cp437, ControlRangeShowsThePcGlyphs) {
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x03), U'\u2665');
  EXPECT_EQ(Cp437ToUnicode(0x04), U'\u2666');
  EXPECT_EQ(Cp437ToUnicode(0x05), U'\u2663');
  EXPECT_EQ(Cp437ToUnicode(0x06), U'\u2660');
  EXPECT_EQ(Cp437ToUnicode(0x0D), U'\u266A');
  EXPECT_EQ(Cp437ToUnicode(0x18), U'\u2191');
  EXPECT_EQ(Cp437ToUnicode(0x19), U'\u2193');
  EXPECT_EQ(Cp437ToUnicode(0x1A), U'\u2192');
  EXPECT_EQ(Cp437ToUnicode(0x1B), U'\u2190');
  EXPECT_EQ(Cp437ToUnicode(0x1F), U'\u25BC');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  // Every control byte draws a glyph: none may reach the terminal as a control.
  for (int b = 0; b < 0x20; ++b) EXPECT_GE(Cp437ToUnicode(static_cast<uint8_t>(b)), U' ') << b;
}

TEST(Cp437, StringsConvertByteByByte) {
  EXPECT_EQ(Cp437ToUtf8(std::string_view("A\x03\xC9\xCD", 4)), "A\u2665\u2554\u2550");
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\0", 1)), " ");
  EXPECT_EQ(Cp437ToUtf8(std::string_view()), "");
}

}  // namespace
}  // namespace hk
