/*
 * Checks the conversions between numbers and text: NumberText formats an integer, and NumericValue
 * reads the number a string starts with.
 */
#include "terminal/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace hk {
namespace {

TEST(NumberText, BlankBeforeNonNegativeMinusBeforeNegative) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(150), " 150");
  EXPECT_EQ(NumberText(-7), "-7");
}

// Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Reading stops at the first
// character that cannot continue the number, and no number gives 0.
TEST(NumericValue, LeadingNumberRoundedHalfToEven) {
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

TEST(NumericValue, LongDigitRunsAndExponentsKeepTheirValue) {
  EXPECT_EQ(NumericValue("1D0000001"), 10);
  EXPECT_EQ(NumericValue(std::string(450, '0') + "5"), 5);
  // 1 with 450 zeros exceeds a double by itself, so the exponent must be applied before
  // converting: 450 - 440 leaves 1e10.
  EXPECT_DOUBLE_EQ(NumericValueExact("1" + std::string(450, '0') + "E-440"), 1e10);
}

TEST(NumericValue, HugeNumbersSaturate) {
  EXPECT_EQ(NumericValue("99999999999999999999999"), INT64_MAX);
  EXPECT_EQ(NumericValue("-1e400"), INT64_MIN);
}

}  // namespace
}  // namespace hk
