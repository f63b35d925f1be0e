#include <gtest/gtest.h>

#include "terminal/local_time.hpp"

namespace hk {
namespace {

// The clock's texts as the drop files and the status line show them, from the first
// moment of a day to the last, with single digits padded.
TEST(ClockText, DateAndTimeTextsArePaddedDigits) {
  struct Case {
    LocalTime t;
    const char* date;
    const char* time;
    const char* hhmm;
  };
  for (const Case& k : {
           Case{{2026, 6, 15, 12, 0, 0, 0}, "06-15-2026", "12:00:00", "12:00"},
           Case{{1999, 12, 31, 23, 59, 59, 999999}, "12-31-1999", "23:59:59", "23:59"},
           Case{{2001, 1, 2, 3, 4, 5, 0}, "01-02-2001", "03:04:05", "03:04"},
           Case{{987, 9, 9, 0, 0, 0, 0}, "09-09-0987", "00:00:00", "00:00"},
       }) {
    EXPECT_EQ(DateText(k.t), k.date);
    EXPECT_EQ(TimeText(k.t), k.time);
    EXPECT_EQ(HhMmText(k.t), k.hhmm);
  }
}

}  // namespace
}  // namespace hk
