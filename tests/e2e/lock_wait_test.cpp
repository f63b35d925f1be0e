// The built door waiting at the game's end for the game's lock sj201u.LCK that another
// node of its own holds (one stopped while holding it): a hang-up signal or the caller's
// hang-up ends it within a second, with the caller's record kept and the drop file written
// back. (e2e_slow/lock_bound_test.cpp: the bound; outside_user_test.cpp: the locks other
// local users take, which no door waits for.)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "play_to_game_over.hpp"

namespace hk::test {
namespace {

TEST(LockWait, AHeldLockEndsWithinASecondOfAHangUpKeepingWhatIsWritten) {
  struct Case {
    const char* what;
    int signal;  // 0: the caller hangs up
  };
  for (const Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"hang-up", 0}}) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    // The lock as a node holds it: a write lock over the whole private lock file.
    const int held = ::open((node.dir.Path() + "/sj201u.LCK").c_str(), O_RDWR | O_CREAT, 0600);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);
    PtyProcess door = node.Start();
    size_t at = 0;
    ASSERT_TRUE(PlayToGameOver(door, at)) << door.Output();
    // The record is appended before the scoreboard's lock is waited for.
    const int64_t deadline = MonotonicMs() + 5000;
    while (node.dir.Read("SJSCOR.DAT").empty() && MonotonicMs() < deadline) door.Drain(20);
    door.Drain(1500);
    ASSERT_TRUE(door.Running()) << "the door did not wait for the lock";
    const std::string record = node.dir.Read("SJSCOR.DAT");
    EXPECT_NE(record.find("\r\n"), std::string::npos) << record;

    const int64_t start = MonotonicMs();
    if (c.signal != 0) {
      door.Signal(c.signal);
    } else {
      door.CloseMaster();
    }
    const int status = door.Wait(3000);
    const int64_t took = MonotonicMs() - start;
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, 1000) << "ended " << took << " ms after the " << c.what;
    EXPECT_EQ(node.dir.Read("SJSCOR.DAT"), record);
    // The lost carrier's exit wrote the drop file back (its date with "-").
    EXPECT_NE(ReadFile(node.doorSys).find("03-14-25"), std::string::npos);
    EXPECT_EQ(node.dir.Read("HATCHKIT.ERR"), "");
    ::close(held);
  }
}

}  // namespace
}  // namespace hk::test
