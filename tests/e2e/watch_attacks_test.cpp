// The sysop's seat of the built door under attack, as `tools/torture --only watch` plays
// it with small counts: another user's watch directory and listener refused by
// `splitjack watch` with nothing of theirs on its terminal and no key sent to them, while
// root watches a node of the door's user; the listing's minutes are the status row's;
// eight silent connections keep no watcher out; what is in the socket's place survives;
// a bad node number leaves the node unwatched with one note while the game runs; a
// refused user is noted once.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/test_door.hpp"

namespace hk::test {
namespace {

TEST(WatchAttacks, TheTortureScenarioPasses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play the outside user and the door's user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  const std::string out = CommandOutput("'" + std::string(SPLITJACK_SOURCE_DIR) +
                                        "/tools/torture' --only watch --runs 5 --binary '" +
                                        SPLITJACK_BINARY + "' 2>&1; echo \"exit $?\"");
  EXPECT_NE(out.find("  ok    watch: 5 of 5 attacks on the watcher refused"), std::string::npos)
      << out;
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
}

}  // namespace
}  // namespace hk::test
