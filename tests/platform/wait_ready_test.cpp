#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "platform/clock.hpp"

namespace hk {
namespace {

bool Has(const std::vector<int>& v, int fd) {
  return std::find(v.begin(), v.end(), fd) != v.end();
}

// One wait over descriptors in every state a door's wait meets: what it reports ready and
// what hung up decides which of them are read at all.
TEST(WaitReady, TellsTheReadyAndTheHungUpApart) {
  int quiet[2], data[2], closed[2], shut[2], sock[2];
  ASSERT_EQ(::pipe(quiet), 0);
  ASSERT_EQ(::pipe(data), 0);
  ASSERT_EQ(::pipe(closed), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, shut), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sock), 0);
  ASSERT_EQ(::write(data[1], "x", 1), 1);
  ASSERT_EQ(::write(sock[1], "y", 1), 1);
  ::close(closed[1]);
  ASSERT_EQ(::write(shut[1], "z", 1), 1);
  ::shutdown(shut[1], SHUT_WR);  // a socket's end of input comes with data still to read

  RealClock clock;
  std::vector<int> ready, hungUp;
  const std::vector<int> fds = {quiet[0], data[0], closed[0], shut[0], sock[0], -1};
  EXPECT_TRUE(clock.WaitReady(fds, 1000, ready, hungUp));
  struct Expect {
    int fd;
    bool ready, hungUp;
    const char* what;
  };
  for (const Expect& e : {Expect{quiet[0], false, false, "a quiet pipe"},
                          Expect{data[0], true, false, "a pipe with data"},
                          Expect{closed[0], true, true, "a pipe whose writer closed"},
                          Expect{shut[0], true, true, "a socket shut after its data"},
                          Expect{sock[0], true, false, "a socket with data"}}) {
    EXPECT_EQ(Has(ready, e.fd), e.ready) << e.what;
    EXPECT_EQ(Has(hungUp, e.fd), e.hungUp) << e.what;
  }
  EXPECT_EQ(ready.size(), 4u) << "the skipped descriptor is no ready one";

  // Nothing ready: the wait times out with both lists empty.
  EXPECT_FALSE(clock.WaitReady({quiet[0]}, 10, ready, hungUp));
  EXPECT_TRUE(ready.empty());
  EXPECT_TRUE(hungUp.empty());
  for (int fd :
       {quiet[0], quiet[1], data[0], data[1], closed[0], shut[0], shut[1], sock[0], sock[1]})
    ::close(fd);
}

// A clock that cannot tell which descriptors are ready (the fake) names every one in both
// lists, so that nothing is left unread on its word.
TEST(WaitReady, AClockThatCannotTellNamesEveryDescriptor) {
  FakeClock clock;
  std::vector<int> ready, hungUp;
  EXPECT_FALSE(clock.WaitReady({4, 7}, 100, ready, hungUp));
  EXPECT_EQ(ready, (std::vector<int>{4, 7}));
  EXPECT_EQ(hungUp, (std::vector<int>{4, 7}));
  EXPECT_EQ(clock.WaitedMicros(), 100000) << "the wait itself is the fake's";
}

}  // namespace
}  // namespace hk
