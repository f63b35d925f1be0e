// Waits for a lock that someone else holds: bounded on the given clock, in growing short
// slices, ended early by the pause; no wait at all when nobody holds it. The lock file's
// mode keeps other local users from taking it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "platform/files.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

using test::ErrorOf;
using test::TempDir;

// A lock someone else holds: an open file description of its own, as another process
// would have (a shared lock, as any reader of the file could take).
class HeldLock {
 public:
  explicit HeldLock(const std::string& path, int how = LOCK_SH)
      : fd_(::open(path.c_str(), O_RDONLY | O_CREAT, 0644)) {
    EXPECT_EQ(::flock(fd_, how | LOCK_NB), 0);
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

struct LockWaitTest : ::testing::Test {
  TempDir dir;
  FileSystem fs{dir.Path()};
  FakeClock clock;
  std::vector<int> slices;  // the pauses asked for, in ms
  std::function<bool(int)> onPause = [](int) { return true; };

  void SetUp() override {
    fs.SetLockWait({.clock = &clock, .pause = [this](int ms) {
                      slices.push_back(ms);
                      clock.AdvanceMicros(int64_t{ms} * 1000);
                      return onPause(ms);
                    }});
  }
};

TEST_F(LockWaitTest, AnUncontendedLockIsTakenWithoutAnyPause) {
  for (int i = 0; i < 3; ++i) {
    FileLock lock(fs, "sj201u.LCK");
    fs.Append("SJSCOR.DAT", "record\r\n");
    fs.RewriteTail("SJSCOR.DAT", [](const FileReader& file) {
      return FileTail{static_cast<size_t>(file.Size()), "more\r\n"};
    });
  }
  EXPECT_TRUE(slices.empty());
  EXPECT_EQ(clock.MonotonicMicros(), 0);
}

TEST_F(LockWaitTest, AHeldLockIsGivenUpWithError75AfterTheBoundInGrowingSlices) {
  HeldLock held(dir.Path() + "/sj201u.LCK");
  EXPECT_EQ(ErrorOf([&] { FileLock lock(fs, "sj201u.LCK"); }), 75);
  EXPECT_EQ(clock.MonotonicMicros(), 30'000'000);
  ASSERT_GE(slices.size(), 6u);
  EXPECT_EQ(std::vector<int>(slices.begin(), slices.begin() + 6),
            (std::vector<int>{10, 20, 40, 80, 160, 200}));
  for (int ms : slices) EXPECT_LE(ms, 200);

  // The same bound for the appends' locks.
  HeldLock record(dir.Path() + "/SJSCOR.DAT");
  clock.AdvanceMicros(1);
  const int64_t start = clock.MonotonicMicros();
  EXPECT_EQ(ErrorOf([&] { fs.Append("SJSCOR.DAT", "record\r\n"); }), 75);
  EXPECT_EQ(clock.MonotonicMicros() - start, 30'000'000);
  EXPECT_EQ(dir.Read("SJSCOR.DAT"), "");
}

TEST_F(LockWaitTest, ALockFreedDuringTheWaitIsTaken) {
  auto held = std::make_unique<HeldLock>(dir.Path() + "/sj201u.LCK", LOCK_EX);
  onPause = [&](int) {
    if (slices.size() == 4) held.reset();
    return true;
  };
  EXPECT_EQ(ErrorOf([&] { FileLock lock(fs, "sj201u.LCK"); }), 0);
  EXPECT_EQ(slices.size(), 4u);
}

TEST_F(LockWaitTest, ThePauseEndsTheWaitByThrowingOrByGivingUp) {
  HeldLock held(dir.Path() + "/sj201u.LCK");
  onPause = [](int) -> bool { throw std::runtime_error("hang-up"); };
  EXPECT_THROW(FileLock(fs, "sj201u.LCK"), std::runtime_error);
  EXPECT_EQ(slices.size(), 1u);

  onPause = [](int) { return false; };
  EXPECT_EQ(ErrorOf([&] { FileLock lock(fs, "sj201u.LCK"); }), 75);
  EXPECT_EQ(slices.size(), 2u);
}

TEST(LockFileMode, CreatedWithoutOtherUsersAccessAndAnOwnOpenOneClosed) {
  TempDir dir;
  FileSystem fs(dir.Path());
  const mode_t umask = ::umask(022);
  { FileLock lock(fs, "sj201u.LCK"); }
  struct stat st {};
  ASSERT_EQ(::stat((dir.Path() + "/sj201u.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A lock file an earlier run left readable by everyone.
  const std::string old = dir.Write("OLD.LCK", "");
  ASSERT_EQ(::chmod(old.c_str(), 0666), 0);
  { FileLock lock(fs, "OLD.LCK"); }
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  ::umask(umask);
}

}  // namespace
}  // namespace hk
