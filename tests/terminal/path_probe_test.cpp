#include "terminal/path_probe.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace hk {
namespace {

TEST(PathProbe, RequestAndCleanupBytes) {
  EXPECT_EQ(PathProbeRequest(), "\x1B[6n\x1B[2;1H\xC2\xA2\x1B[6n");
  EXPECT_EQ(PathProbeCleanup(CursorPosition{5, 17}), "\x1B[2;1H  \x1B[5;17H");
  EXPECT_EQ(PathProbeCleanup(std::nullopt), "\x1B[2;1H  \x1B[H");
}

struct ReplyCase {
  std::string bytes;
  bool complete;
  bool utf8;
  std::optional<CursorPosition> origin;
};

void ExpectReply(const PathProbeReply& r, const ReplyCase& c, const std::string& how) {
  EXPECT_EQ(r.Complete(), c.complete) << how;
  EXPECT_EQ(r.Utf8(), c.utf8) << how;
  EXPECT_EQ(r.Origin(), c.origin) << how;
}

TEST(PathProbe, Replies) {
  const CursorPosition at{5, 17};
  const ReplyCase cases[] = {
      {"\x1B[5;17R\x1B[2;2R", true, true, at},
      {"\x1B[5;17R\x1B[2;3R", true, false, at},  // two columns: CP437
      {"\x1B[5;17R\x1B[2;1R", true, false, at},  // the bytes were dropped
      {"\x1B[5;17R\x1B[2;4R", true, false, at},
      {"\x1B[5;17R\x1B[1;2R", true, false, at},  // not on the probe's row
      {"\x1B[5;17R\x1B[3;2R", true, false, at},
      // No reply, or only the first, by the end of the wait: CP437.
      {"", false, false, std::nullopt},
      {"\x1B[5;17R", false, false, at},
      {"\x1B[5;17R\x1B[2;", false, false, at},
      // Keys typed before and between the reports are passed over.
      {"ab\x1B[A\x1B[5;17R\r\x1BOP\x1B[1;5C\xC3\xA9\x1B[2;2R", true, true, at},
      // Other replies and sequences shaped unlike a report are not reports.
      {"\x1B[?1;2c\x1B[5;17R\x1B[?2;2R\x1B[2;2$R\x1B[2;2;2R\x1B[2;2R", true, true, at},
      {"[5;17R\x1B"
       "5;17R\x1B[5;17R\x1B[2;2R",
       true, true, at},
      // Empty and zero numbers are 1; large ones are bounded.
      {"\x1B[R\x1B[02;002R", true, true, CursorPosition{1, 1}},
      {"\x1B[;0R\x1B[2;2R", true, true, CursorPosition{1, 1}},
      {"\x1B[99999999;123456R\x1B[2;2R", true, true, CursorPosition{9999, 9999}},
      // A report cut by ESC, a control or a byte 0x80-0xFF is no report.
      {"\x1B[5\x1B[5;17R\x1B[2;2R", true, true, at},
      {"\x1B[2;\r2R\x1B[5;17R\x1B[2;2R", true, true, at},
      {"\x1B[2;\xC2"
       "2R\x1B[5;17R\x1B[2;2R",
       true, true, at},
      // Longer than any report (16 bytes after ESC [): given up, later ones still count.
      {"\x1B[2;000000000000002R\x1B[5;17R\x1B[2;2R", true, true, at},
  };
  for (const ReplyCase& c : cases) {
    const std::string name = testing::PrintToString(c.bytes);
    PathProbeReply whole;
    EXPECT_EQ(whole.Feed(c.bytes), c.bytes.size()) << name;
    ExpectReply(whole, c, name);
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      PathProbeReply r;
      const std::string_view v(c.bytes);
      const size_t first = r.Feed(v.substr(0, cut));
      const size_t second = r.Feed(v.substr(cut));
      EXPECT_EQ(first + second, c.bytes.size()) << name << " cut at " << cut;
      ExpectReply(r, c, name + " cut at " + std::to_string(cut));
    }
  }
}

TEST(PathProbe, ReplyEndsAtTheSecondReport) {
  PathProbeReply r;
  const std::string bytes = "\x1B[5;17R\x1B[2;2Rxy\x1B[2;3R";
  EXPECT_EQ(r.Feed(bytes), 13u);  // what follows is the caller's typing
  EXPECT_TRUE(r.Utf8());
  EXPECT_EQ(r.Feed("more"), 0u);
  EXPECT_TRUE(r.Utf8());

  PathProbeReply byByte;
  size_t taken = 0;
  for (char c : bytes) taken += byByte.Feed(std::string_view(&c, 1));
  EXPECT_EQ(taken, 13u);
  EXPECT_TRUE(byByte.Utf8());
}

}  // namespace
}  // namespace hk
