#include "terminal/cursor_report_hold.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace hk {
namespace {

constexpr int64_t kHold = CursorReportHold::kHoldMicros;

// The keys that come out of the hold: each arrival's bytes are taken at its time as the
// input takes them (every released key read before the next byte), and at `endMicros` all
// that is still due is read.
std::string KeysOut(const std::vector<std::pair<std::string, int64_t>>& arrivals,
                    int64_t endMicros) {
  CursorReportHold hold;
  std::string keys;
  for (const auto& [bytes, at] : arrivals) {
    for (char b : bytes) {
      while (const uint8_t c = hold.Next(at)) keys += static_cast<char>(c);
      hold.Take(static_cast<uint8_t>(b), at);
    }
    while (const uint8_t c = hold.Next(at)) keys += static_cast<char>(c);
  }
  while (const uint8_t c = hold.Next(endMicros)) keys += static_cast<char>(c);
  return keys;
}

struct HoldCase {
  const char* name;
  std::vector<std::pair<std::string, int64_t>> arrivals;  // bytes, microseconds
  std::string keys;                                       // what comes out by kHold after the last
};

TEST(CursorReportHold, ReportsAreDroppedWholeAndEverythingElseIsKeys) {
  const HoldCase cases[] = {
      {"a late ANSI answer", {{"\x1B[2;2R", 0}}, ""},
      {"the path probe's two answers, a key after", {{"\x1B[5;7R\x1B[2;2R4", 0}}, "4"},
      {"keys around an answer", {{"12\x1B[12;40R5\r", 0}}, "125\r"},
      {"an answer split across reads within the hold", {{"\x1B[2", 0}, {";2R", kHold - 1}}, ""},
      {"the R at the end of the hold", {{"\x1B[2;2", 0}, {"R", kHold}}, "\x1B[2;2R"},
      {"a caller's arrow key", {{"\x1B[Ax", 0}}, "\x1B[Ax"},
      {"a key with a modifier", {{"\x1B[1;5C", 0}}, "\x1B[1;5C"},
      {"a lone Esc", {{"\x1B", 0}}, "\x1B"},
      {"Esc, then an answer", {{"\x1B\x1B[1;1R", 0}}, "\x1B"},
      {"a half answer, then the caller's Esc", {{"\x1B[2;\x1B", 0}}, "\x1B[2;\x1B"},
      {"no row", {{"\x1B[;1R", 0}}, "\x1B[;1R"},
      {"no column", {{"\x1B[1;R", 0}}, "\x1B[1;R"},
      {"a third number", {{"\x1B[1;2;3R", 0}}, "\x1B[1;2;3R"},
      {"five digits are a row", {{"\x1B[99999;1R", 0}}, ""},
      {"six digits are not", {{"\x1B[123456;1R", 0}}, "\x1B[123456;1R"},
      {"a character above 127 in the middle", {{"\x1B[2\x82;2R", 0}}, "\x1B[2\x82;2R"},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeysOut(c.arrivals, c.arrivals.back().second + kHold), c.keys);
  }
}

TEST(CursorReportHold, HeldCharactersAreReleasedWhenTheHoldEnds) {
  CursorReportHold hold;
  EXPECT_EQ(hold.ReleaseAt(), -1);
  hold.Take(0x1B, 1000);
  EXPECT_EQ(hold.Next(1000), 0);
  hold.Take('[', 1010);
  hold.Take('7', 1020);
  // The hold counts from the Esc.
  EXPECT_EQ(hold.ReleaseAt(), 1000 + kHold);
  EXPECT_EQ(hold.Next(1000 + kHold - 1), 0);
  EXPECT_FALSE(hold.HasReleased());
  std::string keys;
  while (const uint8_t c = hold.Next(1000 + kHold)) keys += static_cast<char>(c);
  EXPECT_EQ(keys, "\x1B[7");
  EXPECT_EQ(hold.ReleaseAt(), -1);
  // The next Esc starts a hold of its own.
  hold.Take(0x1B, 200000);
  EXPECT_EQ(hold.ReleaseAt(), 200000 + kHold);
}

}  // namespace
}  // namespace hk
