// `splitjack serve` with a door that will not die: one that ignores the hang-up signal and
// runs on after its caller has gone. The server hangs it up, kills it when it still does
// not end, frees its node, and stays up for the next caller; a stop does the same.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/serve_site.hpp"

namespace hk::test {
namespace {

// A door that greets its caller on the socket and then ignores every hang-up.
constexpr char kStubbornDoor[] =
    "#!/bin/sh\n"
    "trap '' HUP TERM\n"
    "printf 'stubborn door\\r\\n' >&3\n"
    "while :; do sleep 1; done\n";

TEST(ServeStubbornDoor, IsHungUpThenKilledAndItsNodeFreed) {
  ServeSite site;
  const std::string door = site.root.Write("stubborn.sh", kStubbornDoor);
  ::chmod(door.c_str(), 0755);
  site.Configure("nodes = 1\nhangup_seconds = 1\ndoor = " + door + "\n");
  ASSERT_TRUE(site.Start()) << site.Log();
  {
    RLoginCaller c(site.port);
    c.Handshake(kBoardSecret, "Gone");
    ASSERT_TRUE(c.WaitFor("stubborn door", 10000)) << site.Log();
  }
  // The caller has gone: a second after, the hang-up; ten seconds after that, the kill.
  ASSERT_TRUE(site.WaitLog(
      "node 1: Gone@CNET: the caller's connection ended but the door did not; hanging up", 5000))
      << site.Log();
  ASSERT_TRUE(site.WaitLog("node 1: Gone@CNET: the door did not end; killed", 15000)) << site.Log();
  ASSERT_TRUE(site.WaitLog("node 1: Gone@CNET ended: killed by signal 9", 5000)) << site.Log();
  // The one node is free again.
  RLoginCaller next(site.port);
  next.Handshake(kBoardSecret, "Next");
  ASSERT_TRUE(next.WaitFor("stubborn door", 10000)) << site.Log();
  EXPECT_TRUE(site.WaitLog("node 1: rlogin caller Next@CNET", 5000));

  // A stop with this door on the node: the grace, the hang-up, the kill, then the end.
  site.server->Signal(SIGTERM);
  EXPECT_TRUE(next.WaitClosed(10000));
  EXPECT_EQ(site.server->Wait(20000), 0) << site.Log();
  const std::string& log = site.Log();
  EXPECT_NE(log.find("node 1: Next@CNET: the server is stopping; hanging up"), std::string::npos)
      << log;
  EXPECT_NE(log.find("node 1: Next@CNET ended: killed by signal 9"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

}  // namespace
}  // namespace hk::test
