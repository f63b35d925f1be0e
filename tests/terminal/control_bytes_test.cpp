// Control bytes (0-31, 127) in text meant for another caller's terminal or a shared file.
#include <gtest/gtest.h>

#include <string>

#include "terminal/text.hpp"

namespace hk {
namespace {

TEST(ControlBytes, EachBecomesAQuestionMarkAndNothingElseChanges) {
  std::string all;
  std::string want;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
    const bool control = b < 32 || b == 127;
    EXPECT_EQ(IsControlByte(static_cast<char>(b)), control) << b;
    want += control ? '?' : static_cast<char>(b);
  }
  EXPECT_EQ(WithoutControlBytes(all), want);
  EXPECT_EQ(WithoutControlBytes(""), "");
  EXPECT_EQ(WithoutControlBytes("Mary Ann"), "Mary Ann");
}

}  // namespace
}  // namespace hk
