// `splitjack serve` for players without a BBS: Debian's telnet client on the server's
// telnet listener makes an account, logs in and plays a whole game; the record carries
// the telnet players' tag.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "serve_site.hpp"

namespace hk::test {
namespace {

TEST(ServeTelnet, DebiansTelnetMakesAnAccountAndPlaysAWholeGame) {
  if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet (Debian package telnet)";
  ServeSite site;
  const int telnetPort = FreePort();
  site.Configure("listen = telnet 127.0.0.1:" + std::to_string(telnetPort) +
                 "\naccounts = accounts\n");
  // The accounts file is the server user's: the directory it is made in is too.
  ::chown(site.root.Path().c_str(), site.user, static_cast<gid_t>(-1));
  ASSERT_TRUE(site.Start()) << site.Log();
  EXPECT_TRUE(
      site.WaitLog("listening for telnet on 127.0.0.1:" + std::to_string(telnetPort), 5000));

  PtyProcess telnet({"/usr/bin/telnet", "127.0.0.1", std::to_string(telnetPort)}, site.root.Path());
  ASSERT_TRUE(telnet.WaitFor("Name: ", 10000)) << telnet.Output() << site.Log();
  telnet.Send("Tester\r");
  ASSERT_TRUE(telnet.WaitFor("Password: ", 10000)) << telnet.Output();
  telnet.Send("sesame-1\r");
  ASSERT_TRUE(telnet.WaitFor("(or just Enter to go back): ", 10000)) << telnet.Output();
  telnet.Send("sesame-1\r");
  ASSERT_TRUE(PlayWholeGame(telnet, 20000)) << telnet.Output() << site.Log();
  EXPECT_GE(telnet.Wait(15000), 0);
  ASSERT_TRUE(site.WaitLog("Tester@TN ended: exit code 0", 10000)) << site.Log();
  EXPECT_NE(site.PlayerFile().find("Tester@TN\r\n"), std::string::npos) << site.PlayerFile();
  EXPECT_EQ(site.Log().find("sesame"), std::string::npos) << site.Log();
  EXPECT_EQ(telnet.Output().find("sesame"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((site.root.Path() + "/accounts").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, site.user);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace hk::test
