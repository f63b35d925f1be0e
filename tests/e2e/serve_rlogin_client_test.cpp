// `splitjack serve` with Debian's own RLogin client (rsh-redone's rlogin) as a board's
// outbound RLogin: it sends the local account's name as client-user and `-l NAME` as
// server-user, so it runs under a local account named as the board's secret.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/user_database.hpp"
#include "serve_site.hpp"

namespace hk::test {
namespace {

constexpr char kRlogin[] = "/usr/bin/rlogin";
// The account the client runs under: its name is what the board's client-user carries.
constexpr char kAccount[] = "sjboardkey";

// A local account for the test's length.
struct LocalAccount {
  explicit LocalAccount(const std::string& name) : name_(name) {
    CommandOutput("userdel " + name_ + " 2>/dev/null; useradd -M -N -r -s /usr/sbin/nologin " +
                  name_);
  }
  ~LocalAccount() { CommandOutput("userdel " + name_ + " 2>/dev/null"); }
  std::string name_;
};

TEST(ServeRlogin, DebiansRloginPlaysAWholeGameAndTheRecordCarriesTheBoardsTag) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the local account";
  if (::access(kRlogin, X_OK) != 0) GTEST_SKIP() << "no rlogin (Debian package rsh-redone-client)";
  LocalAccount account(kAccount);
  const auto uid = LocalUserId(kAccount);
  ASSERT_TRUE(uid) << "useradd " << kAccount << " failed";

  ServeSite site;
  // The secret rides in client-user: the account's name. Stored in clear, the
  // configuration is the server user's own and 0600.
  site.root.Write("serve.conf",
                  "game = game\nuser = " + site.userName +
                      "\nlisten = rlogin 127.0.0.1:" + std::to_string(site.port) +
                      "\ngrace = 2\n[board CNET]\nname = Combat Net\naddress = 127.0.0.1\n"
                      "secret = " +
                      kAccount + "\nfields = secret,name\n");
  ::chmod(site.config.c_str(), 0600);
  ::chown(site.config.c_str(), site.user, static_cast<gid_t>(-1));
  ASSERT_TRUE(site.Start()) << site.Log();

  PtyProcess rlogin(
      {"/usr/bin/setpriv", "--reuid=" + std::to_string(*uid), "--regid=65534", "--clear-groups",
       kRlogin, "-l", "Alice", "-p", std::to_string(site.port), "127.0.0.1"},
      site.root.Path(), {"TERM=ansi"});
  ASSERT_TRUE(PlayWholeGame(rlogin, 20000)) << rlogin.Output() << site.Log();
  EXPECT_GE(rlogin.Wait(15000), 0) << rlogin.Output();
  ASSERT_TRUE(site.WaitLog("node 1: Alice@CNET ended: exit code 0", 10000)) << site.Log();
  EXPECT_NE(site.Log().find("rlogin caller Alice@CNET (board CNET, speed"), std::string::npos);
  EXPECT_EQ(site.Log().find(kAccount), std::string::npos) << "the secret reached the log";
  EXPECT_NE(site.PlayerFile().find("Alice@CNET\r\n"), std::string::npos) << site.PlayerFile();
}

}  // namespace
}  // namespace hk::test
