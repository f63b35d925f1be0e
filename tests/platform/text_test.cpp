/*
 * Pins down how numbers become text and text becomes numbers, including malformed and oversized
 * input.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace hk {
namespace {

TEST(NumberText, BlankBeforeNonNegativeMinusBeforeNegative) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(150), " 150");
  EXPECT_EQ(NumberText(-7), "-7");
}

TEST(NumericValue, LeadingNumberRoundedHalfToEven) {
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4. An exponent without digits is
  // ignored, so "1e" is 1.
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"  42abc", 42}, {"2.5", 2},          {"3.5", 4},
      {"-2.5", -2},    {"abc", 0},          {"", 0},
      {"+7", 7},       {"1E3", 1000},       {"12.", 12},
      {".5", 0},       {"300.......", 300}, {" -15 ", -15},
      {"9 9", 9},      {"1e", 1},           {"-", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(NumericValue, HugeNumbersSaturate) {
  EXPECT_EQ(NumericValue("99999999999999999999999"), INT64_MAX);
  // 1e400 exceeds even a double's range.
  EXPECT_EQ(NumericValue("-1e400"), INT64_MIN);
}

}  // namespace
}  // namespace hk
