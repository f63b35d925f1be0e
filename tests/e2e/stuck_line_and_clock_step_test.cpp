// End-to-end runs of the built door against a line that never lets it rest and a clock
// that goes backwards: a telnet client that floods IAC NOP, a BBS whose listener has a
// full backlog, and a wall clock stepped back under libfaketime.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "door_node.hpp"
#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A listening socket on 127.0.0.1 with an ephemeral port and the given backlog.
int Listen(int backlog, sockaddr_in& a) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The door's time from a signal to its end, in milliseconds (-1: still running after 3 s).
int64_t MsToEndAfter(PtyProcess& door, int sig) {
  const int64_t sent = NowMs();
  door.Signal(sig);
  if (door.Wait(3000) == -1) return -1;
  return NowMs() - sent;
}

// A telnet client whose every byte after the menu is IAC NOP, sent as fast as the door
// takes it; a key is put between two whole commands on request.
class FloodingClient {
 public:
  explicit FloodingClient(int fd) : fd_(fd) {}
  ~FloodingClient() {
    Stop();
    close(fd_);
  }
  // Reads until `needle` shows up after `from`, answering cursor-position requests.
  bool WaitFor(const std::string& needle, int timeoutMs, size_t from = 0) {
    const int64_t end = NowMs() + timeoutMs;
    while (out_.find(needle, from) == std::string::npos) {
      if (NowMs() >= end) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return out_.find(needle, from) != std::string::npos;
      out_.append(buf, static_cast<size_t>(n));
      if (out_.find("\x1B[6n") != std::string::npos && !answered_) {
        answered_ = true;
        send(fd_, "\x1B[1;1R", 6, MSG_NOSIGNAL);
      }
    }
    return true;
  }
  void StartFlood() {
    flood_ = std::thread([this] { Flood(); });
  }
  void Key(char key) { key_ = key; }
  void Stop() {
    stop_ = true;
    if (flood_.joinable()) flood_.join();
  }
  const std::string& Output() const { return out_; }
  int64_t Sent() const { return sent_; }

 private:
  void Flood() {
    std::string nops;
    for (int i = 0; i < 32 * 1024; ++i) nops += "\xFF\xF1";
    size_t at = 0;
    while (!stop_) {
      // Only between whole commands: a key never lands inside an IAC NOP.
      if (at == 0 && key_ != 0) {
        const char key = key_.exchange(0);
        send(fd_, &key, 1, MSG_NOSIGNAL);
      }
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = send(fd_, nops.data() + at, nops.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;  // the door is gone
      if (n > 0) {
        sent_ += n;
        at = (at + static_cast<size_t>(n)) % nops.size();
      }
    }
  }
  int fd_;
  std::string out_;
  bool answered_ = false;
  std::thread flood_;
  std::atomic<bool> stop_{false};
  std::atomic<char> key_{0};
  std::atomic<int64_t> sent_{0};
};

// The door on a TELNET line at its menu, the client flooding it with IAC NOP.
struct FloodedDoor {
  DoorNode node;
  sockaddr_in addr{};
  int listener = Listen(4, addr);
  PtyProcess door = node.Start({"TCP=" + std::to_string(ntohs(addr.sin_port)), "TELNET"});
  std::unique_ptr<FloodingClient> client;

  FloodedDoor() {
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    client = std::make_unique<FloodingClient>(accept(listener, nullptr, nullptr));
    close(listener);
    EXPECT_TRUE(client->WaitFor("Quit before playing", 10000)) << client->Output();
    client->StartFlood();
    // Long enough for the door to be deep in the flood.
    door.Drain(1500);
  }
};

TEST(StuckLine, TelnetNopFloodStillAnswersAMenuKey) {
  FloodedDoor f;
  EXPECT_GT(f.client->Sent(), 1 << 20) << "the door did not take the flood in";
  const size_t since = f.client->Output().size();
  const int64_t pressed = NowMs();
  f.client->Key('4');
  EXPECT_TRUE(f.client->WaitFor("Thank you for using", 3000, since)) << f.client->Output();
  f.client->Stop();
  EXPECT_EQ(f.door.Wait(5000), 0);
  RecordProperty("key_to_goodbye_ms", std::to_string(NowMs() - pressed));
}

TEST(StuckLine, TelnetNopFloodEndsWithinASecondOfSigterm) {
  FloodedDoor f;
  const int64_t ms = MsToEndAfter(f.door, SIGTERM);
  EXPECT_GE(ms, 0) << "alive 3 s after SIGTERM";
  EXPECT_LT(ms, 1000);
}

// A BBS that listens but never accepts, its backlog full: the door's connect is never
// answered. It gives up after its bound with error 75 (reported, then the normal end's
// code after the error screen's 2-second pause), or at once on SIGTERM.
TEST(StuckLine, FullTcpBacklogEndsOnSigtermAndGivesUpAfterTheBound) {
  sockaddr_in addr{};
  const int listener = Listen(0, addr);
  ASSERT_GE(listener, 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    (void)connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(c);
  }
  usleep(100000);
  const std::string tcp = "TCP=" + std::to_string(ntohs(addr.sin_port));
  {
    DoorNode node;
    PtyProcess door = node.Start({tcp});
    door.Drain(1000);
    ASSERT_TRUE(door.Running());
    const int64_t ms = MsToEndAfter(door, SIGTERM);
    EXPECT_GE(ms, 0) << "alive 3 s after SIGTERM";
    EXPECT_LT(ms, 1000);
  }
  {
    DoorNode node;
    const int64_t started = NowMs();
    PtyProcess door = node.Start({tcp});
    const int status = door.Wait(10000);
    const int64_t took = NowMs() - started;
    EXPECT_NE(status, -1) << "still connecting after 10 s";
    EXPECT_EQ(status, 0);
    EXPECT_GE(took, 5000 + 2000);
    EXPECT_LT(took, 5000 + 2000 + 1500);
    EXPECT_NE(ReadFile(node.dir.Path() + "/HATCHKIT.ERR").find("75"), std::string::npos);
  }
  for (const int c : fillers) close(c);
  close(listener);
}

constexpr char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The wall clock steps back while the caller sits at the menu (libfaketime re-reads the
// offset file at every call; the monotonic clock is left alone, as a real step leaves it).
// The caller stays and DOOR.SYS gets the minutes a run of a few seconds leaves of 45.
TEST(ClockStep, SteppedBackWallClockKeepsTheCallerAndWritesTheMinutes) {
  if (!std::filesystem::exists(kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  for (const char* step : {"-30s", "-3600s"}) {
    SCOPED_TRACE(step);
    DoorNode node;
    const std::string offset = node.dir.Write("faketime.rc", "+0s\n");
    std::vector<std::string> argv{SPLITJACK_DYNAMIC_BINARY, node.config, "STDIO"};
    PtyProcess door(argv, node.dir.Path(),
                    {std::string("LD_PRELOAD=") + kFakeTime, "FAKETIME_TIMESTAMP_FILE=" + offset,
                     "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1",
                     // The sanitizer build's runtime must otherwise come first.
                     "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    size_t from = 0;
    ASSERT_TRUE(door.WaitFor("Quit before playing", 10000, from)) << door.Output();
    from = door.Output().size();
    // Renamed into place, so that no read sees the file half written.
    std::filesystem::rename(node.dir.Write("faketime.new", std::string(step) + "\n"), offset);
    // The time checks run every second; two of them pass with the caller still there.
    door.Drain(2500);
    ASSERT_TRUE(door.Running()) << door.Output().substr(from);
    EXPECT_EQ(door.Output().find("Keyboard timeout", from), std::string::npos);
    door.Send("4");
    ASSERT_TRUE(door.WaitFor("Thank you for using", 5000, from)) << door.Output().substr(from);
    EXPECT_EQ(door.Wait(5000), 0);
    const std::vector<std::string> lines = SplitLines(ReadFile(node.doorSys));
    ASSERT_EQ(lines.size(), 52u);
    // 45 given; the run may have begun one minute more.
    EXPECT_TRUE(lines[18] == "45" || lines[18] == "44") << lines[18];
  }
}

}  // namespace
}  // namespace hk::test
