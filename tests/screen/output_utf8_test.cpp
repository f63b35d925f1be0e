// The one Output for a caller whose terminal takes UTF-8: the door's CP437 goes out as
// UTF-8 with the controls and sequences as they were, the tracked cursor stays in the
// CP437 caller's columns, and what the caller types comes in as CP437.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "screen/display.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

using test::TestDoor;

TEST(OutputUtf8, PrintsTheCp437CallersScreenInUtf8) {
  // A frame, the card back's shades, the four suits, the house, a bell, centred.
  const std::string cp437 = "\xC9\xCD\xBB \xB1\xB2 \x03\x04\x05\x06 \x7F";
  const std::string utf8 = "╔═╗ ▒▓ ♥♦♣♠ ⌂";
  const PrintStyle style{.fg = kLightRed, .bell = true, .row = 9, .centre = true};
  TestDoor plain;
  TestDoor translated;
  translated.door.term.encoding = CallerEncoding::Utf8;
  PrintAt(plain.door, cp437, style);
  PrintAt(translated.door, cp437, style);

  std::string expected = plain.line.Sent();
  const size_t at = expected.find(cp437);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(expected);
  expected.replace(at, cp437.size(), utf8);
  EXPECT_EQ(translated.line.Sent(), expected);
  EXPECT_NE(expected.find("\x1B[9;"), std::string::npos);
  EXPECT_EQ(expected.back(), '\a');
  // Cursor and local screen as for the CP437 caller.
  EXPECT_EQ(translated.door.term.CursorRow, plain.door.term.CursorRow);
  EXPECT_EQ(translated.door.term.CursorColumn, plain.door.term.CursorColumn);
  EXPECT_EQ(translated.console.Image(), plain.console.Image());
}

TEST(OutputUtf8, ReadsTheCallersUtf8AsCp437) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;             // what arrives before each read
    std::vector<std::optional<uint8_t>> codes;  // ReadFromCaller's results
  };
  constexpr std::nullopt_t none = std::nullopt;
  const Case cases[] = {
      {"é is 0x82", {"\xC3\xA9"}, {none, 0x82}},
      {"split across arrivals", {"\xC3", "\xA9"}, {none, 0x82}},
      {"ASCII and the keys' ESC sequences as they are", {"a\x1B[A"}, {'a', 0x1B, '[', 'A'}},
      {"no CP437 form: dropped",
       {"\xE2\x82\xAC"
        "b"},
       {none, none, none, 'b'}},
      {"cut short: the next byte counts",
       {"\xC3"
        "c"},
       {none, 'c'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.door.term.encoding = CallerEncoding::Utf8;
    std::vector<std::optional<uint8_t>> codes;
    for (const std::string& bytes : c.reads) {
      t.line.Deliver(bytes);
      while (t.line.ComCharWaiting()) codes.push_back(t.door.ReadFromCaller());
    }
    EXPECT_EQ(codes, c.codes);
  }
  // A CP437 caller's bytes are read as they are.
  TestDoor t;
  t.line.Deliver("\x82\xC3");
  EXPECT_EQ(t.door.ReadFromCaller(), 0x82);
  EXPECT_EQ(t.door.ReadFromCaller(), 0xC3);
}

}  // namespace
}  // namespace hk
