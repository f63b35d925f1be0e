// The built door on a TELNET line: a key behind 8 KiB of IAC NOP, sent in one write, is
// answered at once, not after the door's next one-second wake-up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_node.hpp"
#include "support/pty_process.hpp"

namespace hk::test {
namespace {

int64_t NowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The BBS's side of the TCP=port line: what the door sends, read as it comes.
class TelnetClient {
 public:
  explicit TelnetClient(int fd) : fd_(fd) {}
  ~TelnetClient() { close(fd_); }
  // Reads until `needle` shows up after `from`, answering the ANSI probe.
  bool WaitFor(const std::string& needle, int timeoutMs, size_t from) {
    const int64_t end = NowMicros() + timeoutMs * 1000LL;
    while (out_.find(needle, from) == std::string::npos) {
      const int64_t left = (end - NowMicros()) / 1000;
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 50))) <= 0) continue;
      char buf[8192];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      out_.append(buf, static_cast<size_t>(n));
      if (!answered_ && out_.find("\x1B[6n") != std::string::npos) {
        answered_ = true;
        send(fd_, "\x1B[1;1R", 6, MSG_NOSIGNAL);
      }
    }
    return true;
  }
  void Send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  }
  size_t Size() const { return out_.size(); }
  const std::string& Output() const { return out_; }

 private:
  int fd_;
  std::string out_;
  bool answered_ = false;
};

TEST(TelnetCommandFlood, KeyBehindEightKilobytesOfNopIsAnsweredAtOnce) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  DoorNode node;
  PtyProcess door = node.Start({"TCP=" + std::to_string(ntohs(addr.sin_port)), "TELNET"});
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  TelnetClient client(accept(listener, nullptr, nullptr));
  close(listener);
  // The menu comes after both probes; what follows it is the prompt.
  ASSERT_TRUE(client.WaitFor("Quit before playing", 10000, 0)) << client.Output();
  client.WaitFor("\x01", 300, client.Size());  // takes what is still on its way

  std::string flood;
  for (int i = 0; i < 4096; ++i) flood += "\xFF\xF1";
  // Letters are echoed and refused: the menu asks again, and the next round can start.
  std::vector<int64_t> micros;
  for (int round = 0; round < 20; ++round) {
    const char key = "xyz"[round % 3];
    const size_t since = client.Size();
    const int64_t sent = NowMicros();
    client.Send(flood + key);
    ASSERT_TRUE(client.WaitFor(std::string(1, key), 3000, since)) << "round " << round;
    micros.push_back(NowMicros() - sent);
    client.WaitFor("\x01", 10, client.Size());  // the menu's prompt again
    door.Drain(2);                              // and the sysop's screen
  }
  std::sort(micros.begin(), micros.end());
  const int64_t median = micros[micros.size() / 2];
  RecordProperty("median_us", std::to_string(median));
  RecordProperty("max_us", std::to_string(micros.back()));
  EXPECT_LT(median, 50000) << "median " << median << " us";
  // Well under the second a stranded key waited for; a loaded machine may slow a round.
  EXPECT_LT(micros.back(), 250000) << "slowest " << micros.back() << " us";
  door.Signal(SIGTERM);
  EXPECT_NE(door.Wait(3000), -1);
}

}  // namespace
}  // namespace hk::test
