// Group membership as the file system and the watcher both decide it from the local
// user database, on small database texts.
#include "platform/user_database.hpp"

#include <gtest/gtest.h>

#include <string>

namespace hk {
namespace {

constexpr char kPasswd[] =
    "root:x:0:0:root:/root:/bin/sh\n"
    "door:x:1000:1000::/home/door:/bin/sh\n"
    "sysop:x:1001:1001::/home/sysop:/bin/sh\n"
    "short:x:1002\n"
    "short:x:1002:1002::/home/short:/bin/sh\n"
    "zero:x:01003:1003::/home/zero:/bin/sh\n"
    "dup:x:1004:2000::/:/bin/sh\n"
    "dup2:x:1004:1004::/:/bin/sh\n"
    "last:x:1005:1005::/:/bin/sh";  // no newline at the end

constexpr char kGroup[] =
    "root:x:0:\n"
    "games:x:500:door,,sysop\n"
    "games:x:500:short\n"
    "wide:x:0600:zero\n"
    "prefix:x:700:doorman,sysop2\n"
    "named:x:800:dup2\n"
    "tail:x:900:last";

TEST(UserDatabase, MembershipRule) {
  struct Case {
    const char* what;
    uid_t uid;
    gid_t gid;
    bool member;
  };
  const Case cases[] = {
      {"primary group", 1000, 1000, true},
      {"listed in the group", 1000, 500, true},
      {"listed after an empty entry", 1001, 500, true},
      {"listed on a second line of the group", 1002, 500, true},
      {"a short passwd line is skipped for the full one", 1002, 1002, true},
      {"ids compared as numbers", 1003, 1003, true},
      {"a group id with a leading zero", 1003, 600, true},
      {"a name that only begins like a member", 1000, 700, false},
      {"not listed", 0, 500, false},
      {"the first line of a uid decides its name", 1004, 800, false},
      {"the first line of a uid decides its primary group", 1004, 2000, true},
      {"a last line without its newline", 1005, 900, true},
      {"an unknown user", 4242, 500, false},
      {"an unknown group", 1000, 4242, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MemberOfIn(kPasswd, kGroup, c.uid, c.gid), c.member) << c.what;
}

TEST(UserDatabase, DoorUsersOfCountsTheGroupOnlyForAMember) {
  // Users the build machine's database does not know: what the rule says without it.
  const DoorUsers noGroup = DoorUsersOf(4242424, std::nullopt);
  EXPECT_TRUE(noGroup.Includes(0));
  EXPECT_TRUE(noGroup.Includes(4242424));
  EXPECT_FALSE(noGroup.Includes(4242425));
  EXPECT_FALSE(DoorUsersOf(4242424, 0).group.has_value());  // an unknown user is in no group
  EXPECT_TRUE(FileDoorUsers(4242).group.has_value());       // the directory's group always
}

}  // namespace
}  // namespace hk
