// End-to-end runs as today's BBS software starts the door: DOOR32.SYS with the caller on
// an inherited socket (and the quirks BBSes write), a TCP connection the door makes to
// the BBS on loopback, and raw telnet through a front end with a real telnet client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fd_caller.hpp"
#include "support/pty_process.hpp"
#include "support/pyte_terminal.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

namespace fs = std::filesystem;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The BBS's end of a socket that carries the caller.
class SocketPeer {
 public:
  explicit SocketPeer(int fd) : fd_(fd) {}
  ~SocketPeer() {
    if (fd_ >= 0) close(fd_);
  }
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Reads until `needle` shows up after `from`, answering cursor-position requests.
  bool WaitFor(std::string_view needle, int timeoutMs, size_t from = 0) {
    const int64_t end = NowMs() + timeoutMs;
    while (out_.find(needle, from) == std::string::npos) {
      const int64_t left = end - NowMs();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 50))) <= 0) continue;
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return out_.find(needle, from) != std::string::npos;
      const size_t before = out_.size();
      out_.append(buf, static_cast<size_t>(n));
      if (out_.find("\x1B[6n", before > 3 ? before - 3 : 0) != std::string::npos) Send("\x1B[1;1R");
    }
    return true;
  }
  const std::string& Output() const { return out_; }
  int Fd() const { return fd_; }
  void Close() {
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  std::string out_;
};

// A node directory with the door's data files and a configuration naming `dropName`.
struct Node {
  TempDir dir;
  std::string config;
  explicit Node(const std::string& dropName) {
    for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
      fs::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
    config =
        dir.Write("SPLIT.CFG", dir.Path() + "/" + dropName + "\r\nTest BBS\r\nJane\r\nDoe\r\n");
  }
  std::string DoorSys() {
    return dir.Write("DOOR.SYS",
                     ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
  }
  void Door32(int commType, int handle) {
    dir.Write("door32.sys", std::to_string(commType) + "\r\n" + std::to_string(handle) +
                                "\r\n38400\r\nTest BBS 1.0\r\n7\r\nJohn Smith\r\nNight Owl\r\n"
                                "50\r\n45\r\n1\r\n2\r\n");
  }
};

TEST(ModernBbs, Door32SysPutsTheCallerOnTheInheritedSocket) {
  // Comm type 2 with the handle, and the quirk of comm type 0 with an open socket.
  for (int commType : {2, 0}) {
    Node node("DOOR32.SYS");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    SocketPeer bbs(sv[0]);
    node.Door32(commType, sv[1]);
    {
      PtyProcess door({SPLITJACK_BINARY, node.config}, node.dir.Path());
      close(sv[1]);
      ASSERT_TRUE(bbs.WaitFor("Quit before playing", 10000)) << "type " << commType;
      bbs.Send("4");
      EXPECT_TRUE(bbs.WaitFor("Thank you for using", 5000)) << "type " << commType;
      EXPECT_EQ(door.Wait(5000), 0);
      // The sysop's terminal shows the status rows with the caller's alias-free name.
      EXPECT_NE(door.Output().find("John Smith"), std::string::npos);
    }
    // DOOR32.SYS is read only.
    EXPECT_EQ(ReadFile(node.dir.Path() + "/door32.sys").substr(0, 3),
              std::to_string(commType) + "\r\n");
  }
}

TEST(ModernBbs, Door32SysWithoutAHandleLeavesTheLineToTheCommandLine) {
  Node node("DOOR32.SYS");
  node.Door32(2, -1);
  PtyProcess door({SPLITJACK_BINARY, node.config, "STDIO"}, node.dir.Path());
  ASSERT_TRUE(door.WaitFor("Quit before playing", 10000)) << door.Output();
  door.Send("4");
  EXPECT_TRUE(door.WaitFor("Thank you for using", 5000));
  EXPECT_EQ(door.Wait(5000), 0);
}

// Drop files as ENiGMA½ and WWIV wrote them (and ENiGMA½'s newer stdio form), each run
// as its set-up starts the door. With the caller's word the run is remote whatever the
// port line says: the pseudo-terminal carries the caller's screen, without the sysop's
// status rows. Without a word, ENiGMA½'s newer stdio files (DOOR.SYS `COM0:`, DOOR32.SYS
// comm type 0 with handle 0) make a local run on that terminal.
TEST(ModernBbs, RealBbsDropFilesAsTheirSetUpsStartTheDoor) {
  struct Case {
    const char* fixture;
    bool stdioWord;
    const char* player;
  };
  const Case cases[] = {
      {"enigma/DOOR.SYS", true, "Carol Jones"},
      {"enigma/door32.sys", true, "Carol Jones"},
      {"enigma/after-2026-09/stdio/DOOR.SYS", true, "Carol Jones"},
      {"enigma/after-2026-09/stdio/door32.sys", true, "Carol Jones"},
      {"enigma/after-2026-09/stdio/DOOR.SYS", false, "Carol Jones"},
      {"enigma/after-2026-09/stdio/door32.sys", false, "Carol Jones"},
      {"wwiv/door.sys", true, "Carol Jones"},
      {"wwiv/door32.sys", true, "Carol Jones"},
      {"wwiv/dorinfo1.def", true, "CAROL"},
      {"wwiv/callinfo.bbs", true, "Carol Jones"},
      {"wwiv/chain.txt", true, "Carol Jones"},
  };
  for (const Case& c : cases) {
    const std::string fixture = c.fixture;
    const std::string name = fixture.substr(fixture.rfind('/') + 1);
    Node node(name);
    node.dir.Write(name, ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/" + fixture));
    std::vector<std::string> argv{SPLITJACK_BINARY, node.config};
    if (c.stdioWord) argv.push_back("STDIO");
    PtyProcess door(argv, node.dir.Path());
    ASSERT_TRUE(door.WaitFor("Quit before playing", 10000)) << fixture << door.Output();
    door.Send("1");
    // The board names the player the drop file gives.
    ASSERT_TRUE(door.WaitFor("Player:", 10000)) << fixture << door.Output();
    const size_t player = door.Output().rfind("Player:");
    EXPECT_TRUE(door.WaitFor(c.player, 5000, player)) << fixture << door.Output().substr(player);
    const bool sysopRows = door.Output().find("HOME=Help") != std::string::npos;
    EXPECT_EQ(sysopRows, !c.stdioWord) << fixture;
    if (!c.stdioWord) {
      EXPECT_NE(door.Output().find("(LOCAL)"), std::string::npos) << fixture;
    }
    door.CloseMaster();
    EXPECT_GE(door.Wait(5000), 0) << fixture << ": the door did not end on the hang-up";
  }
}

// A listening socket on 127.0.0.1 with an ephemeral port.
int Listen(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

int Accept(int listener, int timeoutMs) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return -1;
  return accept(listener, nullptr, nullptr);
}

TEST(ModernBbs, TcpRunConnectsToTheBbsOnLoopback) {
  Node node("DOOR.SYS");
  const std::string doorSys = node.DoorSys();
  const std::string before = ReadFile(doorSys);
  int port = 0;
  int listener = Listen(port);
  ASSERT_GE(listener, 0);
  PtyProcess door({SPLITJACK_BINARY, node.config, "TCP=" + std::to_string(port)}, node.dir.Path());
  SocketPeer bbs(Accept(listener, 5000));
  close(listener);
  ASSERT_GE(bbs.Fd(), 0);
  ASSERT_TRUE(bbs.WaitFor("Quit before playing", 10000)) << bbs.Output();
  bbs.Send("4");
  EXPECT_TRUE(bbs.WaitFor("Thank you for using", 5000));
  EXPECT_EQ(door.Wait(5000), 0);
  EXPECT_NE(ReadFile(doorSys), before);
}

TEST(ModernBbs, TelnetLineNegotiatesAndTakesIacIacAsData) {
  Node node("DOOR.SYS");
  node.DoorSys();
  int port = 0;
  int listener = Listen(port);
  ASSERT_GE(listener, 0);
  PtyProcess door({SPLITJACK_BINARY, node.config, "TCP=" + std::to_string(port), "TELNET"},
                  node.dir.Path());
  SocketPeer client(Accept(listener, 5000));
  close(listener);
  ASSERT_GE(client.Fd(), 0);
  // The door offers to echo and to suppress go-ahead.
  ASSERT_TRUE(client.WaitFor("\xFF\xFB\x01", 5000)) << client.Output();
  ASSERT_TRUE(client.WaitFor("\xFF\xFB\x03", 5000)) << client.Output();
  // The client asks for an option the door does not do (terminal type): refused. One
  // command arrives split across two writes.
  size_t mark = client.Output().size();
  client.Send("\xFF\xFD");
  usleep(50000);
  client.Send("\x18");
  EXPECT_TRUE(client.WaitFor("\xFF\xFC\x18", 10000, mark)) << client.Output();
  ASSERT_TRUE(client.WaitFor("Quit before playing", 10000)) << client.Output();
  // IAC IAC in the middle of the typed text is one data byte 255 (never accepted as a
  // key), so the "4" after it still quits.
  client.Send(
      "\xFF\xFF"
      "4");
  EXPECT_TRUE(client.WaitFor("Thank you for using", 5000)) << client.Output();
  EXPECT_EQ(door.Wait(5000), 0);
}

TEST(ModernBbs, RealTelnetClientThroughASocatFrontEnd) {
  Node node("DOOR.SYS");
  const std::string doorSys = node.DoorSys();
  const std::string before = ReadFile(doorSys);
  int port = 0;
  int probe = Listen(port);  // an unused port for the front end
  close(probe);
  const std::string exec =
      std::string("EXEC:") + SPLITJACK_BINARY + " " + node.config + " STDIO TELNET";
  PtyProcess frontEnd(
      {"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", exec},
      node.dir.Path());
  usleep(300000);
  PtyProcess telnet({"/usr/bin/telnet", "127.0.0.1", std::to_string(port)}, node.dir.Path());
  ASSERT_TRUE(telnet.WaitFor("Quit before playing", 10000)) << telnet.Output();
  telnet.Send("4");
  EXPECT_TRUE(telnet.WaitFor("Thank you for using", 5000)) << telnet.Output();
  EXPECT_EQ(frontEnd.Wait(5000), 0);
  EXPECT_NE(ReadFile(doorSys), before);
}

TEST(ModernBbs, DropFilesAsLinuxBbsesWroteThemStartTheDoor) {
  // Each file as its BBS wrote it for a standard-I/O door; the door reaches its menu, quits,
  // and writes the file back with what it read.
  struct Case {
    const char* fixture;
    const char* dropName;
    bool writtenBack;
  };
  const Case cases[] = {
      {"synchronet/stdio/DOOR.SYS", "DOOR.SYS", true},
      {"synchronet/socket/DOOR.SYS", "DOOR.SYS", true},
      {"envy/door.sys", "door.sys", true},
      {"vision3/DOOR.SYS", "DOOR.SYS", true},
      // Comm type 0 and handle -1: only the word STDIO makes the caller remote.
      {"synchronet/stdio/DOOR32.SYS", "DOOR32.SYS", false},
  };
  for (const Case& c : cases) {
    Node node(c.dropName);
    const std::string written = ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/" + c.fixture);
    const std::string path = node.dir.Write(c.dropName, written);
    {
      PtyProcess door({SPLITJACK_BINARY, node.config, "STDIO"}, node.dir.Path());
      ASSERT_TRUE(door.WaitFor("Quit before playing", 10000)) << c.fixture << door.Output();
      door.Send("4");
      EXPECT_TRUE(door.WaitFor("Thank you for using", 5000)) << c.fixture;
      EXPECT_EQ(door.Wait(5000), 0) << c.fixture;
    }
    const std::string after = ReadFile(path);
    if (!c.writtenBack) {
      EXPECT_EQ(after, written) << c.fixture;
      continue;
    }
    const std::vector<std::string> in = SplitLines(written);
    const std::vector<std::string> out = SplitLines(after);
    ASSERT_EQ(out.size(), in.size()) << c.fixture;
    EXPECT_NE(after.find("\r\n"), std::string::npos) << c.fixture;
    for (size_t line : {1u, 10u, 15u, 36u})
      EXPECT_EQ(out[line - 1], in[line - 1]) << c.fixture << " line " << line;
    // The minutes left come back as the BBS gave them, less the minute or so in the door.
    const int before = std::stoi(in[18]);
    const int left = std::stoi(out[18]);
    EXPECT_LE(left, before) << c.fixture;
    EXPECT_GE(left, before - 1) << c.fixture;
  }
}

// The characters of one row of the sysop's local screen, as pyte shows it.
std::string LocalRow(const PyteScreen& screen, int row) {
  std::string text;
  for (int col = 1; col <= 80; ++col) text += screen.At(row, col);
  return text;
}

TEST(ModernBbs, TheStatusRowsShowWhatTodaysBbsesWriteWithinTheirFields) {
  // The files as their BBSes wrote them; the caller on an inherited socket (HANDLE=), the
  // sysop's local screen on a pseudo-terminal. The rows are cut and read on screen only:
  // the file comes back with the lines as the BBS wrote them.
  struct Case {
    const char* name;
    std::string file;
    const char *row24, *row25;  // texts the rows hold
    size_t keptLine;            // a line that must come back as written
  };
  std::string wwiv = ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS");
  wwiv.replace(0, 5, "COM1");  // a local logon's port line, as WWIV writes it for any caller
  const Case cases[] = {
      {"a ten-character date is cut to its eight cells",
       ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/envy/door.sys"), "(38400E) Frank Tester",
       "G (01-01-19)  Sec(0)=10", 17},
      {"a remote caller whose port line says local is REMOTE", wwiv, "(REMOTE) Night Owl",
       "(03-14-25)  Sec(0)=50", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node("DOOR.SYS");
    const std::string path = node.dir.Write("DOOR.SYS", c.file);
    HandleRun run({SPLITJACK_BINARY, node.config}, node.dir.Path());
    ASSERT_TRUE(run.caller.WaitFor("Quit before playing", 10000, 0)) << run.caller.Output();
    run.sysop.Drain(300);
    const PyteScreen local = PlayOnPyte(run.sysop.Output(), PyteMode::kUtf8);
    EXPECT_NE(LocalRow(local, 24).find(c.row24), std::string::npos) << LocalRow(local, 24);
    EXPECT_NE(LocalRow(local, 25).find(c.row25), std::string::npos) << LocalRow(local, 25);
    run.caller.Send("4");
    EXPECT_TRUE(run.caller.WaitFor("Thank you for using", 5000, 0));
    EXPECT_EQ(run.sysop.Wait(5000), 0);
    const std::vector<std::string> in = SplitLines(c.file);
    const std::vector<std::string> out = SplitLines(ReadFile(path));
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[c.keptLine - 1], in[c.keptLine - 1]);
    EXPECT_EQ(out[0], in[0]);
  }
}

}  // namespace
}  // namespace hk::test
