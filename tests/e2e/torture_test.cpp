// Short torture runs of the built door (tools/torture runs the long ones): the caller
// hangs up, or the door gets SIGHUP or SIGTERM, at random moments of a scripted game;
// several games end at the same moment on one directory; the drop-file write-back
// fails part-way. After each: the run ended within a second, the drop file is whole
// (written back, or left as it was where the game's own end came first), the game's
// files parse and agree, and no temporary file of an atomic write is left. Last, a
// LOCAL door whose terminal goes away must not spin.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

namespace fs = std::filesystem;

const std::string kDealPrompt = "\x1B[20;73f";
const std::string kBanner = "**********************SPLIT-JACK SCORES***************************";

// The lines of a CR LF text; fails the test on a bare line end or a missing last one.
std::vector<std::string> CrLfLines(const std::string& text, const std::string& what) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << what << " does not end with CR LF";
      break;
    }
    lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << what;
    at = end + 2;
  }
  return lines;
}

// The file of that name in `dir`, whatever its case ("" when there is none).
std::string Find(const std::string& dir, const std::string& name) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::tolower(a) == std::tolower(b);
        }))
      return e.path().string();
  }
  return "";
}

// The door's data in one game directory, shared by the nodes of a test.
struct GameDir {
  TempDir dir;
  GameDir() {
    for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
      fs::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
  }
  const std::string& Path() const { return dir.Path(); }
};

// A node: its own DOOR.SYS (the fixture with the caller's name) and configuration.
struct Node {
  std::string doorSys, config, before;
  Node(const std::string& nodeDir, const std::string& caller) {
    fs::create_directories(nodeDir);
    std::string text = ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS");
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    lines.resize(52);
    lines[9] = caller;
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    doorSys = nodeDir + "/DOOR.SYS";
    std::ofstream(doorSys, std::ios::binary) << out;
    config = nodeDir + "/SPLIT.CFG";
    std::ofstream(config, std::ios::binary) << doorSys << "\r\nTorture BBS\r\nJane\r\nDoe\r\n";
    before = out;
  }
};

struct Record {
  std::string name;
  int total;
};

// Number text as a file line carries it: a blank or "-", then digits.
bool IsNumberText(const std::string& t) {
  return t.size() >= 2 && (t[0] == ' ' || t[0] == '-') &&
         t.find_first_not_of("0123456789", 1) == std::string::npos;
}

// MM-DD-YYYY.
bool IsDate(const std::string& t) {
  if (t.size() != 10 || t[2] != '-' || t[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

// The text without the "." characters that pad it.
std::string Unpadded(std::string t) {
  t.erase(t.find_last_not_of('.') + 1);
  return t;
}

// The player file's records; fails the test when it does not parse.
std::vector<Record> PlayerRecords(const std::string& game) {
  std::vector<Record> records;
  const std::string path = Find(game, "sjscor.dat");
  if (path.empty()) return records;
  const std::vector<std::string> lines = CrLfLines(ReadFile(path), "player file");
  EXPECT_EQ(lines.size() % 3, 0u) << "player file cut inside a record";
  for (size_t i = 0; i + 2 < lines.size(); i += 3) {
    const std::string& total = lines[i + 1];
    EXPECT_FALSE(lines[i].empty());
    EXPECT_TRUE(!total.empty() && total.back() == ' ' &&
                IsNumberText(total.substr(0, total.size() - 1)))
        << total;
    EXPECT_TRUE(IsDate(lines[i + 2])) << lines[i + 2];
    records.push_back({lines[i], std::atoi(lines[i + 1].c_str())});
  }
  return records;
}

// The scoreboard and the top-ten list parse and agree with the player file.
void ExpectGameFilesAgree(const std::string& game) {
  const std::vector<Record> records = PlayerRecords(game);
  std::map<std::string, int> latest;
  for (const Record& r : records) latest[r.name] = r.total;
  if (records.empty()) return;

  const std::vector<std::string> board =
      CrLfLines(ReadFile(Find(game, "sjtopscs.dat")), "scoreboard");
  ASSERT_FALSE(board.empty());
  EXPECT_EQ(board[0], kBanner);
  std::map<std::string, int> listed;
  int previous = 1 << 30;
  for (size_t i = 1; i < board.size(); ++i) {
    // Name and total each padded with "." to 20 characters (a longer name whole), date.
    const std::string& line = board[i];
    ASSERT_GE(line.size(), 50u) << line;
    const std::string name = Unpadded(line.substr(0, line.size() - 30));
    const std::string totalText = Unpadded(line.substr(line.size() - 30, 20));
    ASSERT_TRUE(IsNumberText(totalText)) << line;
    ASSERT_TRUE(IsDate(line.substr(line.size() - 10))) << line;
    const int total = std::atoi(totalText.c_str());
    EXPECT_LE(total, previous) << "scoreboard not highest first";
    previous = total;
    listed[name] = total;
  }
  EXPECT_EQ(listed, latest) << "scoreboard and player file disagree";

  const std::vector<std::string> top = CrLfLines(ReadFile(Find(game, "sj201u.BUL")), "top ten");
  ASSERT_EQ(top.size(), 11u);
  std::vector<int> best;
  for (const auto& [name, total] : latest)
    if (total > 0) best.push_back(total);
  std::sort(best.rbegin(), best.rend());
  for (size_t i = 1; i < top.size(); ++i) {
    // Score, ",", name.
    const size_t comma = top[i].find(',');
    ASSERT_NE(comma, std::string::npos) << top[i];
    std::string score = top[i].substr(0, comma);
    score.erase(0, score.find_first_not_of(' '));
    score.erase(score.find_last_not_of(' ') + 1);
    ASSERT_TRUE(IsNumberText((score[0] == '-' ? "" : " ") + score)) << top[i];
    if (i - 1 < best.size()) {
      EXPECT_EQ(std::atoi(top[i].c_str()), best[i - 1]) << top[i];
    }
  }
  for (const std::string& bulletin : {top[0], std::string("sj201uG.BLT")})
    EXPECT_EQ(CrLfLines(ReadFile(Find(game, bulletin)), bulletin).size(), 14u) << bulletin;
}

// The drop file is as it was, or a whole write-back of it (lines 17 and 19 change as
// the door writes them: the date with "-", the minutes left now).
enum class Drop { Unchanged, Written, Either };
void ExpectDropFile(const Node& node, Drop want, const std::string& what) {
  const std::string after = ReadFile(node.doorSys);
  if (after == node.before) {
    EXPECT_NE(want, Drop::Written) << what << ": drop file not written back";
    return;
  }
  EXPECT_NE(want, Drop::Unchanged) << what << ": drop file written after the game's own end";
  const std::vector<std::string> lines = CrLfLines(after, "drop file"),
                                 old = CrLfLines(node.before, "old drop file");
  ASSERT_EQ(lines.size(), 52u) << what;
  for (size_t i = 0; i < 52; ++i) {
    if (i == 18) {
      EXPECT_TRUE(lines[i] == "45" || lines[i] == "44") << what << ": minutes left " << lines[i];
    } else if (i == 16) {
      EXPECT_EQ(lines[i], "03-14-25") << what;
    } else {
      EXPECT_EQ(lines[i], old[i]) << what << ": line " << i + 1;
    }
  }
}

// Waits for either text in the door's output after `from`; returns the one found.
std::string WaitForEither(PtyProcess& door, const std::string& a, const std::string& b, size_t from,
                          int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (door.WaitFor(a, 20, from)) return a;
    if (door.Output().find(b, from) != std::string::npos) return b;
  }
  return "";
}

// A scripted game, stopped once `cut` steps are done (a step: wait for a text, answer
// it). Returns true when it got as far as sending the final key.
bool PlayGame(PtyProcess& door, std::mt19937& rng, int deals, int cut) {
  int step = 0;
  size_t since = 0;
  auto go = [&](const std::string& needle, const std::string& keys) {
    if (step++ >= cut) return false;
    EXPECT_TRUE(door.WaitFor(needle, 10000, since)) << "no " << needle;
    since = door.Output().size();
    door.Send(keys);
    return true;
  };
  if (!go("Quit before playing", "1") || !go("PRESS ANY KEY TO START PLAY", " ")) return false;
  for (int n = 0; n < deals; ++n) {
    const bool bet = rng() % 3 != 0;
    if (!go(kDealPrompt, bet ? "b" : "f")) return false;
    if (!bet) continue;  // folded
    if (!go("Amount to bet...", std::to_string(1 + rng() % 50) + "\r")) return false;
    if (!go(" Bet =", "")) return false;  // the settle pause
  }
  if (!go(kDealPrompt, "q") || !go("GAME OVER.....PRESS ANY KEY", " ") || !go("Top Ten List?", "n"))
    return false;
  for (;;) {
    if (step++ >= cut) return false;
    const std::string got =
        WaitForEither(door, "PRESS ANY KEY TO RETURN TO", "to Continue", since, 10000);
    EXPECT_FALSE(got.empty()) << "no final prompt";
    since = door.Output().size();
    if (got != "to Continue") break;
    door.Send("\r");  // the scoreboard's next page
  }
  door.Send(" ");
  return true;
}

// Waits at most a second for the door after the cut; true when it had ended.
bool EndsWithinASecond(PtyProcess& door) {
  const auto start = std::chrono::steady_clock::now();
  const int status = door.Wait(1000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  EXPECT_GE(status, 0) << "still running " << took << " ms after the cut";
  return status >= 0;
}

// One way of cutting a run short.
enum class Cut { HangUp, Sighup, Sigterm };

void CutRuns(Cut how, int runs, unsigned seed) {
  GameDir game;
  std::mt19937 rng(seed);
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE("run " + std::to_string(i) + " seed " + std::to_string(seed));
    Node node(game.Path() + "/node" + std::to_string(i), "Torture Caller" + std::to_string(i));
    PtyProcess door({SPLITJACK_BINARY, node.config, "STDIO"}, game.Path());
    const int deals = 1 + static_cast<int>(rng() % 3);
    // Some runs are cut while the door quits from its menu (during the write-back).
    const bool atExit = rng() % 5 == 0;
    bool finalKey = false;
    if (atExit) {
      ASSERT_TRUE(door.WaitFor("Quit before playing", 10000));
      door.Send("4");
      usleep(static_cast<useconds_t>(rng() % 20000));
    } else {
      finalKey = PlayGame(door, rng, deals, 1 + static_cast<int>(rng() % (9 + 3 * deals)));
      usleep(static_cast<useconds_t>(rng() % 300000));  // a random moment of that step
    }
    const bool endedBefore = !door.Running();
    if (how == Cut::HangUp) {
      door.CloseMaster();
    } else {
      door.Signal(how == Cut::Sighup ? SIGHUP : SIGTERM);
    }
    ASSERT_TRUE(EndsWithinASecond(door));
    ExpectDropFile(node,
                   finalKey                ? Drop::Unchanged
                   : atExit || endedBefore ? Drop::Either
                                           : Drop::Written,
                   "run " + std::to_string(i));
    ExpectGameFilesAgree(game.Path());
    EXPECT_EQ(Leftovers(game.Path()), std::vector<std::string>{});
    EXPECT_TRUE(Find(game.Path(), "HATCHKIT.ERR").empty())
        << ReadFile(game.Path() + "/HATCHKIT.ERR");
  }
}

unsigned Seed() {
  return static_cast<unsigned>(std::random_device{}());
}

TEST(Torture, CallerHangsUpAtRandomMomentsOfAGame) {
  CutRuns(Cut::HangUp, 10, Seed());
}

TEST(Torture, SighupAndSigtermAtRandomMoments) {
  CutRuns(Cut::Sighup, 4, Seed());
  CutRuns(Cut::Sigterm, 4, Seed());
}

TEST(Torture, SignalDuringThePauseAfterABet) {
  for (int sig : {SIGHUP, SIGTERM}) {
    GameDir game;
    Node node(game.Path() + "/node", "Pause Caller");
    PtyProcess door({SPLITJACK_BINARY, node.config, "STDIO"}, game.Path());
    ASSERT_TRUE(door.WaitFor("Quit before playing", 10000));
    door.Send("1");
    ASSERT_TRUE(door.WaitFor("PRESS ANY KEY TO START PLAY", 10000));
    door.Send(" ");
    ASSERT_TRUE(door.WaitFor(kDealPrompt, 10000));
    door.Send("b");
    ASSERT_TRUE(door.WaitFor("Amount to bet...", 10000));
    const size_t since = door.Output().size();
    door.Send("10\r");
    ASSERT_TRUE(door.WaitFor(" Bet =", 10000, since));
    ASSERT_TRUE(WaitForEither(door, " WINNER!", " You Lost", since, 5000).size() > 0);
    door.Signal(sig);  // the door is in its pause after the result
    ASSERT_TRUE(EndsWithinASecond(door));
    ExpectDropFile(node, Drop::Written, sig == SIGHUP ? "SIGHUP" : "SIGTERM");
    EXPECT_EQ(Leftovers(game.Path()), std::vector<std::string>{});
  }
}

TEST(Torture, ConcurrentGamesOnOneDirectoryEndAtTheSameMoment) {
  constexpr int kRuns = 8;
  GameDir game;
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<PtyProcess>> doors;
  for (int i = 0; i < kRuns; ++i) {
    nodes.push_back(std::make_unique<Node>(game.Path() + "/node" + std::to_string(i),
                                           "Concurrent Caller" + std::to_string(i)));
    doors.push_back(std::make_unique<PtyProcess>(
        std::vector<std::string>{SPLITJACK_BINARY, nodes.back()->config, "STDIO"}, game.Path()));
  }
  // Every door to its game-over line: menu, start, one bet, quit.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"Quit before playing", "1"},
      {"PRESS ANY KEY TO START PLAY", " "},
      {kDealPrompt, "b"},
      {"Amount to bet...", "20\r"},
      {kDealPrompt, "q"}};
  std::vector<size_t> since(kRuns, 0);
  for (const auto& [needle, keys] : steps) {
    for (int i = 0; i < kRuns; ++i) {
      ASSERT_TRUE(doors[i]->WaitFor(needle, 10000, since[i])) << "door " << i << ": " << needle;
      since[i] = doors[i]->Output().size();
      doors[i]->Send(keys);
    }
  }
  for (int i = 0; i < kRuns; ++i)
    ASSERT_TRUE(doors[i]->WaitFor("GAME OVER.....PRESS ANY KEY", 10000, since[i]));
  // The game-over key of all of them at once: each appends its record, rebuilds the
  // scoreboard and posts to the top-ten list.
  for (auto& door : doors) door->Send(" ");
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(doors[i]->WaitFor("Top Ten List?", 10000, since[i])) << "door " << i;
    doors[i]->Send("n");
  }
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(doors[i]->WaitFor("PRESS ANY KEY TO RETURN TO", 10000, since[i])) << i;
    doors[i]->Send(" ");
  }
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(doors[i]->Wait(10000), 0) << "door " << i;
    EXPECT_EQ(ReadFile(nodes[i]->doorSys), nodes[i]->before) << "door " << i;
  }
  const std::vector<Record> records = PlayerRecords(game.Path());
  EXPECT_EQ(records.size(), static_cast<size_t>(kRuns));
  std::vector<std::string> names;
  for (const Record& r : records) names.push_back(r.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  ExpectGameFilesAgree(game.Path());
  EXPECT_EQ(Leftovers(game.Path()), std::vector<std::string>{});
}

// Quits from the menu so that the write-back runs, and waits for the end.
int QuitFromMenu(PtyProcess& door) {
  EXPECT_TRUE(door.WaitFor("Quit before playing", 10000));
  door.Send("4");
  return door.Wait(10000);
}

// Quits from the menu with a file size limit of 300 bytes on the door (the DOOR.SYS
// written back is longer). The limit and the signal's disposition are inherited by the
// door: they are set around its start and put back at once.
void WriteBackPastASizeLimit(bool ignoreSigxfsz) {
  GameDir game;
  Node node(game.Path() + "/node", "Limit Caller");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 300;
  struct sigaction disposition {
  }, previous{};
  disposition.sa_handler = ignoreSigxfsz ? SIG_IGN : SIG_DFL;
  sigaction(SIGXFSZ, &disposition, &previous);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto door = std::make_unique<PtyProcess>(
      std::vector<std::string>{SPLITJACK_BINARY, node.config, "STDIO"}, game.Path());
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);
  // The failed write is a run-time error: logged, and the door ends with the normal code.
  EXPECT_EQ(QuitFromMenu(*door), 0);
  EXPECT_EQ(ReadFile(node.doorSys), node.before);
  EXPECT_EQ(Leftovers(game.Path()), std::vector<std::string>{});
  EXPECT_NE(ReadFile(game.Path() + "/HATCHKIT.ERR").find("ERROR #"), std::string::npos);
}

TEST(Torture, WriteBackStoppedByAFileSizeLimitKeepsTheOldDropFile) {
  // SIGXFSZ ignored: the write fails with EFBIG.
  WriteBackPastASizeLimit(true);
}

TEST(Torture, WriteBackPastAFileSizeLimitWithSigxfszAtItsDefault) {
  // As a BBS starts it: the signal at its default would end the door in the middle of
  // the write, leaving the atomic write's temporary file.
  WriteBackPastASizeLimit(false);
}

TEST(Torture, WriteBackOnAFullFileSystemKeepsTheOldDropFile) {
  GameDir game;
  const std::string mountPoint = game.Path() + "/full";
  fs::create_directories(mountPoint);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  Node node(mountPoint, "Full Caller");
  {
    std::ofstream filler(mountPoint + "/filler", std::ios::binary);
    const std::string block(512, '\0');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  PtyProcess door({SPLITJACK_BINARY, node.config, "STDIO"}, game.Path());
  EXPECT_EQ(QuitFromMenu(door), 0);
  EXPECT_EQ(ReadFile(node.doorSys), node.before);
  EXPECT_EQ(Leftovers(game.Path()), std::vector<std::string>{});
  EXPECT_NE(ReadFile(game.Path() + "/HATCHKIT.ERR").find("ERROR #"), std::string::npos);
}

// Processor ticks (user + system) the process has used, or -1 when it is gone.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::stringstream fields(stat.substr(close + 2));
  std::string f;
  long ticks = 0;
  for (int i = 0; i < 13 && fields >> f; ++i)
    if (i >= 11) ticks += std::atol(f.c_str());
  return ticks;
}

TEST(Torture, NoBusyLoopOnceTheSysopsTerminalHasGone) {
  // A LOCAL run whose terminal is its standard input and output but not its controlling
  // terminal (so no SIGHUP comes when it closes), as a sysop's script may start it.
  GameDir game;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    if (chdir(game.Path().c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    execl(SPLITJACK_BINARY, SPLITJACK_BINARY, "LOCAL", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  // Read the sysop's screen until the menu is up.
  std::string screen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (screen.find("Quit before playing") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    if (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) screen.append(buf, static_cast<size_t>(n));
    }
  }
  EXPECT_NE(screen.find("Quit before playing"), std::string::npos);
  close(master);
  usleep(300000);
  const long before = CpuTicks(pid);
  usleep(1000000);
  const long after = CpuTicks(pid);
  int status = 0;
  const bool ended = waitpid(pid, &status, WNOHANG) == pid;
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // Ended, or waiting without using the processor: under a tenth of a second in a second.
  if (!ended && before >= 0 && after >= 0) {
    EXPECT_LT(after - before, sysconf(_SC_CLK_TCK) / 10)
        << "the door spins once its terminal has gone";
  }
}

}  // namespace
}  // namespace hk::test
