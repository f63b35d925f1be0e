// The telnet login against Debian's telnet client on a pseudo-terminal: what the player
// sees (the name echoed once, the password not at all) and what the client's own
// negotiation gives the login (its window size).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "serve/secret_hash.hpp"
#include "serve/telnet_front.hpp"
#include "serve_test_util.hpp"
#include "support/pty_process.hpp"

namespace hk::serve {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Serves one telnet connection on `listener` with the front, the way the server does
// (the checks run in line here), and tells the client how it ended.
void ServeOne(int listener, AccountStore& accounts, LoginLimiter& limiter) {
  const int c = accept(listener, nullptr, nullptr);
  if (c < 0) return;
  TelnetFrontSettings settings;
  auto front = MakeTelnetFront(accounts, limiter, settings, "127.0.0.1");
  WriteAll(c, front->Start());
  FrontStep step = FrontStep::more;
  char buffer[512];
  while (step == FrontStep::more || step == FrontStep::check) {
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) break;
    const ssize_t n = read(c, buffer, sizeof buffer);
    if (n <= 0) break;
    std::string out;
    step = front->Feed(std::string_view(buffer, static_cast<size_t>(n)), out);
    while (step == FrontStep::check) {
      WriteAll(c, out);
      out.clear();
      step = front->Check(out);
    }
    WriteAll(c, out);
  }
  if (step == FrontStep::admitted) {
    const Admitted& a = front->admitted();
    WriteAll(c, "ADMITTED " + a.player + " " + std::to_string(a.columns) + "x" +
                    std::to_string(a.rows) + " telnet=" + (a.telnet ? "yes" : "no") + "\r\n");
  }
  close(c);
}

TEST(TelnetClientTest, DebiansTelnetMakesAnAccountAndLogsInWithoutShowingThePassword) {
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "Debian's telnet is not installed";
  SetHashLimits(HashLimits::minimum);
  test::TempDir dir;
  AccountStore accounts(dir.File("accounts"));
  LoginLimiter limiter;

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 2), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size), 0);
  const std::string port = std::to_string(ntohs(a.sin_port));

  for (const bool newAccount : {true, false}) {
    std::thread server([&] { ServeOne(listener, accounts, limiter); });
    hk::test::PtyProcess telnet({"/usr/bin/telnet", "127.0.0.1", port}, dir.Path());
    // A window other than the default, for the client to report.
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ioctl(telnet.MasterFd(), TIOCSWINSZ, &ws);

    ASSERT_TRUE(telnet.WaitFor("Name: ", 10000)) << telnet.Output();
    telnet.Send("Tester\r");
    ASSERT_TRUE(telnet.WaitFor("Password: ", 10000)) << telnet.Output();
    telnet.Send("sesame-1\r");
    if (newAccount) {
      ASSERT_TRUE(telnet.WaitFor("(or just Enter to go back): ", 10000)) << telnet.Output();
      telnet.Send("sesame-1\r");
    }
    ASSERT_TRUE(telnet.WaitFor("telnet=yes", 10000)) << telnet.Output();
    server.join();
    telnet.Wait(5000);
    const std::string& seen = telnet.Output();
    // The name echoed by the login alone (no local echo beside it), the password never.
    EXPECT_NE(seen.find("Name: Tester\r\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("sesame"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Welcome, Tester.\r\nADMITTED Tester@TN 100x30 telnet=yes"),
              std::string::npos)
        << seen;
  }
  EXPECT_TRUE(accounts.Find("Tester"));
  close(listener);
}

}  // namespace
}  // namespace hk::serve
