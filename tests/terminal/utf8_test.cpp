#include "terminal/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/cp437.hpp"

namespace hk {
namespace {

std::string Encode(const std::string& cp437) {
  Utf8Encoder e;
  std::string out;
  e.Encode(cp437, out);
  return out;
}

std::string Decode(const std::string& utf8) {
  Utf8Decoder d;
  std::string out;
  d.Decode(utf8, out);
  return out;
}

void Feed(Utf8Encoder& e, std::string_view in, std::string& out) {
  e.Encode(in, out);
}
void Feed(Utf8Decoder& d, std::string_view in, std::string& out) {
  d.Decode(in, out);
}

// `bytes` fed in two chunks cut at every position, and one byte at a time: each way must
// give `whole`.
template <typename Codec>
void ExpectSplitsAgree(const std::string& bytes, const std::string& whole) {
  const std::string_view v(bytes);
  for (size_t cut = 0; cut <= v.size(); ++cut) {
    Codec c;
    std::string out;
    Feed(c, v.substr(0, cut), out);
    Feed(c, v.substr(cut), out);
    EXPECT_EQ(out, whole) << "cut at " << cut;
  }
  Codec c;
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) Feed(c, v.substr(i, 1), out);
  EXPECT_EQ(out, whole) << "byte by byte";
}

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(Utf8Encoder, EveryByteOutsideSequences) {
  // NUL, BEL, BS, TAB, LF, FF, CR as they are; every other byte as the PC draws it.
  const std::string controls = B({0x00, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D});
  for (int b = 0; b <= 0xFF; ++b) {
    if (b == 0x1B) continue;
    const std::string in(1, static_cast<char>(b));
    const bool passes = controls.find(static_cast<char>(b)) != std::string::npos;
    EXPECT_EQ(Encode(in), passes ? in : Cp437ToUtf8(static_cast<uint8_t>(b)))
        << "byte 0x" << std::hex << b;
  }
}

TEST(Utf8Encoder, TextAndSequences) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Hi there", "Hi there"},
      {"\x03\x04\x05\x06", "\u2665\u2666\u2663\u2660"},
      {"\x01\x0B\x0E\x18\x1A\x1C\x1F", "\u263A\u2642\u266B\u2191\u2192\u221F\u25BC"},
      {"\xC9\xCD\xBB\xBA\xC8\xBC", "\u2554\u2550\u2557\u2551\u255A\u255D"},
      {"\xB0\xB1\xB2\xDB\x7F\xFF", "\u2591\u2592\u2593\u2588\u2302\u00A0"},
      {"\x1B[1;33;44mA\x03", "\x1B[1;33;44mA\u2665"},
      {"\x1B[12;40H\x1B[s\x1B[u\x1B[2J\x1B[K\x1B[6n\x04",
       "\x1B[12;40H\x1B[s\x1B[u\x1B[2J\x1B[K\x1B[6n\u2666"},
      {"\x1B[?25h\x06\x1B[0 q\x06", "\x1B[?25h\u2660\x1B[0 q\u2660"},
      // Two-byte escapes end after their one byte; with intermediates, after the final.
      {"\x1B"
       "7\x03\x1BM\x04\x1B(B\x05\x1B#8\x06",
       "\x1B"
       "7\u2665\x1BM\u2666\x1B(B\u2663\x1B#8\u2660"},
      // Inside a sequence the bytes below 0x80 go unchanged: controls and DEL do not end it.
      {"\x1B[1\x03;2H\x03", "\x1B[1\x03;2H\u2665"},
      {"\x1B[\x7Fm\x7F", "\x1B[\x7Fm\u2302"},
      {"\x1B\x05x\x05", "\x1B\x05x\u2663"},
      {"\x1B[1\rA\r", "\x1B[1\rA\r"},
      // CAN and SUB cancel a sequence; ESC starts a new one.
      {"\x1B[1\x18\x03", "\x1B[1\x18\u2665"},
      {"\x1B[1\x1A\x03", "\x1B[1\x1A\u2665"},
      {"\x1B\x1B[\x03m\x03", "\x1B\x1B[\x03m\u2665"},
      {"\x1B[1\x1B[2m\x03", "\x1B[1\x1B[2m\u2665"},
      // A byte 0x80-0xFF belongs to no sequence: it ends it and is translated.
      {"\x1B[1\xC9\x03", "\x1B[1\u2554\u2665"},
      {"\x1B\xC4\x03", "\x1B\u2500\u2665"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.in), c.out) << testing::PrintToString(c.in);
    ExpectSplitsAgree<Utf8Encoder>(c.in, c.out);
  }
}

TEST(Utf8Encoder, NulPassesInsideAndOutsideSequences) {
  const std::string in("\0\x1B[\0m\0", 6);
  EXPECT_EQ(Encode(in), in);
}

TEST(Utf8Encoder, SequencesAreBounded) {
  // 64 bytes after the ESC end a sequence that has not ended by itself: the 64th goes
  // unchanged, the 65th is text again.
  const std::string params(62, ';');
  EXPECT_EQ(Encode("\x1B[" + params + "\x03\x03"), "\x1B[" + params + "\x03\u2665");
  EXPECT_EQ(Encode("\x1B[" + params.substr(1) + "\x03\x03"),
            "\x1B[" + params.substr(1) + "\x03\x03");
  // A never-ending sequence swallows no more than the bound.
  const std::string evil = "\x1B[" + std::string(100000, '1');
  Utf8Encoder e;
  std::string out;
  e.Encode(evil, out);
  EXPECT_FALSE(e.InSequence());
  out.clear();
  e.Encode("\x03", out);
  EXPECT_EQ(out, "\u2665");
}

TEST(Utf8Encoder, StateCarriesAcrossChunks) {
  Utf8Encoder e;
  std::string out;
  e.Encode("\x1B", out);
  EXPECT_TRUE(e.InSequence());
  e.Encode("[1;3", out);
  EXPECT_TRUE(e.InSequence());
  e.Encode("\x03", out);  // still inside: unchanged
  e.Encode("1m\x03", out);
  EXPECT_FALSE(e.InSequence());
  EXPECT_EQ(out,
            "\x1B[1;3\x03"
            "1m\u2665");
}

TEST(Utf8Decoder, AsciiPassesUnchanged) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  EXPECT_EQ(Decode(ascii), ascii);
  EXPECT_EQ(Decode("\x1B[A\x1B[1;5C\x1BOP\r\b"), "\x1B[A\x1B[1;5C\x1BOP\r\b");
}

TEST(Utf8Decoder, Characters) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\u00E9", "\x82"},
      {"caf\u00E9!", "caf\x82!"},
      {"\u00C9\u00FC\u00F1\u00DF", "\x90\x81\xA4\xE1"},
      {"\u00A3\u00A2\u00A0", "\x9C\x9B\xFF"},
      {"\u2554\u2550\u2557\u2591\u2588", "\xC9\xCD\xBB\xB0\xDB"},
      {"\u03B1\u03C0\u221E", "\xE0\xE3\xEC"},
      {"\u2302", "\x7F"},
      // No CP437 form: nothing.
      {"a\u20ACb", "ab"},
      {"a\U0001F600b", "ab"},
      {"a\uFFFDb", "ab"},
      {"\u0100\u07FF\u0800\uFFFF\U00010000\U0010FFFF", ""},
      // The glyphs CP437 draws for control bytes: nothing (they would act as keys).
      {"\u2665\u2666\u2663\u2660", ""},
      {"\u266A\u2190\u25D8\u25CB\u263A", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.in), c.out) << testing::PrintToString(c.in);
    ExpectSplitsAgree<Utf8Decoder>(c.in, c.out);
  }
}

TEST(Utf8Decoder, IllFormedInputGivesNothingAndResynchronises) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\x80", ""},
      {"a\x80\xBF"
       "b",
       "ab"},
      // Overlong forms.
      {"\xC0\xAF", ""},
      {"\xC1\xBF", ""},
      {"\xE0\x80\xAF", ""},
      {"\xE0\x9F\xBF", ""},
      {"\xF0\x8F\xBF\xBF", ""},
      // Surrogates and code points past U+10FFFF.
      {"\xED\xA0\x80", ""},
      {"\xED\xBF\xBF", ""},
      {"\xF4\x90\x80\x80", ""},
      {"\xF5\x80\x80\x80", ""},
      {"\xFE\xFF", ""},
      // A sequence cut short by a new lead byte: the new character is kept.
      {"\xC3\xC3\xA9", "\x82"},
      {"\xE2\x95\xC3\xA9", "\x82"},
      {"\xF0\x9F\x98\xC3\xA9", "\x82"},
      {"\xC0\xC3\xA9", "\x82"},
      {"\xED\xA0\xC3\xA9", "\x82"},
      // Cut short by ASCII: the ASCII byte is kept, an arrow key survives.
      {"\xE2\x95"
       "a",
       "a"},
      {"\xC3\x1B[A", "\x1B[A"},
      {"\xF0\x9F\r", "\r"},
      // Truncated at the very end: nothing yet.
      {"\xE2\x95", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.in), c.out) << testing::PrintToString(c.in);
    ExpectSplitsAgree<Utf8Decoder>(c.in, c.out);
  }
}

TEST(Utf8Decoder, SequenceSplitAcrossReadsIsJoined) {
  Utf8Decoder d;
  std::string out;
  d.Decode("\xE2", out);
  EXPECT_TRUE(d.Pending());
  d.Decode("\x95", out);
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(out, "");
  d.Decode("\x94", out);
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(out, "\xC9");
}

TEST(Utf8, UnicodeToCp437FollowsTheTable) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b)
        << "byte 0x" << std::hex << b;
  }
  for (int b = 0x01; b < 0x20; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), std::nullopt)
        << "byte 0x" << std::hex << b;
  }
  EXPECT_EQ(UnicodeToCp437(U'\x7F'), 0x7F);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\U0010FFFF'), std::nullopt);
}

TEST(Utf8, EveryPrintableByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0x20; b <= 0xFF; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Decode(Encode(one)), one) << "byte 0x" << std::hex << b;
    all += one;
  }
  const std::string encoded = Encode(all);
  EXPECT_EQ(Decode(encoded), all);
  ExpectSplitsAgree<Utf8Decoder>(encoded, all);
}

}  // namespace
}  // namespace hk
