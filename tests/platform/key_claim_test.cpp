// Claims on keys in one shared claim file: a key held by one holder is refused to the
// next until it is let go, other keys stay free meanwhile, the file stays empty, and a
// claim goes with the process that held it however it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

using test::TempDir;

struct KeyClaimTest : ::testing::Test {
  TempDir dir;
  FileSystem fs{dir.Path()};
  bool Free(const std::string& key) { return KeyClaim(fs, "sj201u.CLM", key, "sj201u.LCK").Held(); }
};

TEST_F(KeyClaimTest, AHeldKeyIsRefusedUntilLetGoWhileOtherKeysStayFree) {
  auto first = std::make_unique<KeyClaim>(fs, "SJ201U.CLM", "Night Owl", "sj201u.LCK");
  ASSERT_TRUE(first->Held());
  EXPECT_FALSE(Free("Night Owl"));
  // Names that differ in case, blanks or length are other keys.
  for (const char* other : {"night owl", "Night Owl ", "Night Ow", "", "Night Owl\x01"})
    EXPECT_TRUE(Free(other)) << '"' << other << '"';
  first.reset();
  EXPECT_TRUE(Free("Night Owl"));
  EXPECT_EQ(dir.Read("sj201u.CLM"), "");
}

TEST_F(KeyClaimTest, AClaimGoesWithAKilledHolder) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const KeyClaim claim(fs, "sj201u.CLM", "Night Owl", "sj201u.LCK");
    const char held = claim.Held() ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_FALSE(Free("Night Owl"));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(Free("Night Owl"));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(KeyClaimFile, CreatedForTheDirectorysGroupWhateverTheUmaskNeverForOthers) {
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}, mode_t{000}}) {
    TempDir dir;
    FileSystem fs(dir.Path());
    const mode_t old = ::umask(mask);
    { KeyClaim claim(fs, "sj201u.CLM", "Night Owl", "sj201u.LCK"); }
    ::umask(old);
    struct stat st {
    }, d{};
    ASSERT_EQ(::stat((dir.Path() + "/sj201u.CLM").c_str(), &st), 0);
    ASSERT_EQ(::stat(dir.Path().c_str(), &d), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u) << std::oct << mask;
    EXPECT_EQ(st.st_gid, d.st_gid);
  }
}

// A read lock someone holds on `length` bytes from `start` of a file (0: all of it),
// through a descriptor of its own opened for reading, as any reader could.
class ReadLock {
 public:
  ReadLock(const std::string& path, off_t start, off_t length)
      : fd_(::open(path.c_str(), O_RDONLY)) {
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &range), 0);
  }
  ~ReadLock() { ::close(fd_); }
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;

 private:
  int fd_;
};

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

TEST_F(KeyClaimTest, AClaimFileOthersCouldLockIsReplacedAndClaimsStillExclude) {
  const std::string path = dir.Path() + "/sj201u.CLM";
  const off_t byte = ClaimOffset("Night Owl");
  const struct {
    const char* what;
    mode_t opened, now;   // the mode when the reader opened it, and now
    off_t start, length;  // what the reader read-locks (0, 0: nothing)
    uid_t owner;
  } cases[] = {
      {"an older door's 0644 file read-locked whole", 0644, 0644, 0, 0, static_cast<uid_t>(-1)},
      {"tightened to 0660 after a reader opened it, the caller's byte locked", 0644, 0660, byte, 1,
       static_cast<uid_t>(-1)},
      {"open to every user, no lock", 0666, 0666, -1, 0, static_cast<uid_t>(-1)},
      {"another user's", 0644, 0640, 0, 0, 65534},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner != static_cast<uid_t>(-1) && ::geteuid() != 0) continue;
    ::unlink(path.c_str());
    dir.Write("sj201u.CLM", "");
    ASSERT_EQ(::chmod(path.c_str(), c.opened), 0);
    const ino_t old = InodeOf(path);
    std::unique_ptr<ReadLock> reader;
    if (c.start >= 0) reader = std::make_unique<ReadLock>(path, c.start, c.length);
    ASSERT_EQ(::chmod(path.c_str(), c.now), 0);
    ASSERT_EQ(::chown(path.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    std::vector<std::string> notes;
    fs.SetNoteHandler([&](const std::string& n) { notes.push_back(n); });

    const KeyClaim claim(fs, "sj201u.CLM", "Night Owl", "sj201u.LCK");
    EXPECT_EQ(claim.Result(), KeyClaim::Outcome::kHeld);
    EXPECT_NE(InodeOf(path), old);
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("replaced the claim file " + path), std::string::npos) << notes[0];
    // The same caller on a second node: refused; another caller: free.
    EXPECT_EQ(KeyClaim(fs, "sj201u.CLM", "Night Owl", "sj201u.LCK").Result(),
              KeyClaim::Outcome::kHeldElsewhere);
    EXPECT_TRUE(Free("Day Owl"));
  }
}

TEST_F(KeyClaimTest, AWideClaimFileWithClaimsOnItStaysAndKeepsExcluding) {
  const std::string path = dir.Path() + "/sj201u.CLM";
  const KeyClaim playing(fs, "sj201u.CLM", "Early Bird", "sj201u.LCK");
  ASSERT_TRUE(playing.Held());
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const ino_t old = InodeOf(path);
  std::vector<std::string> notes;
  fs.SetNoteHandler([&](const std::string& n) { notes.push_back(n); });

  // Not replaced while a claim is held on it: the claims stay on the one file.
  EXPECT_EQ(KeyClaim(fs, "sj201u.CLM", "Early Bird", "sj201u.LCK").Result(),
            KeyClaim::Outcome::kHeldElsewhere);
  {
    const KeyClaim other(fs, "sj201u.CLM", "Night Owl", "sj201u.LCK");
    EXPECT_EQ(other.Result(), KeyClaim::Outcome::kHeld);
    EXPECT_EQ(InodeOf(path), old);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("cannot be replaced while claims are held"), std::string::npos);
  }
  // A reader's lock on a caller's byte of it: that claim cannot be taken, and says why.
  {
    const ReadLock reader(path, ClaimOffset("Night Owl"), 1);
    const KeyClaim blocked(fs, "sj201u.CLM", "Night Owl", "sj201u.LCK");
    EXPECT_EQ(blocked.Result(), KeyClaim::Outcome::kUnavailable);
    EXPECT_NE(blocked.Reason().find("cannot be replaced while claims are held"), std::string::npos)
        << blocked.Reason();
  }
  EXPECT_EQ(InodeOf(path), old);
}

TEST(ClaimOffsetTest, KeysMapToTheUpperBitsOfTheirFnv1aHash) {
  // The published 64-bit FNV-1a values: every build of the door must agree on them, since
  // nodes of different versions share one claim file.
  EXPECT_EQ(ClaimOffset(""), static_cast<int64_t>(0xcbf29ce484222325u >> 2));
  EXPECT_EQ(ClaimOffset("a"), static_cast<int64_t>(0xaf63dc4c8601ec8cu >> 2));
  EXPECT_EQ(ClaimOffset("foobar"), static_cast<int64_t>(0x85944171f73967e8u >> 2));
}

}  // namespace
}  // namespace hk
