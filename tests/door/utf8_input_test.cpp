// A UTF-8 caller's typing reaches the input routine as a CP437 caller's would.
#include <gtest/gtest.h>

#include <string>

#include "door/input.hpp"
#include "door_fixture.hpp"

namespace hk::test {
namespace {

struct Typed {
  std::string text;
  std::string sent;
};

// One line typed, the bytes arriving as `pieces` a tenth of a second apart.
Typed TypeLine(bool utf8, const std::vector<std::string>& pieces) {
  DoorRig f;
  f.Plain();
  f.d.term.encoding = utf8 ? CallerEncoding::Utf8 : CallerEncoding::Cp437;
  double at = 0;
  for (const std::string& p : pieces) f.t.line.Deliver(p, at += 0.1);
  std::string text = GetInput(f.d, {.fg = kLightGreen});
  return {text, f.t.line.Sent()};
}

TEST(Utf8Input, TypedCharactersAreTheCp437CallersBytes) {
  // é is 0x82, which the input never takes from a CP437 caller either; the é split
  // across two arrivals is the same; the ASCII around it echoes as typed, and DEL is a
  // backspace on both paths.
  const Typed cp437 = TypeLine(false, {"a\x82", "b\b",
                                       "d\x7F"
                                       "c\r"});
  EXPECT_EQ(cp437.text, "ac");
  EXPECT_EQ(cp437.sent, "ab\b \bd\b \bc\r\n");
  for (const auto& pieces : {std::vector<std::string>{"a\xC3\xA9", "b\b",
                                                      "d\x7F"
                                                      "c\r"},
                             std::vector<std::string>{"a\xC3",
                                                      "\xA9"
                                                      "b\b",
                                                      "d\x7F"
                                                      "c\r"}}) {
    const Typed utf8 = TypeLine(true, pieces);
    EXPECT_EQ(utf8.text, cp437.text);
    EXPECT_EQ(utf8.sent, cp437.sent);
  }
}

}  // namespace
}  // namespace hk::test
