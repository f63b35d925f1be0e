// The built door's notes on a run-time error: the NOTE line after the report line in
// HATCHKIT.ERR, the same note on standard error when that is not the caller's line, and
// the system log when HATCHKIT.ERR cannot be written (a game directory the door's user
// cannot write); the caller sees none of it, also where standard error is the line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_node.hpp"
#include "support/pyte_terminal.hpp"

namespace hk::test {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kStamp = " ON ";  // what follows a log line's text

// A datagram socket standing in for the system log, that user 65534 may send to.
class LogSocket {
 public:
  explicit LogSocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0666), 0);
  }
  ~LogSocket() { ::close(fd_); }
  LogSocket(const LogSocket&) = delete;
  LogSocket& operator=(const LogSocket&) = delete;
  const std::string& Path() const { return path_; }
  // The messages that have arrived.
  std::vector<std::string> Messages() const {
    std::vector<std::string> got;
    char buf[8192];
    for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
      got.emplace_back(buf, static_cast<size_t>(n));
    return got;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// What a door run left: its exit status, its standard error and what its caller received.
struct Ended {
  int status = -1;
  std::string standardError;
  std::string caller;
};

// Reads what is there on `fd` within `ms` into `into`; false at its end.
bool ReadSome(int fd, std::string& into, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return true;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<size_t>(n));
  return true;
}

// Runs the built door in `cwd` as a BBS's socket door does: the caller on descriptor 3
// (HANDLE=3) of a socket pair, standard input and output /dev/null, standard error a pipe
// of its own. `asNobody` runs it as user 65534; the caller presses `key` at the menu
// (nothing when empty) and hangs up when the door ends.
Ended RunOnSocket(const std::string& cwd, const std::string& config, bool asNobody,
                  const std::string& key, const std::string& logSocket) {
  int sv[2], err[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err[1], 2);
    ::dup2(sv[1], 3);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::setenv("HATCHKIT_SYSLOG_SOCKET", logSocket.c_str(), 1);
    std::vector<std::string> args;
    if (asNobody) args = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    args.insert(args.end(), {SPLITJACK_BINARY, config, "HANDLE=3"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(sv[1]);
  ::close(err[1]);
  Ended e;
  const int64_t until = MonotonicMs() + 30000;
  bool pressed = key.empty();
  size_t answered = 0;
  while (MonotonicMs() < until && ReadSome(sv[0], e.caller, 20)) {
    // The cursor questions of the start-up get an ANSI terminal's answer.
    for (size_t at; (at = e.caller.find("\x1B[6n", answered)) != std::string::npos;) {
      answered = at + 4;
      EXPECT_EQ(::write(sv[0], "\x1B[1;1R", 6), 6);
    }
    if (!pressed && e.caller.find("Quit before playing") != std::string::npos) {
      EXPECT_EQ(::write(sv[0], key.data(), key.size()), static_cast<ssize_t>(key.size()));
      pressed = true;
    }
  }
  ::close(sv[0]);
  while (ReadSome(err[0], e.standardError, 5000)) {
  }
  ::close(err[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) e.status = WEXITSTATUS(status);
  return e;
}

// The lines of HATCHKIT.ERR without their " ON date AT time" ends.
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find("\r\n", at);
    const std::string line = log.substr(at, end - at);
    lines.push_back(line.substr(0, line.rfind(kStamp)));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

// A drop file that is missing, and one whose directory is: error 53 under DOOR.SYS's
// line, its note naming the path as the door looked for it and the system's cause, with
// the configuration that names it; the same note on standard error.
// Gives user 65534 the node's directory and drop file, which the door writes back, and
// leaves the game directory root's: that user can read it but not write there.
void HandTheNodeToNobody(const DoorNode& node) {
  ASSERT_EQ(::chmod(node.dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chown((node.dir.Path() + "/node1").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(node.doorSys.c_str(), 65534, 65534), 0);
}

TEST(ErrorNotes, AMissingDropFileOrItsDirectoryIsNamedInTheLogAndOnStandardError) {
  struct Case {
    const char* what;
    const char* dropFile;  // line 1 of the configuration, under the game directory
    const char* shown;     // the path as the note shows it
  };
  const Case cases[] = {
      {"the drop file is missing", "node1/DOOR.SYS", "node1/DOOR.SYS"},
      {"its directory is missing", "node7/DOOR.SYS", "NODE7/DOOR.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    std::filesystem::remove(node.doorSys);
    node.dir.Write("SPLIT.CFG",
                   node.dir.Path() + "/" + c.dropFile + "\r\nTest BBS\r\nJane\r\nDoe\r\n");
    const LogSocket log(node.dir.Path() + "/log");
    const Ended e = RunOnSocket(node.dir.Path(), node.config, false, "", log.Path());
    EXPECT_EQ(e.status, 0);
    const std::string note = "node unknown, configuration " + node.config +
                             ": error 53 (File not found) at line 30: " + node.dir.Path() + "/" +
                             c.shown + ": No such file or directory; line 1 of " + node.config +
                             " names it";
    EXPECT_EQ(
        LogLines(node.dir.Read("HATCHKIT.ERR")),
        (std::vector<std::string>{"Hatchkit: ERROR #  53  in Line 30 ", "Hatchkit: NOTE " + note}));
    EXPECT_EQ(e.standardError, "splitjack: " + note + "\n");
    EXPECT_TRUE(log.Messages().empty());  // HATCHKIT.ERR took it
    EXPECT_EQ(e.caller.find("splitjack"), std::string::npos);
  }
}

// A game directory of root's that the door, run as user 65534, can read but not write: the
// caller starts a game and the door cannot make its files there. HATCHKIT.ERR cannot be
// written either, so standard error and the system log are where the sysop learns of it.
TEST(ErrorNotes, AGameDirectoryTheDoorCannotWriteIsNamedOnStandardErrorAndInTheSystemLog) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the other user";
  DoorNode node;
  ASSERT_NO_FATAL_FAILURE(HandTheNodeToNobody(node));
  const TempDir logDir;
  ASSERT_EQ(::chmod(logDir.Path().c_str(), 0755), 0);
  const LogSocket log(logDir.Path() + "/log");

  const Ended e = RunOnSocket(node.dir.Path(), node.config, true, "1", log.Path());
  EXPECT_EQ(e.status, 0);
  EXPECT_FALSE(node.dir.Has("HATCHKIT.ERR"));
  const std::string runsAs = "; the door runs as user nobody (uid 65534, gid 65534)";
  // Which of the game's files it tried first is the game's business; it is one of the
  // game directory's, refused.
  const std::string errorNote =
      "node 1: error 70 (Permission denied) at line 0: " + node.dir.Path() + "/";
  const std::string logNote = "node 1: HATCHKIT.ERR not written: " + node.dir.Path() +
                              "/HATCHKIT.ERR: Permission denied" + runsAs;
  const size_t cut = e.standardError.find('\n');
  ASSERT_NE(cut, std::string::npos) << e.standardError;
  const std::string first = e.standardError.substr(0, cut);
  EXPECT_EQ(first.rfind("splitjack: " + errorNote, 0), 0u) << first;
  EXPECT_NE(first.find(": Permission denied" + runsAs), std::string::npos) << first;
  EXPECT_EQ(e.standardError.substr(cut + 1), "splitjack: " + logNote + "\n");

  // The system log has both, as syslog() would have sent them.
  const std::vector<std::string> messages = log.Messages();
  ASSERT_EQ(messages.size(), 2u);
  const std::string tag = "splitjack[";
  for (const std::string& m : messages) {
    EXPECT_EQ(m.rfind("<11>", 0), 0u) << m;
    EXPECT_NE(m.find(tag), std::string::npos) << m;
  }
  EXPECT_EQ(messages[0].substr(messages[0].find("]: ") + 3), first.substr(11));
  EXPECT_EQ(messages[1].substr(messages[1].find("]: ") + 3), logNote);
  // The caller had the menu and then nothing: no word of the error.
  EXPECT_NE(e.caller.find("Quit before playing"), std::string::npos);
  EXPECT_EQ(e.caller.find("Permission"), std::string::npos);
}

// The door's standard error is the caller's line: STDIO on a pseudo-terminal (a pty BBS),
// and the caller's socket as every descriptor (an inetd-style start). The caller's screen
// shows nothing of the notes, which still reach the log they can reach.
TEST(ErrorNotes, WhereStandardErrorIsTheCallersLineNothingOfTheNoteReachesTheCaller) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the other user";
  {
    SCOPED_TRACE("STDIO on a pseudo-terminal, the game directory not writable");
    DoorNode node;
    ASSERT_NO_FATAL_FAILURE(HandTheNodeToNobody(node));
    const TempDir logDir;
    ASSERT_EQ(::chmod(logDir.Path().c_str(), 0755), 0);
    const LogSocket log(logDir.Path() + "/log");
    PtyProcess door({kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", SPLITJACK_BINARY,
                     node.config, "STDIO"},
                    node.dir.Path(), {"HATCHKIT_SYSLOG_SOCKET=" + log.Path()});
    size_t at = 0;
    ASSERT_TRUE(Reply(door, at, "Quit before playing", "1")) << door.Output();
    EXPECT_EQ(door.Wait(15000), 0);
    door.Drain(200);
    // The notes were made: the system log has them.
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("error 70 (Permission denied)"), std::string::npos);
    const std::string& bytes = door.Output();
    for (const char* word : {"splitjack", "error 70", "Permission", "HATCHKIT"})
      EXPECT_EQ(bytes.find(word), std::string::npos) << word;
    // What the caller's terminal shows: the screen the door cleared for the game, blank.
    const PyteScreen screen = PlayOnPyte(bytes, PyteMode::kLatin1);
    std::string shown;
    for (const std::string& cell : screen.cells) shown += cell.empty() ? " " : cell;
    EXPECT_EQ(shown.find_first_not_of(' '), std::string::npos) << shown;
  }
  {
    SCOPED_TRACE("the caller's socket as standard input, output and error");
    DoorNode node;
    std::filesystem::remove(node.doorSys);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int fd = 0; fd < 3; ++fd) ::dup2(sv[1], fd);
      if (::chdir(node.dir.Path().c_str()) != 0) ::_exit(126);
      ::execl(SPLITJACK_BINARY, SPLITJACK_BINARY, node.config.c_str(), "HANDLE=0", nullptr);
      ::_exit(127);
    }
    ::close(sv[1]);
    std::string caller;
    while (ReadSome(sv[0], caller, 15000)) {
    }
    ::close(sv[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(caller, "");  // a missing drop file ends the door before the line is opened
    EXPECT_NE(node.dir.Read("HATCHKIT.ERR").find("Hatchkit: NOTE node unknown"), std::string::npos);
  }
}

}  // namespace
}  // namespace hk::test
