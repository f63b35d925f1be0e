// The command line's words as a BBS gives them: a configuration file whose path holds
// the letters of a keyword (a "local" or a "telnet" directory) makes none.
#include <string>

#include <gtest/gtest.h>

#include "door_node.hpp"

namespace hk::test {
namespace {

TEST(CommandLineWords, AConfigurationUnderLocalOrTelnetDirectoriesIsAPlainStdioRun) {
  for (const char* configName : {"usr/local/etc/node1.cfg", "srv/telnet/node1.cfg"}) {
    SCOPED_TRACE(configName);
    DoorNode node(configName);
    const std::string before = ReadFile(node.doorSys);
    PtyProcess door = node.Start({"Stdio"});
    size_t at = 0;
    // The caller gets the start-up and the menu: no local run, and no telnet negotiation
    // (it would come first, as IAC bytes).
    ASSERT_TRUE(Reply(door, at, "Quit before playing", "4")) << door.Output();
    EXPECT_EQ(door.Output().substr(0, 6), "\x0C \x1B[6n");
    EXPECT_EQ(door.Output().find('\xFF'), std::string::npos);
    EXPECT_EQ(door.Wait(10000), 0);
    // A remote run's orderly end writes the drop file back; a local run would not.
    EXPECT_NE(ReadFile(node.doorSys), before);
  }
}

}  // namespace
}  // namespace hk::test
