#include "terminal/watch_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hk::test {
namespace {

// Feeds `bytes` in pieces of `step` and collects the messages, as a connection that
// delivers them in whatever cuts it likes.
std::vector<watch::Message> Cut(const std::string& bytes, size_t step, bool& ok) {
  watch::MessageReader reader(watch::kMaxToDoor);
  std::vector<watch::Message> got;
  ok = true;
  for (size_t at = 0; at < bytes.size() && ok; at += step) {
    ok = reader.Feed(std::string_view(bytes).substr(at, step));
    while (auto m = reader.Next()) got.push_back(*m);
  }
  return got;
}

TEST(WatchProtocol, MessagesSurviveEveryCutOfTheStream) {
  std::string bytes;
  watch::AppendMessage(bytes, watch::kAttach);
  watch::AppendMessage(bytes, watch::kKey, std::string("\0H", 2));
  watch::AppendMessage(bytes, watch::kKey, "x");
  EXPECT_EQ(bytes.substr(0, 5), std::string("A\0\0\0\0", 5));
  EXPECT_EQ(bytes.substr(5, 7), std::string("K\0\0\0\2\0H", 7));
  for (size_t step : {1u, 2u, 5u, 7u, 64u}) {
    bool ok = false;
    const auto got = Cut(bytes, step, ok);
    ASSERT_TRUE(ok) << step;
    ASSERT_EQ(got.size(), 3u) << step;
    EXPECT_EQ(got[0].type, watch::kAttach);
    EXPECT_EQ(got[1].payload, std::string("\0H", 2));
    EXPECT_EQ(got[2].payload, "x");
  }
}

TEST(WatchProtocol, APayloadOverTheBoundBreaksTheConnection) {
  std::string bytes;
  watch::AppendMessage(bytes, watch::kKey, "x");
  watch::AppendMessage(bytes, watch::kKey, std::string(watch::kMaxToDoor + 1, 'y'));
  bool ok = true;
  // The header alone is enough to know: the payload is never collected.
  const auto got = Cut(bytes.substr(0, 6 + watch::kHeaderBytes), 1, ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, "x");
  // Exactly at the bound is still a message.
  std::string edge;
  watch::AppendMessage(edge, watch::kKey, std::string(watch::kMaxToDoor, 'z'));
  EXPECT_EQ(Cut(edge, 3, ok).size(), 1u);
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace hk::test
