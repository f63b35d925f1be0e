// `splitjack check`: the start-up as a dry run on the drop files real BBSes write, each
// warning with a set-up that gives it and one that does not, its exit status, and proof
// that it leaves the game directory exactly as it was.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_node.hpp"
#include "dropfile/pcb_records.hpp"

namespace hk::test {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

std::string Fixture(const std::string& path) {
  return ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/" + path);
}

// How the check is started: its standard input (/dev/null, as under a BBS that gives the
// door no terminal), the umask, a socket on an inherited descriptor, the user.
struct Setup {
  mode_t umask = 022;
  int socketFd = -1;  // a descriptor number that holds one end of a socket pair
  bool asNobody = false;
  std::vector<std::string> env;
};

Setup Umask(mode_t m) {
  Setup s;
  s.umask = m;
  return s;
}
Setup Socket(int fd) {
  Setup s;
  s.socketFd = fd;
  return s;
}
Setup Nobody() {
  Setup s;
  s.asNobody = true;
  return s;
}
Setup Env(std::vector<std::string> env) {
  Setup s;
  s.env = std::move(env);
  return s;
}

struct CheckRun {
  std::string out, err;
  int status = -1;
};

// Runs `splitjack check WORDS` in `dir`, standard output and error caught elsewhere.
CheckRun RunCheck(const std::string& dir, const std::vector<std::string>& words,
                  const Setup& setup = {}) {
  TempDir capture;
  const std::string outPath = capture.Path() + "/out", errPath = capture.Path() + "/err";
  int pair[2] = {-1, -1};
  if (setup.socketFd >= 0) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  }
  std::vector<std::string> argv;
  if (setup.asNobody) {
    argv = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", SPLITJACK_BINARY};
  } else {
    argv = {SPLITJACK_BINARY};
  }
  argv.push_back("check");
  argv.insert(argv.end(), words.begin(), words.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::umask(setup.umask);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (setup.socketFd >= 0) ::dup2(pair[0], setup.socketFd);
    // Only what a BBS would hand down: descriptors the test runner left open are closed.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != setup.socketFd) ::close(fd);
    for (const std::string& e : setup.env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (pair[0] >= 0) {
    ::close(pair[0]);
    ::close(pair[1]);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return {ReadFile(outPath), ReadFile(errPath), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
}

// Runs the check on a terminal (a pseudo-terminal of 80 x 25), as a sysop at a shell does
// or as a BBS that runs its doors on a pty does.
CheckRun RunCheckOnTerminal(const std::string& dir, const std::vector<std::string>& words) {
  std::vector<std::string> argv{SPLITJACK_BINARY, "check"};
  argv.insert(argv.end(), words.begin(), words.end());
  PtyProcess p(argv, dir);
  const int status = p.Wait(10000);
  std::string out;
  for (const char c : p.Output())
    if (c != '\r') out += c;
  return {out, "", status};
}

// A game directory holding the door's data, a drop file under its BBS's name and the
// door's configuration naming it.
struct CheckNode {
  TempDir dir;
  std::string dropName;
  CheckNode(const std::string& fixture, const std::string& bytesOverride = "") {
    CopyDoorData(dir);
    dropName = std::filesystem::path(fixture).filename().string();
    dir.Write(dropName, bytesOverride.empty() ? Fixture(fixture) : bytesOverride);
    dir.Write("node1.cfg", dropName + "\r\nTest BBS\r\nJane\r\nDoe\r\n");
  }
  CheckRun Run(std::vector<std::string> words, const Setup& setup = {}) const {
    words.insert(words.begin(), "node1.cfg");
    return RunCheck(dir.Path(), words, setup);
  }
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The warnings of a report, one a line.
std::string Warnings(const std::string& out) {
  const size_t at = out.find("\nWarnings:");
  return at == std::string::npos ? std::string() : out.substr(at);
}

// Each BBS's drop file: its kind, how the door reaches the caller's line with the words of
// the guide's door entry and without them, and the warnings that belong to it.
TEST(StartCheck, EachBbsDropFileGivesItsKindLineAndWarnings) {
  struct Case {
    const char* fixture;
    std::vector<std::string> words;
    int socketFd;  // a live socket on this descriptor, as the BBS hands it down
    const char* kind;
    const char* line;     // in the "Caller's line" part
    const char* warning;  // "" when the set-up gives no warning
    int status;
  };
  const Case cases[] = {
      {"synchronet/socket/DOOR32.SYS",
       {},
       17,
       "DOOR32.SYS (11)",
       "descriptor 17, because DOOR32.SYS line 1 gives comm type 2 and line 2 the handle 17",
       "",
       0},
      // Run where the BBS's socket is not inherited: the door would find no caller there.
      {"synchronet/socket/DOOR32.SYS",
       {},
       -1,
       "DOOR32.SYS (11)",
       "descriptor 17 is not open in this process",
       "",
       1},
      {"synchronet/stdio/DOOR32.SYS",
       {"STDIO"},
       -1,
       "DOOR32.SYS (11)",
       "standard input and output",
       "",
       0},
      {"synchronet/stdio/DOOR.SYS",
       {"STDIO"},
       -1,
       "DOOR.SYS (3)",
       "standard input and output",
       "",
       0},
      {"envy/door.sys", {"STDIO"}, -1, "DOOR.SYS (3)", "standard input and output", "", 0},
      {"vision3/DOOR.SYS",
       {"STDIO"},
       -1,
       "DOOR.SYS (3)",
       "standard input and output",
       "line 19 (minutes left) is 255 but line 18 gives 3480 seconds (58 minutes)",
       0},
      {"enigma/DOOR.SYS", {"STDIO"}, -1, "DOOR.SYS (3)", "standard input and output", "", 0},
      {"enigma/door32.sys", {"STDIO"}, -1, "DOOR32.SYS (11)", "standard input and output", "", 0},
      {"enigma/after-2026-09/stdio/DOOR.SYS",
       {"STDIO"},
       -1,
       "DOOR.SYS (3)",
       "standard input and output",
       "",
       0},
      {"enigma/after-2026-09/stdio/DOOR.SYS",
       {},
       -1,
       "DOOR.SYS (3)",
       "because DOOR.SYS line 1 is \"COM0:\"",
       "DOOR.SYS line 1 is \"COM0:\" and no STDIO",
       0},
      {"enigma/after-2026-09/stdio/door32.sys",
       {"STDIO"},
       -1,
       "DOOR32.SYS (11)",
       "standard input and output",
       "",
       0},
      {"enigma/after-2026-09/stdio/door32.sys",
       {},
       -1,
       "DOOR32.SYS (11)",
       "a LOCAL run",
       "comm type 0 (local) with the live handle 0",
       0},
      {"wwiv/door32.sys",
       {},
       -1,
       "DOOR32.SYS (11)",
       "a LOCAL run",
       "comm type 0 (local) with the live handle 6 (descriptor 6 is not open",
       0},
      {"wwiv/door32.sys",
       {"HANDLE=6"},
       6,
       "DOOR32.SYS (11)",
       "descriptor 6 is a socket in this process",
       "",
       0},
      {"wwiv/door.sys", {"STDIO"}, -1, "DOOR.SYS (3)", "standard input and output", "", 0},
  };
  for (const Case& c : cases) {
    std::string shown = c.fixture;
    for (const std::string& w : c.words) shown += " " + w;
    SCOPED_TRACE(shown);
    CheckNode node(c.fixture);
    const CheckRun r = node.Run(c.words, Socket(c.socketFd));
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(Has(r.out, "  kind: " + std::string(c.kind))) << r.out;
    const size_t lineAt = r.out.find("Caller's line:");
    ASSERT_NE(lineAt, std::string::npos) << r.out;
    EXPECT_TRUE(Has(r.out.substr(lineAt), c.line)) << r.out;
    if (*c.warning) {
      EXPECT_TRUE(Has(Warnings(r.out), c.warning)) << r.out;
    } else {
      EXPECT_TRUE(Has(r.out, "Warnings: none")) << r.out;
    }
  }
}

// Every field is shown with the line it came from; the password's line and value are not.
TEST(StartCheck, FieldsAreShownWithTheirLinesAndThePasswordIsNot) {
  const std::string doorSys =
      "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nAlice Smith\nTown\n555\n556\nSecretWord\n50\n8\n"
      "01/04/27\n14384\n239\nGR\n25\nN\n1,2\n1\n01/01/30\n2\nZ\n0\n0\n0\n9999\n01/01/00\n\\\n\\\n"
      "Sysop\nAlice\n00:00\nY\nY\nY\n7\n0\n01/04/27\n17:55\n17:00\n999\n0\n0\n0\nNone\n0\n0\n";
  CheckNode node("synchronet/stdio/DOOR.SYS", doorSys);
  const CheckRun r = node.Run({"STDIO"});
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* line :
       {"line 1 \"COM1:\" -> ComPortText \"COM1:\", ComPort 1",
        "line 10 \"Alice Smith\" -> CallerName", "line 14 (not shown) -> CallerPassword\r\n",
        "line 15 \"50\" -> SecurityLevel 50", "line 19 \"239\" -> TimeLeftMinutes 239",
        "line 20 \"GR\" -> AnsiRequested yes",
        "line 44 \"17:55\" -> LogonTimeText \"17:55\", LogonMinute 1075",
        "line 1: \"DOOR.SYS\"  drop-file path", "line 4: \"Doe\"  sysop's last name",
        "Caller: \"Alice Smith\" on node 1, security level 50",
        "the caller gets 239 minutes (time left 239 from line 19)"})
    EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
  EXPECT_FALSE(Has(r.out, "SecretWord")) << r.out;
  // Under STDIO the report is on the caller's screen: CR LF line ends.
  EXPECT_TRUE(Has(r.out, "Result: the start-up would reach the menu.\r\n")) << r.out;
}

// The record kinds: PCBOARD.SYS with PCBOARD.DAT and the user file it names, read as the
// start-up reads them; a missing PCBOARD.DAT ends the start-up.
TEST(StartCheck, PcboardSysIsReadWithPcboardDatAndTheUserFile) {
  TempDir dir;
  dir.Write("PCB/PCBOARD.SYS", PcboardSys().bytes);
  dir.Write("PCB/USERS", UserFile());
  dir.Write("node1.cfg", "PCB/PCBOARD.SYS\nTest BBS\nJane\nDoe\n");
  const CheckRun missing = RunCheck(dir.Path(), {"node1.cfg", "STDIO"});
  EXPECT_EQ(missing.status, 1) << missing.out;
  EXPECT_TRUE(Has(missing.out, "FAILED: PCBOARD.DAT (PCB/PCBOARD.DAT, or $PCBDAT) cannot be read"))
      << missing.out;
  dir.Write("PCB/PCBOARD.DAT", PcboardDat(119));
  const CheckRun whole = RunCheck(dir.Path(), {"node1.cfg", "STDIO"});
  EXPECT_EQ(whole.status, 0) << whole.out;
  EXPECT_TRUE(Has(whole.out, "kind: PCBOARD.SYS (1)")) << whole.out;
  EXPECT_TRUE(Has(whole.out, "CallerName \"JOHN SMITH\"")) << whole.out;
  EXPECT_TRUE(Has(whole.out, "CallerCity \"AUSTIN, TX\"")) << whole.out;
  EXPECT_FALSE(Has(whole.out, "HUNTER2")) << whole.out;
}

// The path as the door resolves it: the case the file really has and the links on the way.
TEST(StartCheck, TheDropFilePathIsShownAsResolvedThroughCaseAndLinks) {
  CheckNode node("envy/door.sys");
  std::filesystem::create_directory(node.dir.Path() + "/tmp1");
  std::filesystem::rename(node.dir.Path() + "/door.sys", node.dir.Path() + "/tmp1/door.sys");
  std::filesystem::create_directory_symlink("tmp1", node.dir.Path() + "/node1");
  node.dir.Write("node1.cfg", "NODE1/DOOR.SYS\nTest BBS\nJane\nDoe\n");
  const CheckRun r = node.Run({"STDIO"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(
      r.out, "found as " + std::filesystem::canonical(node.dir.Path()).string() + "/tmp1/door.sys"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "case: the file is door.sys")) << r.out;
  EXPECT_TRUE(Has(r.out, "/node1 -> tmp1 (owner ")) << r.out;
}

// The warnings that depend on the process and the directory, each with a set-up that
// gives it and one that does not.
TEST(StartCheck, UmaskAndBulletinsWarnOnlyWhenOthersCannotReadThem) {
  const char* warning = "are (or will be made) readable by their owner only";
  {
    // From the door entry (no terminal): the process's umask.
    CheckNode node("synchronet/stdio/DOOR.SYS");
    const CheckRun tight = node.Run({"STDIO"}, Umask(077));
    EXPECT_TRUE(Has(Warnings(tight.out), warning)) << tight.out;
    EXPECT_TRUE(Has(tight.out, "new files: 0600, this process's umask 0077")) << tight.out;
    const CheckRun open = node.Run({"STDIO"}, Umask(022));
    EXPECT_FALSE(Has(open.out, warning)) << open.out;
    EXPECT_TRUE(Has(open.out, "new files: 0644, this process's umask 0022")) << open.out;
  }
  {
    // By hand at a terminal: the umask the BBS gave is read from the game files' modes.
    for (const mode_t mode : {0600, 0644}) {
      SCOPED_TRACE(mode);
      CheckNode node("synchronet/stdio/DOOR.SYS");
      const std::string scores = node.dir.Write("sjscor.dat", "Bob\n 10\n01-01-2027\n");
      ::chmod(scores.c_str(), mode);
      const CheckRun r = RunCheckOnTerminal(node.dir.Path(), {"node1.cfg"});
      EXPECT_TRUE(Has(r.out, "Run: by hand")) << r.out;
      EXPECT_TRUE(Has(
          r.out, "inferred from sjscor.dat's mode " + std::string(mode == 0600 ? "0600" : "0644")))
          << r.out;
      EXPECT_EQ(Has(r.out, warning), mode == 0600) << r.out;
    }
  }
  {
    // A bulletin already there keeps its mode whatever the umask: its own mode counts.
    for (const mode_t mode : {0600, 0644}) {
      SCOPED_TRACE(mode);
      CheckNode node("synchronet/stdio/DOOR.SYS");
      ::chmod(node.dir.Write("sj201u.BLT", "Top ten\r\n").c_str(), mode);
      const CheckRun r = node.Run({"STDIO"}, Umask(022));
      EXPECT_EQ(Has(Warnings(r.out), "the bulletins sj201u.BLT are"), mode == 0600) << r.out;
    }
  }
}

TEST(StartCheck, ATerminalWithoutStdioWarnsThatCallerKeysWouldBeTheSysops) {
  const char* warning = "the caller's keys would act as the sysop's (F5 opens a shell)";
  CheckNode node("envy/door.sys");
  const CheckRun bare = RunCheckOnTerminal(node.dir.Path(), {"node1.cfg"});
  EXPECT_TRUE(Has(bare.out, warning)) << bare.out;
  const CheckRun stdio = RunCheckOnTerminal(node.dir.Path(), {"node1.cfg", "STDIO"});
  EXPECT_FALSE(Has(stdio.out, warning)) << stdio.out;
  // A local run (COM0:) on the terminal is shown there too: the same warning.
  CheckNode local("enigma/after-2026-09/stdio/DOOR.SYS");
  EXPECT_TRUE(Has(RunCheckOnTerminal(local.dir.Path(), {"node1.cfg"}).out, warning));
  // DOOR32.SYS names the caller's socket: the terminal stays the sysop's.
  CheckNode socket("synchronet/socket/DOOR32.SYS");
  const CheckRun door32 = RunCheckOnTerminal(socket.dir.Path(), {"node1.cfg"});
  EXPECT_FALSE(Has(door32.out, warning)) << door32.out;
  EXPECT_TRUE(Has(door32.out, "descriptor 17 is not open here: by hand that is expected"))
      << door32.out;
  // No terminal (a BBS that gives the door a socket or pipes): nothing to warn of.
  const CheckRun noTerminal = node.Run({}, Env({"HATCHKIT_COM1=/dev/null"}));
  EXPECT_FALSE(Has(noTerminal.out, warning)) << noTerminal.out;
}

TEST(StartCheck, AGameDirectoryTheDoorCannotWriteIsWarnedOf) {
  if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0)
    GTEST_SKIP() << "needs root and setpriv to run the check as 65534";
  const char* warning = "cannot write the game directory";
  CheckNode node("synchronet/stdio/DOOR.SYS");
  ::chmod(node.dir.Path().c_str(), 0755);
  const CheckRun outsider = node.Run({"STDIO"}, Nobody());
  EXPECT_TRUE(Has(Warnings(outsider.out), warning)) << outsider.out << outsider.err;
  EXPECT_TRUE(Has(outsider.out, "who CANNOT make and replace files here")) << outsider.out;
  // A warning, not a failure: the menu is still reached.
  EXPECT_EQ(outsider.status, 0);
  const CheckRun owner = node.Run({"STDIO"});
  EXPECT_FALSE(Has(owner.out, warning)) << owner.out;
}

TEST(StartCheck, LineNineteenOf255IsWarnedOfOnlyBesideADifferentLineEighteen) {
  const std::string vision = Fixture("vision3/DOOR.SYS");
  struct Case {
    const char* seconds;
    bool warned;
  };
  for (const Case c : {Case{"3480", true}, Case{"15300", false}, Case{"", false}}) {
    SCOPED_TRACE(c.seconds);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < vision.size()) {
      const size_t nl = vision.find('\n', at);
      lines.push_back(vision.substr(at, nl - at + 1));
      at = nl + 1;
    }
    const std::string end = lines[17].ends_with("\r\n") ? "\r\n" : "\n";
    lines[17] = std::string(c.seconds) + end;
    std::string bytes;
    for (const std::string& l : lines) bytes += l;
    CheckNode node("vision3/DOOR.SYS", bytes);
    const CheckRun r = node.Run({"STDIO"});
    EXPECT_EQ(Has(r.out, "line 19 (minutes left) is 255"), c.warned) << r.out;
  }
  // A real limit on line 19 is no warning.
  CheckNode synchronet("synchronet/stdio/DOOR.SYS");
  EXPECT_FALSE(Has(synchronet.Run({"STDIO"}).out, "line 19 (minutes left)"));
}

// The exit status: 0 when the start-up reaches the menu, else 1; the once-a-day rule is
// reported, not counted; words the check does not take are 2 with its usage.
TEST(StartCheck, ExitStatusSaysWhetherTheStartUpReachesTheMenu) {
  struct Case {
    const char* what;
    std::string config;    // node1.cfg's content; empty: no file
    std::string dropName;  // the drop file written, "" for none
    std::string dropBytes;
    std::vector<std::string> words;
    std::vector<std::string> env;
    int status;
    const char* says;
  };
  const std::string good = Fixture("synchronet/stdio/DOOR.SYS");
  const std::string cfg = "DOOR.SYS\nTest BBS\nJane\nDoe\n";
  const Case cases[] = {
      {"good", cfg, "DOOR.SYS", good, {"node1.cfg", "STDIO"}, {}, 0, "would reach the menu"},
      {"no configuration file",
       "",
       "DOOR.SYS",
       good,
       {"node1.cfg", "STDIO"},
       {},
       1,
       "the configuration file cannot be read: error 53"},
      {"three lines",
       "DOOR.SYS\nTest BBS\nJane\n",
       "DOOR.SYS",
       good,
       {"node1.cfg", "STDIO"},
       {},
       1,
       "it needs four lines"},
      {"no kind",
       "USERS.TXT\nB\nJ\nD\n",
       "DOOR.SYS",
       good,
       {"node1.cfg", "STDIO"},
       {},
       1,
       "names no kind the door reads"},
      {"no drop file",
       cfg,
       "",
       "",
       {"node1.cfg", "STDIO"},
       {},
       1,
       "the drop file cannot be read: error 53"},
      {"short drop file",
       cfg,
       "DOOR.SYS",
       "COM1:\n38400\n",
       {"node1.cfg", "STDIO"},
       {},
       1,
       "fewer lines than its kind needs"},
      {"no serial device",
       cfg,
       "DOOR.SYS",
       good,
       {"node1.cfg"},
       {"HATCHKIT_COM1=/nonexistent/ttyS0"},
       1,
       "the serial device /nonexistent/ttyS0 does not exist"},
      {"serial device",
       cfg,
       "DOOR.SYS",
       good,
       {"node1.cfg"},
       {"HATCHKIT_COM1=/dev/null"},
       0,
       "serial port COM1 = /dev/null"},
      {"local", "", "", "", {"LOCAL"}, {}, 0, "LOCAL: a local game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.config.empty()) dir.Write("node1.cfg", c.config);
    if (!c.dropName.empty()) dir.Write(c.dropName, c.dropBytes);
    const CheckRun r = RunCheck(dir.Path(), c.words, Env(c.env));
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(Has(r.out, c.says)) << r.out;
  }
  // A caller who played today: reported, and the start-up still reaches the menu.
  CheckNode node("synchronet/stdio/DOOR.SYS");
  const std::string today = CommandOutput("date +%m-%d-%Y");
  node.dir.Write("sjscor.dat", "Alice\n 120\n" + today.substr(0, 10) + "\n");
  const CheckRun played = node.Run({"STDIO"});
  EXPECT_EQ(played.status, 0) << played.out;
  EXPECT_TRUE(Has(played.out, "once a day: Alice played today")) << played.out;
}

TEST(StartCheck, WordsTheCheckDoesNotTakeGetItsUsage) {
  TempDir dir;
  const CheckRun none = RunCheck(dir.Path(), {});
  EXPECT_EQ(none.status, 2);
  EXPECT_TRUE(Has(none.err, "Usage: splitjack check CONFIG")) << none.err;
  const CheckRun unknown = RunCheck(dir.Path(), {"node1.cfg", "--frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(Has(unknown.err, "unknown option \"--frobnicate\"\nUsage: splitjack check"))
      << unknown.err;
  EXPECT_EQ(unknown.out, "");
  const CheckRun help = RunCheck(dir.Path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Has(help.out, "Nothing is written, removed, locked or logged.")) << help.out;
  // A file of that name is a configuration path, as it is for the door.
  dir.Write("--node1.cfg", "DOOR.SYS\nTest BBS\nJane\nDoe\n");
  dir.Write("DOOR.SYS", Fixture("synchronet/stdio/DOOR.SYS"));
  const CheckRun named = RunCheck(dir.Path(), {"--node1.cfg", "STDIO"});
  EXPECT_EQ(named.status, 0) << named.out << named.err;
  EXPECT_TRUE(Has(named.out, "Configuration file: --node1.cfg")) << named.out;
}

// Every entry under `dir` with its size, mode and times of change, by path.
std::map<std::string, std::string> Listing(const std::string& dir) {
  std::map<std::string, std::string> entries;
  const auto describe = [&](const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    entries[path] = std::to_string(st.st_size) + " " + std::to_string(st.st_mode) + " " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                    " " + std::to_string(st.st_ctim.tv_sec) + "." +
                    std::to_string(st.st_ctim.tv_nsec);
  };
  describe(dir);
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    describe(e.path().string());
  return entries;
}

// Nothing written, removed or locked: after checks that succeed and fail, in a game
// directory with every file a game leaves (a stale temporary of a killed run too, which the
// door's own start-up removes), the listing, sizes, modes and times are as they were.
TEST(StartCheck, LeavesTheGameDirectoryAsItWas) {
  CheckNode node("synchronet/stdio/DOOR.SYS");
  node.dir.Write("sjscor.dat", "Bob\n 10\n01-01-2027\n");
  node.dir.Write("sjtopscs.dat", "Bob......10\r\n");
  node.dir.Write(
      "sj201u.BUL", "sj201u.BLT\r\n" + [] {
        std::string places;
        for (int i = 0; i < 10; ++i) places += "0,NO NAME\r\n";
        return places;
      }());
  // The temporary of a run that was killed (no process 2^22-1 exists).
  node.dir.Write(".hk4194303-1.tmp", "half a file");
  node.dir.Write("other/keep.txt", "x");
  node.dir.Write("missing-drop.cfg", "MISSING/DOOR.SYS\nTest BBS\nJane\nDoe\n");
  // Every check made changes nothing; the times are compared at nanosecond resolution.
  const std::map<std::string, std::string> before = Listing(node.dir.Path());
  ::usleep(20000);
  const std::vector<std::vector<std::string>> runs = {{"node1.cfg", "STDIO"},
                                                      {"node1.cfg"},
                                                      {"missing.cfg"},
                                                      {"missing-drop.cfg", "STDIO"},
                                                      {"node1.cfg", "HANDLE=9"}};
  for (const auto& words : runs) RunCheck(node.dir.Path(), words);
  RunCheck(node.dir.Path(), {"node1.cfg", "STDIO"}, Umask(077));
  RunCheckOnTerminal(node.dir.Path(), {"node1.cfg"});
  EXPECT_EQ(Listing(node.dir.Path()), before);
  EXPECT_FALSE(node.dir.Has("HATCHKIT.ERR"));
  EXPECT_FALSE(node.dir.Has("sj201u.LCK"));
  EXPECT_FALSE(node.dir.Has("SJSCOR.LCK"));
  EXPECT_FALSE(node.dir.Has("sj201u.CLM"));
  EXPECT_FALSE(node.dir.Has("watch"));
}

}  // namespace
}  // namespace hk::test
