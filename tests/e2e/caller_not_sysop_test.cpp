// The caller is never the sysop, on the built door: all 256 byte values and every
// sequence the sysop's keyboard decoder knows, typed by the caller on a STDIO, a HANDLE
// and a serial line, change nothing of what the sysop keys change. Judged by effects:
// the drop file written back at the hang-up keeps the time left and the security level
// (apart from real elapsed minutes) and the toggles; no chat, shell or F8 farewell
// reaches the caller. The caller's password is found nowhere but in the drop file.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fd_caller.hpp"
#include "support/pty_process.hpp"
#include "support/test_door.hpp"
#include "terminal/key_sequences.hpp"

namespace hk::test {
namespace {

namespace fs = std::filesystem;

const std::string kPassword = "hunter2";

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The caller's side, whichever line it is on.
struct Caller {
  std::function<void(std::string_view)> send;
  std::function<bool(const std::string&, int, size_t)> waitFor;
  std::function<const std::string&()> output;
  std::function<void()> hangUp;
};

// The caller's bytes as amount-prompt lines: each starts with "x", so that it is never
// a bet, and stays short of the wrap column. Byte 13 ends every line; 8 has a line of
// its own (it would erase the "x"); XOFF (19) is followed by XON (17), since the line's
// flow control takes them and XOFF alone holds the door's output. NUL followed by a
// scan code (the PC key strings) is left to the in-process test: each NUL read costs
// the input loop a wait.
std::vector<std::string> CallerLines() {
  std::vector<std::string> chunks;
  std::string plain;
  for (int b = 0; b < 256; ++b)
    if (b != 8 && b != 13 && b != 19) plain += static_cast<char>(b);
  for (size_t i = 0; i < plain.size(); i += 16) chunks.push_back(plain.substr(i, 16));
  chunks.push_back("x\b");
  chunks.push_back("\x13\x11");
  // Every sequence of the sysop's key decoder, Alt also with upper-case letters.
  for (const KeySequence& k : kKeySequences) {
    chunks.emplace_back(k.bytes);
    if (k.bytes.size() == 2 && k.bytes[1] >= 'a' && k.bytes[1] <= 'z')
      chunks.push_back(std::string("\x1B") + static_cast<char>(k.bytes[1] - 'a' + 'A'));
  }
  chunks.push_back("\x1B\x1B");
  for (std::string& c : chunks) c = "x" + c + "\r";
  return chunks;
}

// A game directory with one node whose DOOR.SYS is the fixture.
struct GameNode {
  TempDir dir;
  std::string doorSys, config, before;
  GameNode() {
    for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
      fs::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
    before = ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS");
    doorSys = dir.Write("node1/DOOR.SYS", before);
    config = dir.Write("SPLIT.CFG", doorSys + "\r\nTest BBS\r\nJane\r\nDoe\r\n");
  }
};

// DOOR.SYS lines (1-based), with its CR LF or LF line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Plays the caller's bytes into the amount prompt, hangs up, and checks the effects.
void TypeEverythingThenHangUp(GameNode& s, Caller& caller, PtyProcess& process,
                              const std::string& localOutputOrEmpty) {
  const int64_t started = NowMs();
  size_t since = 0;
  auto step = [&](const std::string& needle, const std::string& keys) {
    ASSERT_TRUE(caller.waitFor(needle, 10000, since)) << "no " << needle;
    since = caller.output().size();
    caller.send(keys);
  };
  step("Quit before playing", "1");
  step("PRESS ANY KEY TO START PLAY", " ");
  step("\x1B[20;73f", "b");
  for (const std::string& line : CallerLines()) step("Amount to bet...", line);
  // "0" passes the deal: once the next deal is shown, every byte before it was read.
  step("Amount to bet...", "0\r");
  ASSERT_TRUE(caller.waitFor("\x1B[20;73f", 10000, since)) << "the deal was not passed";
  ASSERT_TRUE(process.Running()) << "the door ended while the caller typed";
  caller.hangUp();
  ASSERT_GE(process.Wait(2000), 0) << "the door did not end at the hang-up";

  const std::string& out = caller.output();
  for (const char* text : {"Sysop CHAT", "Sysop has exited to DOS", "Thank you for using"})
    EXPECT_EQ(out.find(text), std::string::npos) << "the caller saw " << text;

  const std::vector<std::string> old = Lines(s.before), now = Lines(ReadFile(s.doorSys));
  ASSERT_EQ(now.size(), 52u);
  ASSERT_NE(ReadFile(s.doorSys), s.before) << "the drop file was not written back";
  EXPECT_EQ(now[14], old[14]) << "security level";
  for (int toggle = 5; toggle <= 8; ++toggle) EXPECT_EQ(now[toggle], old[toggle]);
  const int elapsed = static_cast<int>((NowMs() - started) / 60000) + 1;
  const int left = std::atoi(now[18].c_str());
  EXPECT_LE(left, std::atoi(old[18].c_str())) << "time left grew";
  EXPECT_GE(left, std::atoi(old[18].c_str()) - elapsed) << "time left shrank beyond the clock";

  // The password: in the drop file and nowhere else.
  EXPECT_NE(ReadFile(s.doorSys).find(kPassword), std::string::npos);
  EXPECT_EQ(out.find(kPassword), std::string::npos) << "sent to the caller";
  EXPECT_EQ(localOutputOrEmpty.find(kPassword), std::string::npos) << "shown to the sysop";
  for (const auto& e : fs::recursive_directory_iterator(s.dir.Path())) {
    if (!e.is_regular_file() || e.path() == fs::path(s.doorSys)) continue;
    EXPECT_EQ(ReadFile(e.path().string()).find(kPassword), std::string::npos) << e.path();
  }
}

TEST(CallerNotSysopRun, StdioCaller) {
  GameNode s;
  PtyProcess door({SPLITJACK_BINARY, s.config, "STDIO"}, s.dir.Path());
  Caller caller{[&](std::string_view b) { door.Send(b); },
                [&](const std::string& n, int t, size_t f) { return door.WaitFor(n, t, f); },
                [&]() -> const std::string& { return door.Output(); }, [&] { door.CloseMaster(); }};
  TypeEverythingThenHangUp(s, caller, door, "");
}

TEST(CallerNotSysopRun, HandleCallerWithASysopTerminal) {
  GameNode s;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  fcntl(sv[1], F_SETFD, 0);  // the door's end is inherited
  PtyProcess sysop({SPLITJACK_BINARY, s.config, "HANDLE=" + std::to_string(sv[1])}, s.dir.Path());
  close(sv[1]);
  FdCaller line(sv[0], sysop);
  Caller caller{[&](std::string_view b) { line.Send(b); },
                [&](const std::string& n, int t, size_t f) { return line.WaitFor(n, t, f); },
                [&]() -> const std::string& { return line.Output(); }, [&] { line.HangUp(); }};
  TypeEverythingThenHangUp(s, caller, sysop, sysop.Output());
  EXPECT_NE(sysop.Output().find("Night Owl"), std::string::npos) << "no sysop terminal";
}

TEST(CallerNotSysopRun, SerialCallerWithASysopTerminal) {
  GameNode s;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  const std::string device = ttyname(slave);
  PtyProcess sysop({SPLITJACK_BINARY, s.config}, s.dir.Path(), {"HATCHKIT_COM1=" + device});
  FdCaller line(master, sysop);
  Caller caller{[&](std::string_view b) { line.Send(b); },
                [&](const std::string& n, int t, size_t f) { return line.WaitFor(n, t, f); },
                [&]() -> const std::string& { return line.Output(); },
                [&] {
                  line.HangUp();
                  close(slave);
                }};
  TypeEverythingThenHangUp(s, caller, sysop, sysop.Output());
}

TEST(CallerNotSysopRun, TheSysopsOwnKeysDoShowInTheDropFile) {
  // The checks above can fail: the sysop's Up (five minutes more) and Left (one level
  // less) on the door's own terminal reach the drop file written back.
  GameNode s;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  fcntl(sv[1], F_SETFD, 0);
  PtyProcess sysop({SPLITJACK_BINARY, s.config, "HANDLE=" + std::to_string(sv[1])}, s.dir.Path());
  close(sv[1]);
  FdCaller line(sv[0], sysop);
  ASSERT_TRUE(line.WaitFor("Quit before playing", 10000, 0));
  sysop.Send("\x1B[A");
  sysop.Drain(300);
  sysop.Send("\x1B[D");
  sysop.Drain(300);
  line.HangUp();
  ASSERT_GE(sysop.Wait(2000), 0);
  const std::vector<std::string> now = Lines(ReadFile(s.doorSys));
  ASSERT_EQ(now.size(), 52u);
  // 45 minutes given, five added; a run that crosses a minute boundary has used one.
  EXPECT_TRUE(now[18] == "50" || now[18] == "49") << now[18];
  EXPECT_EQ(now[14], "49");
}

}  // namespace
}  // namespace hk::test
