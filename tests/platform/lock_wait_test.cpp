// Waits for a lock that another door run holds: bounded on the given clock, in growing
// short slices, ended early by the pause; no wait at all when nobody holds it, and none
// for the appends, which take no lock. Lock files are private to the door's users; one
// that is not, or that someone read-locks, is replaced, but never while a door run holds it.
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

// A lock someone else holds on the whole file: an open file description of its own, as
// another process would have. A door run's is a write lock; a read lock is what any
// reader of the file could take.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path, short type = F_WRLCK)
      : fd_(::open(path.c_str(), (type == F_WRLCK ? O_RDWR : O_RDONLY) | O_CREAT, 0600)) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &range), 0);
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
}

TEST_F(LockWaitTest, AppendsTakeNoLockThatAnyoneCouldHold) {
  // Whatever anyone holds on the data files themselves: flocks, range locks.
  dir.Write("SJSCOR.DAT", "");
  dir.Write("HATCHKIT.ERR", "");
  const std::string log = dir.Path() + "/HATCHKIT.ERR";
  const int shared = ::open(log.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(shared, LOCK_SH | LOCK_NB), 0);
  HeldLock read(dir.Path() + "/SJSCOR.DAT", F_RDLCK);
  HeldLock write(log);
  fs.Append("HATCHKIT.ERR", "one note\r\n");
  fs.Append("HATCHKIT.ERR", "another\r\n");
  fs.RewriteTail("SJSCOR.DAT", [](const FileReader&) { return FileTail{0, "record\r\n"}; });
  EXPECT_TRUE(slices.empty());
  EXPECT_EQ(dir.Read("HATCHKIT.ERR"), "one note\r\nanother\r\n");
  EXPECT_EQ(dir.Read("SJSCOR.DAT"), "record\r\n");
  ::close(shared);
}

TEST_F(LockWaitTest, ALockFreedDuringTheWaitIsTaken) {
  auto held = std::make_unique<HeldLock>(dir.Path() + "/sj201u.LCK");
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

// The group of a directory.
gid_t GroupOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_gid;
}

TEST(LockFileMode, CreatedPrivateWhateverTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}, mode_t{000}}) {
    TempDir dir;
    FileSystem fs(dir.Path());
    const mode_t old = ::umask(mask);
    { FileLock lock(fs, "sj201u.LCK"); }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir.Path() + "/sj201u.LCK").c_str(), &st), 0);
    // The directory's group may use it with the door; nobody else can open it.
    EXPECT_EQ(st.st_mode & 07777, 0660u) << std::oct << mask;
    EXPECT_EQ(st.st_gid, GroupOf(dir.Path()));
    EXPECT_TRUE(dir.Has("sj201u.LCK"));
    EXPECT_FALSE(dir.Has("sj201u.LCK.new"));
  }
}

// Lock files no door may trust, each with a reader that opened it before: the lock is
// taken at once on a private file put in its place, and the note says so.
TEST_F(LockWaitTest, ALockFileOthersCouldHoldIsReplacedByAPrivateOne) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    mode_t mode;
    uid_t owner;
    bool needsRoot;
  } cases[] = {
      {"readable by every user (an older door's 0644)", 0644, static_cast<uid_t>(-1), false},
      {"open to every user", 0666, static_cast<uid_t>(-1), false},
      {"private-looking, read-locked by one who opened it before", 0600, static_cast<uid_t>(-1),
       false},
      {"another user's", 0600, 65534, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    const std::string path = dir.Write("GAME.LCK", "");
    ASSERT_EQ(::chmod(path.c_str(), c.mode == 0600 ? 0644 : c.mode), 0);
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    {
      HeldLock reader(path, F_RDLCK);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      ASSERT_EQ(::chown(path.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
      std::vector<std::string> notes;
      fs.SetNoteHandler([&](const std::string& n) { notes.push_back(n); });
      slices.clear();
      {
        FileLock lock(fs, "GAME.LCK");
        EXPECT_TRUE(slices.empty());
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_NE(now.st_ino, old.st_ino);
        EXPECT_EQ(now.st_mode & 07777, 0660u);
        EXPECT_EQ(now.st_uid, ::geteuid());
        // The new file is the one locked: another door run's lock waits.
        const int other = ::open(path.c_str(), O_RDWR);
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        EXPECT_NE(::fcntl(other, F_OFD_SETLK, &range), 0);
        ::close(other);
      }
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_NE(notes[0].find("replaced the lock file " + path), std::string::npos) << notes[0];
    }
    EXPECT_FALSE(dir.Has("GAME.LCK.new"));
    ::unlink(path.c_str());
  }
}

TEST_F(LockWaitTest, ALockFileMadeWideWhileADoorRunHoldsItIsReplacedOnlyOnceItIsFree) {
  auto first = std::make_unique<FileLock>(fs, "sj201u.LCK");
  const std::string path = dir.Path() + "/sj201u.LCK";
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  struct stat old {};
  ASSERT_EQ(::stat(path.c_str(), &old), 0);
  size_t freedAfter = 0;
  onPause = [&](int) {
    // While the first holds it, the old file stays where it is.
    struct stat now {};
    EXPECT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino);
    if (slices.size() == 3) {
      first.reset();
      freedAfter = slices.size();
    }
    return true;
  };
  FileLock second(fs, "sj201u.LCK");
  EXPECT_EQ(freedAfter, 3u);
  EXPECT_EQ(slices.size(), 3u);
  struct stat now {};
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_mode & 07777, 0660u);
}

}  // namespace
}  // namespace hk
