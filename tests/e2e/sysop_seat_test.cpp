// The sysop's seat of the built door: `splitjack watch` on a pseudo-terminal, rendered by
// pyte, attached to a door whose caller is on a socket pair and whose own terminal (the
// local screen) is another pseudo-terminal. The watcher sees the local screen and the
// bell, its keys are the sysop's, F5 runs its shell, Ctrl-] detaches, the node's end is
// told; the caller's bytes do not change; another user is refused.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "support/fd_caller.hpp"
#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

const std::string kCells = std::string(SPLITJACK_SOURCE_DIR) + "/tests/e2e/screen_cells.py";

// What a terminal of 80 x `rows` shows after `bytes`, as pyte has it: one line a row
// (characters, a tab, colour runs), then "title ..." and "cursor ...".
std::vector<std::string> Cells(const std::string& bytes, int rows) {
  TempDir tmp;
  const std::string file = tmp.Write("bytes", bytes);
  const std::string out =
      CommandOutput("/usr/bin/python3 '" + kCells + "' '" + file + "' " + std::to_string(rows));
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(out.substr(at, nl - at));
  return lines;
}

// The characters of one row (1-based) of a Cells result.
std::string Text(const std::vector<std::string>& cells, int row) {
  if (row < 1 || static_cast<size_t>(row) > cells.size()) return {};
  return cells[row - 1].substr(0, cells[row - 1].find('\t'));
}
std::string Screen(const std::vector<std::string>& cells) {
  std::string s;
  for (const std::string& c : cells) s += c.substr(0, c.find('\t')) + "\n";
  return s;
}

// Polls `done` for up to `ms`, every 100 ms.
bool Until(const std::function<bool()>& done, int ms) {
  const int64_t end = MonotonicMs() + ms;
  while (!done()) {
    if (MonotonicMs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// A game directory with the door's data, the fixtures' Synchronet DOOR.SYS (caller "Night
// Owl", 45 minutes left on line 19) for node 1 and a SPLIT.CFG naming it.
struct SeatNode {
  SeatNode() {
    CopyDoorData(dir);
    doorSys = dir.Write("node1/DOOR.SYS",
                        ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
    config = dir.Write("SPLIT.CFG", doorSys + "\r\nTest BBS\r\nJane\r\nDoe\r\n");
  }
  std::string WatchDir() const { return dir.Path() + "/watch"; }
  std::string Socket() const { return WatchDir() + "/1"; }
  bool SocketExists() const {
    struct stat st {};
    return lstat(Socket().c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }
  // `splitjack watch` with `args`, run from the game directory.
  std::string Watch(const std::string& args = "") const {
    return CommandOutput("cd '" + dir.Path() + "' && '" + SPLITJACK_BINARY + "' watch " + args +
                         " 2>&1");
  }
  TempDir dir;
  std::string doorSys;
  std::string config;
};

// The watchers' terminals of the running test: every wait drains them, so that no
// watcher stops on a full terminal while the test waits on the caller.
std::vector<PtyProcess*>& WatcherTerminals() {
  static std::vector<PtyProcess*> all;
  return all;
}

// The door with its caller on a socket pair and its local screen on a pseudo-terminal,
// at the main menu with the seat listening.
struct SeatRun {
  explicit SeatRun(const SeatNode& node) : run({SPLITJACK_BINARY, node.config}, node.dir.Path()) {
    EXPECT_TRUE(run.caller.WaitFor("Quit before playing", 10000, 0)) << run.caller.Output();
    EXPECT_TRUE(Until([&] { return Settle(), node.SocketExists(); }, 5000));
  }
  // Keeps the local terminal and the watchers drained, so that nothing waits on them.
  void Settle() {
    run.sysop.Drain(1);
    for (PtyProcess* w : WatcherTerminals()) w->Drain(0);
  }
  // Waits until the caller has been sent `needle` after `from`.
  bool CallerGets(const std::string& needle, size_t from = 0, int ms = 10000) {
    return Until([&] { return Settle(), run.caller.WaitFor(needle, 20, from); }, ms);
  }
  HandleRun run;
};

// `splitjack watch 1` on its own pseudo-terminal of 80 x 25.
struct Watcher {
  explicit Watcher(const SeatNode& node, std::vector<std::string> env = {})
      : pty({SPLITJACK_BINARY, "watch", "1"}, node.dir.Path(), env) {
    WatcherTerminals().push_back(&pty);
  }
  ~Watcher() { std::erase(WatcherTerminals(), &pty); }
  std::vector<std::string> Cells(int rows = 25) {
    pty.Drain(50);
    return test::Cells(pty.Output(), rows);
  }
  // Waits until the terminal has been sent `needle` after `from`, keeping the door's
  // terminals drained.
  bool Gets(SeatRun& door, const std::string& needle, size_t from = 0, int ms = 10000) {
    return Until([&] { return door.Settle(), pty.WaitFor(needle, 20, from); }, ms);
  }
  // Waits until the screen holds `needle`, keeping the door's terminal drained.
  bool Shows(const std::string& needle, SeatRun& door, int ms = 10000) {
    return Until([&] { return door.Settle(), Screen(Cells()).find(needle) != std::string::npos; },
                 ms);
  }
  PtyProcess pty;
};

// The caller's bytes without their ANSI sequences: the text a caller reads.
std::string Plain(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1B') {
      out += bytes[i];
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') ++i;
    while (i + 1 < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i + 1]))) ++i;
    ++i;
  }
  return out;
}

// Waits until the caller has read `text` in what came after `from`.
bool CallerReads(SeatRun& door, const std::string& text, size_t from) {
  FdCaller& caller = door.run.caller;
  return Until(
      [&] {
        door.Settle();
        caller.WaitFor("\x01", 50, caller.Output().size());
        return Plain(caller.Output().substr(from)).find(text) != std::string::npos;
      },
      10000);
}

// The minutes left on row 25 (columns 69-73).
int MinutesLeft(const std::vector<std::string>& cells) {
  const std::string row = Text(cells, 25);
  return row.size() >= 73 ? std::atoi(row.substr(68, 5).c_str()) : -1;
}

TEST(SysopSeat, AttachShowsTheLocalScreenToEveryWatcherWithTheBell) {
  SeatNode node;
  SeatRun door(node);
  struct stat st {};
  ASSERT_EQ(stat(node.WatchDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  door.run.caller.Send("1");
  ASSERT_TRUE(door.CallerGets("PRESS ANY KEY TO START PLAY", 0));
  door.run.caller.Send(" ");
  ASSERT_TRUE(door.CallerGets("Pot = $", 0)) << door.run.caller.Output();

  const std::string list = node.Watch();
  EXPECT_NE(list.find("Night Owl"), std::string::npos) << list;
  EXPECT_NE(list.find("playing"), std::string::npos) << list;

  // Mid-game: the watcher's 80 x 25 cells, characters and colours, are the local screen's.
  Watcher first(node);
  std::vector<std::string> local, watched;
  const bool same = Until(
      [&] {
        door.Settle();
        local = Cells(door.run.sysop.Output(), 25);
        watched = first.Cells();
        return local.size() == 27 && watched.size() == 27 &&
               std::equal(local.begin(), local.begin() + 25, watched.begin());
      },
      10000);
  EXPECT_TRUE(same) << "local:\n" << Screen(local) << "watcher:\n" << Screen(watched);
  EXPECT_NE(Screen(watched).find("Pot = $"), std::string::npos) << Screen(watched);
  EXPECT_NE(watched[25].find("Ctrl-] detaches; your keys go to the door"), std::string::npos)
      << watched[25];

  // A terminal with a row to spare names the detach key below the screen.
  winsize ws{};
  ws.ws_row = 26;
  ws.ws_col = 80;
  ioctl(first.pty.MasterFd(), TIOCSWINSZ, &ws);
  EXPECT_TRUE(Until(
      [&] {
        door.Settle();
        return Text(first.Cells(26), 26).find("Ctrl-] detaches") != std::string::npos;
      },
      5000))
      << Screen(first.Cells(26));

  // A second watcher gets the screen too; the keys stay with the first.
  Watcher second(node);
  EXPECT_TRUE(second.Shows("Pot = $", door)) << Screen(second.Cells());
  EXPECT_NE(second.Cells()[25].find("another watcher has the keys"), std::string::npos);
}

TEST(SysopSeat, AWatcherInASmallTerminalIsWarnedAsTheLocalScreenIs) {
  SeatNode node;
  SeatRun door(node);
  Watcher watcher(node);
  ASSERT_TRUE(watcher.Shows("Quit before playing", door)) << Screen(watcher.Cells());
  EXPECT_EQ(watcher.pty.Output().find("Local screen needs"), std::string::npos);
  winsize ws{};
  ws.ws_row = 20;
  ws.ws_col = 60;
  ioctl(watcher.pty.MasterFd(), TIOCSWINSZ, &ws);
  EXPECT_TRUE(Until(
      [&] {
        door.Settle();
        return Text(watcher.Cells(20), 1)
            .starts_with("Local screen needs 80 x 25; this terminal is 60x20");
      },
      5000))
      << Screen(watcher.Cells(20));
}

// Where the watcher looked and how to point it, and whose nodes it may not watch: said
// before it connects to anything.
TEST(SysopSeat, AWatcherThatCannotWatchSaysWhereItLookedAndWhy) {
  TempDir game;
  const std::string seats = game.Path() + "/watch";
  ASSERT_EQ(mkdir(seats.c_str(), 0700), 0);
  chmod(game.Path().c_str(), 0755);
  const bool root = geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
  const std::string nobody = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
  struct Case {
    std::string command;  // run in the game directory's parent unless it cds
    std::string said;
    bool needsRoot;
  };
  const std::string parent = std::filesystem::path(game.Path()).parent_path().string();
  const std::string door = std::string("'") + SPLITJACK_BINARY + "' watch";
  const Case cases[] = {
      {"cd '" + parent + "' && " + door,
       "splitjack watch: no watch directory at " + parent +
           "/watch: run splitjack watch in the game directory (cd there first), or set "
           "SPLITJACK_WATCH_DIR to the directory the doors listen in\nexit 1",
       false},
      {"cd / && SPLITJACK_WATCH_DIR='" + game.Path() + "/none' " + door + " 3",
       "splitjack watch: not watching: SPLITJACK_WATCH_DIR names " + game.Path() +
           "/none: No such file or directory\nexit 1",
       false},
      {"cd '" + game.Path() + "' && " + nobody + door,
       "splitjack watch: Only the door's own user or root may watch the nodes in " + seats +
           "; they run as user root.\nexit 1",
       true},
      {"cd '" + game.Path() + "' && " + nobody + door + " 1",
       "splitjack watch: Only the door's own user or root may watch the nodes in " + seats +
           "; they run as user root.\nexit 1",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.needsRoot && !root) continue;
    EXPECT_EQ(CommandOutput(c.command + " 2>&1; echo \"exit $?\""), c.said + "\n");
  }
}

TEST(SysopSeat, UpTwiceFromTheWatcherIsTenMinutesWrittenBack) {
  SeatNode node;
  SeatRun door(node);
  Watcher w(node);
  ASSERT_TRUE(w.Shows("HOME=Help", door)) << Screen(w.Cells());
  const int before = MinutesLeft(w.Cells());
  ASSERT_GT(before, 0) << Text(w.Cells(), 25);
  w.pty.Send("\x1B[A");
  w.pty.Send("\x1B[A");
  int after = -1;
  EXPECT_TRUE(
      Until([&] { return door.Settle(), (after = MinutesLeft(w.Cells())) == before + 10; }, 5000))
      << "row 25: " << Text(w.Cells(), 25);
  door.run.caller.Send("4");
  ASSERT_TRUE(door.CallerGets("Thank you for using", 0));
  EXPECT_EQ(door.run.sysop.Wait(10000), 0);
  const std::vector<std::string> lines = SplitLines(ReadFile(node.doorSys));
  ASSERT_GE(lines.size(), 19u);
  EXPECT_EQ(lines[18], std::to_string(after));
  EXPECT_TRUE(w.Gets(door, "node 1 has ended: quit.")) << w.pty.Output();
  EXPECT_EQ(w.pty.Wait(5000), 0);
  EXPECT_FALSE(node.SocketExists());
}

TEST(SysopSeat, ChatBothWaysAndTheBellFromTheWatcher) {
  SeatNode node;
  SeatRun door(node);
  Watcher w(node);
  ASSERT_TRUE(w.Shows("Quit before playing", door)) << Screen(w.Cells());

  // The scoreboard that no game has written: the error rings the sysop's bell.
  const size_t bellsFrom = w.pty.Output().size();
  door.run.caller.Send("3");
  ASSERT_TRUE(door.CallerGets("File not found!", 0));
  EXPECT_TRUE(Until(
      [&] {
        door.Settle();
        w.pty.Drain(10);
        return w.pty.Output().find('\x07', bellsFrom) != std::string::npos;
      },
      5000))
      << "no bell reached the watcher";
  door.run.caller.Send("\r");
  ASSERT_TRUE(w.Shows("Quit before playing", door));

  const size_t from = door.run.caller.Output().size();
  w.pty.Send("\x1B[21~");  // F10
  ASSERT_TRUE(door.CallerGets("Sysop CHAT active", from));
  EXPECT_NE(node.Watch().find("chat"), std::string::npos) << node.Watch();
  w.pty.Send("Hello caller");
  EXPECT_TRUE(CallerReads(door, "Hello caller", from)) << door.run.caller.Output().substr(from);
  door.run.caller.Send("hi sysop");
  EXPECT_TRUE(w.Shows("hi sysop", door)) << Screen(w.Cells());
  w.pty.Send("\x1B");  // Esc ends the chat
  EXPECT_TRUE(door.CallerGets("Sysop CHAT ended", from));
}

TEST(SysopSeat, F8SendsTheCallerBackWithTheDropFileWritten) {
  SeatNode node;
  SeatRun door(node);
  std::filesystem::last_write_time(
      node.doorSys, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  const auto written = std::filesystem::last_write_time(node.doorSys);
  Watcher w(node);
  ASSERT_TRUE(w.Shows("Quit before playing", door));
  w.pty.Send("\x1B[19~");  // F8
  ASSERT_TRUE(door.CallerGets("Thank you for using", 0));
  EXPECT_EQ(door.run.sysop.Wait(10000), 0);
  EXPECT_GT(std::filesystem::last_write_time(node.doorSys), written);
  EXPECT_EQ(SplitLines(ReadFile(node.doorSys)).size(), 52u);
  EXPECT_TRUE(w.Gets(door, "node 1 has ended: quit.")) << w.pty.Output();
}

TEST(SysopSeat, DetachLeavesTheCallerPlaying) {
  SeatNode node;
  SeatRun door(node);
  Watcher w(node);
  ASSERT_TRUE(w.Shows("Quit before playing", door));
  ASSERT_NE(w.Cells()[25].find("Ctrl-] detaches"), std::string::npos);
  w.pty.Send("\x1D");
  EXPECT_TRUE(w.Gets(door, "detached from node 1; the door goes on.")) << w.pty.Output();
  EXPECT_EQ(w.pty.Wait(5000), 0);
  door.run.caller.Send("1");
  EXPECT_TRUE(door.CallerGets("PRESS ANY KEY TO START PLAY", 0));
  EXPECT_TRUE(node.SocketExists());
}

// The caller's whole conversation of a scripted visit: the instructions, then quit.
std::string ScriptedVisit(const SeatNode& node, bool watched) {
  SeatRun door(node);
  std::unique_ptr<Watcher> w;
  if (watched) {
    w = std::make_unique<Watcher>(node);
    EXPECT_TRUE(w->Shows("Quit before playing", door));
  }
  FdCaller& caller = door.run.caller;
  caller.Send("2");
  EXPECT_TRUE(door.CallerGets("to Exit", 0));
  caller.Send("E");
  const size_t exitAt = caller.Output().find("to Exit");
  EXPECT_TRUE(door.CallerGets("to Continue ", exitAt));
  caller.Send("\r");
  const size_t menu = caller.Output().find("Quit before playing") + 1;
  EXPECT_TRUE(door.CallerGets("Quit before playing", menu));
  if (w) {
    EXPECT_TRUE(w->Shows("Quit before playing", door));
  }
  caller.Send("4");
  EXPECT_TRUE(door.CallerGets("reloads.", 0));
  EXPECT_EQ(door.run.sysop.Wait(10000), 0);
  caller.WaitFor("\x01", 300, 0);  // whatever is still on its way
  return caller.Output();
}

TEST(SysopSeat, TheCallersBytesAreTheSameWithAndWithoutAWatcher) {
  SeatNode node;
  const std::string alone = ScriptedVisit(node, false);
  const std::string watched = ScriptedVisit(node, true);
  EXPECT_NE(alone.find("Instructions"), std::string::npos);
  EXPECT_EQ(alone, watched);
}

TEST(SysopSeat, F5RunsTheShellInTheWatchersTerminal) {
  SeatNode node;
  SeatRun door(node);
  FdCaller& caller = door.run.caller;
  {
    Watcher w(node, {"SHELL=/bin/sh"});
    ASSERT_TRUE(w.Shows("Quit before playing", door));
    w.pty.Send("\x1B[15~");  // F5
    ASSERT_TRUE(door.CallerGets("Sysop has exited to DOS", 0));
    ASSERT_TRUE(w.Gets(door, "Shell for node 1")) << w.pty.Output();
    w.pty.Send("echo shell-$((6*7))\r");
    EXPECT_TRUE(w.Gets(door, "shell-42")) << w.pty.Output();
    EXPECT_NE(node.Watch().find("shell"), std::string::npos);
    w.pty.Send("exit\r");
    ASSERT_TRUE(door.CallerGets("I'm back. Thanks for waiting!", 0));
    EXPECT_TRUE(w.Shows("Press ENTER to continue", door)) << Screen(w.Cells());

    // A watcher that goes away in its shell ends the wait as if the shell had ended.
    const size_t from = caller.Output().size();
    const size_t shellFrom = w.pty.Output().size();
    w.pty.Send("\x1B[15~");
    ASSERT_TRUE(door.CallerGets("Sysop has exited to DOS", from));
    ASSERT_TRUE(w.Gets(door, "Shell for node 1", shellFrom));
    w.pty.Signal(SIGKILL);
    EXPECT_TRUE(door.CallerGets("I'm back", from));
  }
  // Carrier loss while the shell runs ends the node, and the watcher in its shell is told.
  Watcher w(node, {"SHELL=/bin/sh"});
  ASSERT_TRUE(w.Shows("Press ENTER to continue", door));
  const size_t from = caller.Output().size();
  w.pty.Send("\x1B[15~");
  ASSERT_TRUE(door.CallerGets("Sysop has exited to DOS", from));
  ASSERT_TRUE(w.Gets(door, "Shell for node 1")) << w.pty.Output();
  caller.HangUp();
  EXPECT_TRUE(w.Gets(door, "node 1 has ended: carrier lost]")) << w.pty.Output();
  EXPECT_GE(door.run.sysop.Wait(10000), 0);
  EXPECT_FALSE(node.SocketExists());
  w.pty.Send("exit\r");
  EXPECT_TRUE(w.Gets(door, "node 1 has ended: carrier lost.")) << w.pty.Output();
  EXPECT_EQ(w.pty.Wait(5000), 0);
}

TEST(SysopSeat, AWatcherConnectingToAnIdleNodeIsAnsweredWithinASecond) {
  SeatNode node;
  SeatRun door(node);
  // Each time the door has slept at its menu for a while, in another phase of its second.
  for (int ms : {1300, 1550, 1800}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    door.Settle();
    const auto asked = std::chrono::steady_clock::now();
    const std::string list = node.Watch();
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_NE(list.find("menu"), std::string::npos) << list;
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << list;
  }
}

TEST(SysopSeat, AHangupSignalWhileTheShellRunsEndsTheNodeWithinASecond) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SeatNode node;
    SeatRun door(node);
    Watcher w(node, {"SHELL=/bin/sh"});
    ASSERT_TRUE(w.Shows("Quit before playing", door)) << sig;
    w.pty.Send("\x1B[15~");  // F5
    ASSERT_TRUE(door.CallerGets("Sysop has exited to DOS", 0)) << sig;
    ASSERT_TRUE(w.Gets(door, "Shell for node 1")) << w.pty.Output();
    const auto sent = std::chrono::steady_clock::now();
    door.run.sysop.Signal(sig);
    EXPECT_TRUE(w.Gets(door, "node 1 has ended: carrier lost]", 0, 1500)) << sig;
    EXPECT_GE(door.run.sysop.Wait(10000), 0) << sig;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500)) << sig;
    w.pty.Send("exit\r");
    EXPECT_EQ(w.pty.Wait(5000), 0) << sig;
  }
}

TEST(SysopSeat, AStaleSocketIsReplacedAndTheNodeEndIsTold) {
  SeatNode node;
  ASSERT_EQ(mkdir(node.WatchDir().c_str(), 0700), 0);
  // What a door killed in its run leaves behind: a socket nobody listens on.
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, node.Socket().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(stale);
  ASSERT_TRUE(node.SocketExists());

  SeatRun door(node);
  Watcher w(node);
  ASSERT_TRUE(w.Shows("Quit before playing", door)) << w.pty.Output();
  door.run.caller.HangUp();
  EXPECT_TRUE(w.Gets(door, "node 1 has ended: carrier lost.")) << w.pty.Output();
  EXPECT_EQ(w.pty.Wait(5000), 0);
  EXPECT_GE(door.run.sysop.Wait(10000), 0);
  EXPECT_FALSE(node.SocketExists());
}

TEST(SysopSeat, TimeTakenFromTheWatcherEndsTheNodeAndTheWatcherSaysSo) {
  SeatNode node;
  std::vector<std::string> lines = SplitLines(ReadFile(node.doorSys));
  lines[18] = "6";
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  node.dir.Write("node1/DOOR.SYS", text);
  SeatRun door(node);
  Watcher w(node);
  ASSERT_TRUE(w.Shows("Quit before playing", door));
  w.pty.Send("\x1B[B");  // Down: five minutes less, one left
  EXPECT_TRUE(CallerReads(door, "Sorry, but your time has expired!", 0));
  EXPECT_TRUE(w.Gets(door, "node 1 has ended: time.")) << w.pty.Output();
  EXPECT_EQ(w.pty.Wait(5000), 0);
}

TEST(SysopSeat, AWatcherOfAnotherUserIsRefusedAndLoggedOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a watcher as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  SeatNode node;
  // The directory the variable names; opened up once the door listens (a careless
  // chmod), so that only the peer check stands between the other user and the node.
  const std::string dir = node.dir.Path() + "/seats";
  setenv("SPLITJACK_WATCH_DIR", dir.c_str(), 1);
  HandleRun run({SPLITJACK_BINARY, node.config}, node.dir.Path());
  unsetenv("SPLITJACK_WATCH_DIR");
  ASSERT_TRUE(run.caller.WaitFor("Quit before playing", 10000, 0));
  struct stat st {};
  ASSERT_TRUE(
      Until([&] { return run.sysop.Drain(1), lstat((dir + "/1").c_str(), &st) == 0; }, 5000));
  chmod(node.dir.Path().c_str(), 0755);
  chmod(dir.c_str(), 0755);
  chmod((dir + "/1").c_str(), 0777);
  const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups"};
  // `splitjack watch` of that user trusts no directory of another user.
  std::vector<std::string> watch = asNobody;
  watch.insert(watch.end(), {SPLITJACK_BINARY, "watch", "1"});
  PtyProcess other(watch, "/", {"SPLITJACK_WATCH_DIR=" + dir});
  EXPECT_TRUE(other.WaitFor(
      "Only the door's own user or root may watch the nodes in " + dir + "; they run as user root.",
      5000))
      << other.Output();
  EXPECT_EQ(other.Wait(5000), 1);
  // A client of its own is refused by the door, every time; the log has one note.
  std::vector<std::string> client = asNobody;
  client.insert(client.end(), {"/usr/bin/python3", "-c",
                               // The door may refuse and close before the attach
                               // arrives: the send then fails and the refusal is read
                               // all the same, as the watcher does.
                               "import socket,sys\n"
                               "for _ in range(5):\n"
                               "  s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); d=b''\n"
                               "  try:\n"
                               "    s.sendall(b'A\\0\\0\\0\\0')\n"
                               "  except OSError:\n"
                               "    pass\n"
                               "  try:\n"
                               "    while True:\n"
                               "      b=s.recv(4096)\n"
                               "      if not b: break\n"
                               "      d+=b\n"
                               "  except OSError:\n"
                               "    pass\n"
                               "  print(d[5:].decode())\n",
                               dir + "/1"});
  PtyProcess raw(client, "/");
  EXPECT_EQ(raw.Wait(10000), 0) << raw.Output();
  size_t refusals = 0;
  for (size_t at = 0;
       (at = raw.Output().find("Only the door's own user or root", at)) != std::string::npos; ++at)
    ++refusals;
  EXPECT_EQ(refusals, 5u) << raw.Output();
  run.caller.WaitFor("\x01", 300, 0);
  const std::string log = ReadFile(node.dir.Path() + "/HATCHKIT.ERR");
  size_t notes = 0;
  for (size_t at = 0;
       (at = log.find("Sysop's seat refused user 65534 on node 1", at)) != std::string::npos; ++at)
    ++notes;
  EXPECT_EQ(notes, 1u) << log;
  chmod(dir.c_str(), 0700);
}

}  // namespace
}  // namespace hk::test
