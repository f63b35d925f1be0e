// The built door at the game's end behind a lock that is never freed (a node stopped
// while holding it), in real time: it gives up after its bound of 30 s with run-time
// error 75 logged, the caller's record kept and, as after every run-time error, no
// write-back.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e/play_to_game_over.hpp"

namespace hk::test {
namespace {

TEST(LockBound, ALockNeverFreedIsGivenUpAfter30SecondsWithError75) {
  DoorNode node;
  // The lock as a node holds it: a write lock over the whole private lock file.
  const int held = ::open((node.dir.Path() + "/sj201u.LCK").c_str(), O_RDWR | O_CREAT, 0600);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);
  const std::string doorSys = ReadFile(node.doorSys);
  PtyProcess door = node.Start();
  size_t at = 0;
  ASSERT_TRUE(PlayToGameOver(door, at)) << door.Output();
  const int64_t start = MonotonicMs();
  // 30 s of waiting, then the error report's pause of 2 s.
  const int status = door.Wait(40000);
  const int64_t took = MonotonicMs() - start;
  EXPECT_EQ(status, 0);
  EXPECT_GE(took, 30000);
  EXPECT_LE(took, 34000);
  const std::string log = node.dir.Read("HATCHKIT.ERR");
  EXPECT_EQ(log.rfind("Hatchkit: ERROR #  75 ", 0), 0u) << log;
  EXPECT_NE(node.dir.Read("SJSCOR.DAT").find("\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(node.doorSys), doorSys);
  ::close(held);
}

}  // namespace
}  // namespace hk::test
