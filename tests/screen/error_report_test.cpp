/*
 * Checks RuntimeErrorText on sampled numbers, including gaps inside its table such as 8 and 12,
 * which share the fallback text with numbers outside it.
 */
#include "screen/error_report.hpp"

#include <gtest/gtest.h>

namespace hk {
namespace {

TEST(RuntimeErrorTextTest, TableAndUndefined) {
  EXPECT_EQ(RuntimeErrorText(53), "File not found");
  EXPECT_EQ(RuntimeErrorText(62), "Input Past End");
  EXPECT_EQ(RuntimeErrorText(1), "NEXT without FOR");
  EXPECT_EQ(RuntimeErrorText(76), "Path not found");
  for (int16_t n : {0, 8, 12, 77, -1}) EXPECT_EQ(RuntimeErrorText(n), "Undefined error") << n;
}

}  // namespace
}  // namespace hk
