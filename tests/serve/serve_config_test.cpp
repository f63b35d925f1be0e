/*
 * Checks how the text of a server configuration becomes settings, which defaults fill the gaps,
 * and which mistakes are refused with a reason. The tests hand ReadServeConfig the text together
 * with a path, which serves to resolve relative directories, and get back either a configuration
 * or nothing plus a message in why. The address tests cover the canonical spelling that board
 * addresses are stored in.
 */
#include "serve/serve_config.hpp"

#include <gtest/gtest.h>

#include <string>

namespace hk::serve {
namespace {

TEST(ServeConfig, ReadsTheServerAndItsBoards) {
  // The first line ends in CR LF and the others in LF alone, so both endings are covered. Settings
  // after a [board] line belong to that board until the next one.
  const std::string text =
      "# the server\r\n"
      "game = games/sj\n"
      "nodes = 12\n"
      "minutes = 45\n"
      "listen = rlogin 127.0.0.1:5513\n"
      "listen = rlogin [::1]:5514\n"
      "listen = rlogin 6000\n"
      "caller_name = [tag]name\n"
      "sysop = Pat Q Sysop\n"
      "[board CNET]\n"
      "name = Combat Net\n"
      "address = ::ffff:10.1.2.3\n"
      "address = 2001:db8::0:1\n"
      "secret = plain\n"
      "fields = name,secret\n"
      "name_prefix = CN\n"
      "[board B2]\n"
      "address = 10.0.0.9\n"
      "secret_hash = $argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA\n";
  std::string why;
  const auto c = ReadServeConfig(text, "/etc/splitjack/serve.conf", why);
  ASSERT_TRUE(c) << why;
  // A relative game directory is taken from the directory of the configuration file, and the node
  // directory defaults to a place inside the game's.
  EXPECT_EQ(c->gameDirectory, "/etc/splitjack/games/sj");
  EXPECT_EQ(c->nodeDirectory, "/etc/splitjack/games/sj/nodes");
  EXPECT_EQ(c->nodes, 12);
  EXPECT_EQ(c->minutes, 45);
  ASSERT_EQ(c->listens.size(), 3u);
  // The brackets only separate an IPv6 address from its port and are not kept. A listen line with
  // just a port, like 6000, means every IPv4 address.
  EXPECT_EQ(c->listens[1].address, "::1");
  EXPECT_EQ(c->listens[1].port, 5514);
  EXPECT_EQ(c->listens[2].address, "0.0.0.0");
  EXPECT_EQ(c->callerForm, CallerForm::tagInBrackets);
  EXPECT_EQ(c->sysopFirst, "Pat");
  // The name is split at its first space, so everything after "Pat" is the last name.
  EXPECT_EQ(c->sysopLast, "Q Sysop");
  ASSERT_EQ(c->boards.size(), 2u);
  const Board& b = c->boards[0];
  EXPECT_EQ(b.name, "Combat Net");
  // An IPv4 address written in its IPv6-mapped form is stored as plain IPv4, and runs of zero
  // groups are shortened.
  EXPECT_EQ(b.addresses, (std::vector<std::string>{"10.1.2.3", "2001:db8::1"}));
  EXPECT_FALSE(b.secretIsHash);
  EXPECT_FALSE(b.secretInClientUser);
  EXPECT_EQ(b.namePrefix, "CN");
  EXPECT_TRUE(c->boards[1].secretIsHash);
  // Without a fields line the secret comes first, and without a name line the tag serves as the
  // name.
  EXPECT_TRUE(c->boards[1].secretInClientUser);
  EXPECT_EQ(c->boards[1].name, "B2");
  EXPECT_TRUE(c->AnyPlainSecret());
}

TEST(ServeConfig, DefaultsListenAboveThePrivilegedPortsAndKeepAccountsBesideTheGame) {
  std::string why;
  const auto c = ReadServeConfig("game = /var/lib/splitjack/game/\n", "x", why);
  ASSERT_TRUE(c) << why;
  // The accounts go beside the game directory, not inside it, although the path given for the game
  // ends in a slash.
  EXPECT_EQ(c->accountsPath, "/var/lib/splitjack/accounts");
  EXPECT_EQ(c->telnetTag, "TN");
  const auto named = ReadServeConfig("game = g\naccounts = acc\n", "/etc/sj/serve.conf", why);
  ASSERT_TRUE(named) << why;
  EXPECT_EQ(named->accountsPath, "/etc/sj/acc");
  ASSERT_EQ(c->listens.size(), 1u);
  EXPECT_GT(c->listens[0].port, 1024);
  EXPECT_EQ(c->listens[0].kind, "rlogin");
}

TEST(ServeConfig, RefusesWhatItCannotRunSafely) {
  // Several texts have more than one fault, which fixes the order of checks: a bad secret_hash is
  // reported although its board also lacks an address, so values are judged as they are read and
  // completeness afterwards.
  const struct {
    std::string text;
    std::string why;
  } cases[] = {
      {"nodes = 4\n", "no game directory"},
      {"game = /g\nnodes = 0\n", "line 2: nodes is 1-999"},
      {"game = /g\nnodes = 4x\n", "nodes is 1-999"},
      {"game = /g\nlisten = ssh 22\n", "neither rlogin nor telnet"},
      {"game = /g\nlisten = rlogin host:513\n", "no numeric address"},
      {"game = /g\nlisten = rlogin 1.2.3.4:99999\n", "not 1-65535"},
      {"game = /g\nlisten rlogin 513\n", "key = value"},
      {"game = /g\ncolour = red\n", "unknown setting colour"},
      {"game = /g\ndoor = splitjack\n", "absolute path"},
      {"game = /g\n[board]\n", "[board TAG]"},
      {"game = /g\n[board A@B]\n", "tag is 1-12"},
      {"game = /g\n[board A]\naddress = 1.2.3.4\nsecret = x\n[board A]\n", "appears twice"},
      {"game = /g\n[board A]\naddress = 1.2.3.4\n", "board A has no secret"},
      {"game = /g\n[board A]\nsecret = x\n", "board A has no address"},
      {"game = /g\n[board A]\naddress = example.org\n", "no numeric address"},
      {"game = /g\n[board A]\nsecret_hash = x\n", "secret_hash is the text"},
      {"game = /g\n[board A]\nsecret = \n", "an empty secret"},
      {"game = /g\n[board A]\nfields = name\n", "fields is secret,name or name,secret"},
      {"game = /g\n[board A]\nnodes = 3\n", "unknown board setting nodes"},
      {"game = /g\ncaller_name = tag:name\n", "caller_name is"},
      {"game = /g\n[board TN]\naddress = 1.2.3.4\nsecret = x\n",
       "board TN has the telnet players' tag"},
      {"game = /g\ntelnet_tag = T@\n", "telnet_tag is 1-12"},
      {"game = /g\nlogin_seconds = 1\n", "login_seconds is 5-3600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    EXPECT_FALSE(ReadServeConfig(c.text, "x", why));
    // Only a fragment is looked for, so the wording around it can change without breaking the
    // test.
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(ServeConfig, CanonicalAddresses) {
  EXPECT_EQ(CanonicalAddress("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(CanonicalAddress("::ffff:127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(CanonicalAddress("2001:DB8:0::1"), "2001:db8::1");
  // The old short form of an IPv4 address is refused like a host name; an empty result means the
  // text is not a numeric address.
  EXPECT_EQ(CanonicalAddress("127.1"), "");
  EXPECT_EQ(CanonicalAddress("localhost"), "");
}

}  // namespace
}  // namespace hk::serve
