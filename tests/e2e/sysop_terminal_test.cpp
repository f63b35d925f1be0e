// What the sysop's own terminal gets from the built door: the bell wherever the door
// sounds it (its error screens, and the caller's bell), the last lines of a run left
// readable after the door has ended, and the local screen drawn anew after a resize,
// without waking the idle door any more often. The terminal is tmux where what it shows
// counts, and the raw bytes of a pseudo-terminal where the bell bytes count.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/fd_caller.hpp"
#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

// A game directory with the door's data files.
struct GameDir {
  TempDir dir;
  GameDir() { CopyDoorData(dir); }
  const std::string& Path() const { return dir.Path(); }
};

size_t Bells(const std::string& bytes, size_t from = 0) {
  return static_cast<size_t>(
      std::count(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end(), '\x07'));
}

// A tmux server of its own with one 80 x 25 pane running `command` in `cwd`; the pane
// stays after the command has ended, so that what it left can be read.
class TmuxPane {
 public:
  TmuxPane(const std::string& command, const std::string& cwd) : dir_() {
    conf_ = dir_.Write("tmux.conf", "set -g status off\nset -g remain-on-exit on\n");
    Tmux("new-session -d -x 80 -y 25 -s door -c '" + cwd + "' '" + command + "'");
  }
  ~TmuxPane() { Tmux("kill-server"); }
  std::string Tmux(const std::string& args) {
    return CommandOutput("tmux -S '" + dir_.Path() + "/sock' -f '" + conf_ + "' " + args +
                         " 2>/dev/null");
  }
  // What the pane shows now, one line a row.
  std::string Screen() { return Tmux("capture-pane -p -t door"); }
  bool WaitFor(const std::string& needle, int timeoutMs) {
    const int64_t end = MonotonicMs() + timeoutMs;
    while (Screen().find(needle) == std::string::npos) {
      if (MonotonicMs() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  bool WaitForGone(const std::string& needle, int timeoutMs) {
    const int64_t end = MonotonicMs() + timeoutMs;
    while (Screen().find(needle) != std::string::npos) {
      if (MonotonicMs() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // Waits for the pane's command to end.
  bool WaitForEnd(int timeoutMs) {
    const int64_t end = MonotonicMs() + timeoutMs;
    while (!Dead()) {
      if (MonotonicMs() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t door " + keys); }
  void Resize(int cols, int rows) {
    Tmux("resize-window -t door -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  bool Dead() { return Tmux("display -p -t door '#{pane_dead}'").rfind("1", 0) == 0; }
  pid_t Pid() {
    return static_cast<pid_t>(std::atoi(Tmux("display -p -t door '#{pane_pid}'").c_str()));
  }

 private:
  TempDir dir_;
  std::string conf_;
};

// The process's context switches so far, from /proc: each wake-up of a sleeping door
// is one.
long ContextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  long total = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("ctxt_switches:") != std::string::npos)
      total += std::atol(line.substr(line.find(':') + 1).c_str());
  return total;
}

const std::string kSmallNotice = "Local screen needs 80 x 25; this terminal is 60x20";

TEST(SysopTerminal, DropFileErrorScreensRingTheSysopsBell) {
  GameDir game;
  const std::string config =
      game.dir.Write("SPLIT.CFG", game.Path() + "/node1/DOOR.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n");
  PtyProcess sysop({SPLITJACK_BINARY, config}, game.Path());
  ASSERT_TRUE(sysop.WaitFor("Error reading System File!!", 10000)) << sysop.Output();
  ASSERT_TRUE(sysop.WaitFor("\x07", 2000));
  // Past the one-a-second limit, a key ends the pause: the error report rings again.
  sysop.Drain(1200);
  EXPECT_EQ(Bells(sysop.Output()), 1u);
  const size_t before = sysop.Output().size();
  sysop.Send(" ");
  ASSERT_TRUE(sysop.WaitFor("File not found", 5000, before)) << sysop.Output().substr(before);
  ASSERT_TRUE(sysop.WaitFor("\x07", 2000, before));
  sysop.Send(" ");
  EXPECT_GE(sysop.Wait(10000), 0);
  EXPECT_EQ(Bells(sysop.Output()), 2u);
}

TEST(SysopTerminal, TheCallersBellRingsOnTheSysopsTerminalToo) {
  GameDir game;
  const std::string doorSys = game.dir.Write(
      "node1/DOOR.SYS", ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
  const std::string config =
      game.dir.Write("SPLIT.CFG", doorSys + "\r\nTest BBS\r\nJane\r\nDoe\r\n");
  HandleRun run({SPLITJACK_BINARY, config}, game.Path());
  ASSERT_TRUE(run.caller.WaitFor("Quit before playing", 10000, 0)) << run.caller.Output();
  const size_t callerFrom = run.caller.Output().size();
  const size_t sysopFrom = run.sysop.Output().size();
  EXPECT_EQ(Bells(run.sysop.Output()), 0u);
  run.caller.Send("3");  // the scoreboard, which no game has written yet
  ASSERT_TRUE(run.caller.WaitFor("File not found!", 10000, callerFrom));
  ASSERT_TRUE(run.caller.WaitFor("\x07", 2000, callerFrom));
  EXPECT_TRUE(run.sysop.WaitFor("\x07", 2000, sysopFrom)) << "the sysop heard nothing";
  EXPECT_EQ(Bells(run.sysop.Output(), sysopFrom), 1u);
}

TEST(SysopTerminal, LocalRunLeavesItsLastLinesOnTheSysopsScreen) {
  GameDir game;
  TmuxPane pane(std::string("exec ") + SPLITJACK_BINARY + " LOCAL", game.Path());
  ASSERT_TRUE(pane.WaitFor("Quit before playing", 10000)) << pane.Screen();
  pane.Keys("4");
  ASSERT_TRUE(pane.WaitForEnd(10000)) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_NE(screen.find("Returning you to DOS"), std::string::npos) << screen;
  EXPECT_NE(screen.find("4. Quit before playing"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("HOME=Help"), std::string::npos) << "the status rows are left too";
}

TEST(SysopTerminal, ResizedTerminalIsRedrawnWithoutExtraWakeUps) {
  GameDir game;
  TmuxPane pane(std::string("exec ") + SPLITJACK_BINARY + " LOCAL", game.Path());
  ASSERT_TRUE(pane.WaitFor("HOME=Help", 10000)) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Quit before playing", 10000)) << pane.Screen();
  pane.Resize(60, 20);
  EXPECT_TRUE(pane.WaitFor(kSmallNotice, 5000)) << pane.Screen();
  pane.Resize(80, 25);
  EXPECT_TRUE(pane.WaitForGone(kSmallNotice, 5000)) << pane.Screen();
  // All of the local screen is back: the menu and both status rows.
  EXPECT_TRUE(pane.WaitFor("HOME=Help", 5000)) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_NE(screen.find("Quit before playing"), std::string::npos) << screen;
  EXPECT_NE(screen.find("(LOCAL) SysOp"), std::string::npos) << screen;

  // Idle at the menu the door wakes about once a second, resized or not.
  const pid_t pid = pane.Pid();
  const long before = ContextSwitches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const long wakeUps = ContextSwitches(pid) - before;
  EXPECT_LE(wakeUps, 3 * 2 + 2) << "wake-ups in 3 s idle";
  EXPECT_FALSE(pane.Dead());
}

}  // namespace
}  // namespace hk::test
