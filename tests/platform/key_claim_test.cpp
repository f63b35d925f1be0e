// Claims on keys in one shared claim file: a key held by one holder is refused to the
// next until it is let go, other keys stay free meanwhile, the file stays empty, and a
// claim goes with the process that held it however it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/files.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

using test::TempDir;

struct KeyClaimTest : ::testing::Test {
  TempDir dir;
  FileSystem fs{dir.Path()};
  bool Free(const std::string& key) { return KeyClaim(fs, "sj201u.CLM", key).Held(); }
};

TEST_F(KeyClaimTest, AHeldKeyIsRefusedUntilLetGoWhileOtherKeysStayFree) {
  auto first = std::make_unique<KeyClaim>(fs, "SJ201U.CLM", "Night Owl");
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
    const KeyClaim claim(fs, "sj201u.CLM", "Night Owl");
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

TEST(KeyClaimFile, CreatedForTheGroupAsTheUmaskAllowsNeverForOthers) {
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{000}}) {
    TempDir dir;
    FileSystem fs(dir.Path());
    const mode_t old = ::umask(mask);
    { KeyClaim claim(fs, "sj201u.CLM", "Night Owl"); }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir.Path() + "/sj201u.CLM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u & ~mask) << std::oct << mask;
  }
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
