#include "platform/system_log.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_door.hpp"

namespace hk {
namespace {

TEST(SystemLogTest, TheMessageIsTheOneTheCLibrarysSyslogSends) {
  const LocalTime jan4{.year = 2027, .month = 1, .day = 4, .hour = 9, .minute = 5, .second = 7};
  EXPECT_EQ(SystemLogMessage(11, jan4, "splitjack", 42, "node 1: error 53"),
            "<11>Jan  4 09:05:07 splitjack[42]: node 1: error 53");
  const LocalTime dec31{.year = 2026, .month = 12, .day = 31, .hour = 23, .minute = 59};
  // Control bytes of the message (a path's own) cannot start a line of the log.
  EXPECT_EQ(SystemLogMessage(14, dec31, "t", 1, "a\nb\rc\x7F"), "<14>Dec 31 23:59:00 t[1]: a b c ");
}

TEST(SystemLogTest, OneDatagramReachesTheSocketAndNobodyListeningIsNoFailureOfTheDoor) {
  test::TempDir dir;
  const std::string path = dir.Path() + "/log";
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  EXPECT_TRUE(SendToSystemLog(path, "<11>one"));
  EXPECT_TRUE(SendToSystemLog(path, "<11>two"));
  char got[64];
  for (const char* want : {"<11>one", "<11>two"}) {
    const ssize_t n = ::recv(fd, got, sizeof got, MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(got, static_cast<size_t>(n)), want);
  }
  ::close(fd);
  // The socket is gone, there never was one, or the name does not fit a socket address.
  EXPECT_FALSE(SendToSystemLog(path, "<11>three"));
  EXPECT_FALSE(SendToSystemLog(dir.Path() + "/none", "<11>three"));
  EXPECT_FALSE(SendToSystemLog(dir.Path() + "/" + std::string(200, 'x'), "<11>three"));
}

}  // namespace
}  // namespace hk
