// The built door among hostile files (tools/torture --only files runs the long
// versions): FIFOs in place of its files, links planted by another user while it runs
// as root, two files that differ only in case, a drop file of another owner or in a
// directory the door cannot write, temporaries left by killed runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";
const std::string kDealPrompt = "\x1B[20;73f";

// The DOOR.SYS fixture for `caller`, its lines ended by `end`; `city` replaces line 11.
std::string DoorSys(const std::string& caller, const std::string& end = "\r\n",
                    const std::string& city = "Austin, TX") {
  std::stringstream in(ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
  std::string out;
  int n = 0;
  for (std::string line; std::getline(in, line) && n < 52; ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += (n == 9 ? caller : n == 10 ? city : line) + end;
  }
  return out;
}

// True when `written` is the door's write-back of DoorSys(caller): CR LF line ends, the
// date of line 17 with "-", line 19 the minutes left now (45, or 44 past a minute).
bool IsWriteBackOf(const std::string& written, const std::string& caller) {
  std::string want = DoorSys(caller);
  want.replace(want.find("03/14/25"), 8, "03-14-25");
  std::string got = written;
  const size_t at = got.find("\r\n44\r\nGR\r\n");
  if (at != std::string::npos) got.replace(at + 2, 2, "45");
  return got == want;
}

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A BBS site: `game` holds the door's data files and is its working directory, `node`
// the node's DOOR.SYS; the configuration (in `game`) names `dropPath`.
struct Site {
  TempDir root;
  std::string game = root.Path() + "/game";
  std::string node = root.Path() + "/node";
  std::string config = game + "/node.cfg";
  explicit Site(const std::string& dropPath = "") {
    fs::create_directories(game);
    fs::create_directories(node);
    for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
      fs::copy_file(e.path(), game + "/" + e.path().filename().string());
    Configure(dropPath.empty() ? node + "/DOOR.SYS" : dropPath);
  }
  void Configure(const std::string& dropPath) const {
    WriteText(config, dropPath + "\r\nHostile BBS\r\nJane\r\nDoe\r\n");
  }
  std::string Log() const { return ReadFile(game + "/HATCHKIT.ERR"); }
  // The door on a pseudo-terminal as the caller's STDIO line (or LOCAL), as root or, with
  // `asNobody`, as user and group 65534.
  std::unique_ptr<PtyProcess> Start(bool asNobody = false, bool local = false) const {
    std::vector<std::string> argv;
    if (asNobody) argv = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back(SPLITJACK_BINARY);
    argv.push_back(local ? "LOCAL" : config);
    if (!local) argv.push_back("STDIO");
    return std::make_unique<PtyProcess>(argv, game);
  }
  // Lets user 65534 into the site and its game directory.
  void OpenToNobody() const {
    ::chmod(root.Path().c_str(), 0755);
    for (const auto& e : fs::recursive_directory_iterator(game))
      ::chown(e.path().c_str(), kNobody, kNobody);
    ::chown(game.c_str(), kNobody, kNobody);
  }
};

// Every file under `dir` by path: its kind, mode, owner and content or link target.
std::map<std::string, std::string> Checksums(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                       std::to_string(st.st_gid) + " ";
    what += S_ISLNK(st.st_mode) ? fs::read_symlink(e.path()).string()
                                : std::to_string(std::hash<std::string>{}(ReadFile(e.path())));
    files[e.path().string()] = what;
  }
  return files;
}

bool IsFifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// How far a run goes before the door meets the planted file.
enum class Upto { StartUp, MenuOne, GameOver, Quit };

// Drives the door that far: nothing, menu "1", a whole game to the game-over key, or
// menu "4" (quit, with the write-back).
void Drive(PtyProcess& door, Upto upto) {
  if (upto == Upto::StartUp) return;
  ASSERT_TRUE(door.WaitFor("Quit before playing", 10000)) << door.Output();
  if (upto == Upto::Quit) {
    door.Send("4");
    return;
  }
  door.Send("1");
  if (upto == Upto::MenuOne) return;
  const std::pair<std::string, std::string> steps[] = {
      {"PRESS ANY KEY TO START PLAY", " "},
      {kDealPrompt, "q"},
      {"GAME OVER.....PRESS ANY KEY", " "},
  };
  size_t since = 0;
  for (const auto& [needle, key] : steps) {
    ASSERT_TRUE(door.WaitFor(needle, 10000, since)) << needle;
    since = door.Output().size();
    door.Send(key);
  }
}

// Milliseconds the door takes to end (-1 when it is still running after `limitMs`).
int EndsWithin(PtyProcess& door, int limitMs, int* status = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const int st = door.Wait(limitMs);
  if (status) *status = st;
  if (st < 0) return -1;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
}

TEST(HostileFiles, AFifoPlayerFileIsError75AndASigtermStillEndsTheDoorAtOnce) {
  for (const bool sigterm : {false, true}) {
    SCOPED_TRACE(sigterm ? "SIGTERM during the report" : "left to end");
    Site site;
    WriteText(site.node + "/DOOR.SYS", DoorSys("Fifo Caller"));
    ASSERT_EQ(::mkfifo((site.game + "/SJSCOR.DAT").c_str(), 0666), 0);
    auto door = site.Start();
    Drive(*door, Upto::MenuOne);
    int status = -1;
    if (sigterm) {
      // Half a second in, the door is in the error report's pause of 2 s.
      door->Drain(500);
      door->Signal(SIGTERM);
      EXPECT_GE(EndsWithin(*door, 1000, &status), 0) << "alive 1 s after SIGTERM";
    } else {
      // The error report pauses 2 s, then the door ends with the error logged.
      EXPECT_GE(EndsWithin(*door, 3000, &status), 0);
      EXPECT_EQ(status, 0);  // the normal end's code after a run-time error
      EXPECT_NE(site.Log().find("Hatchkit: ERROR #  75 "), std::string::npos) << site.Log();
    }
    EXPECT_EQ(door->Output().find("PRESS ANY KEY TO START PLAY"), std::string::npos);
    EXPECT_TRUE(IsFifo(site.game + "/SJSCOR.DAT"));
  }
}

TEST(HostileFiles, AFifoErrorLogIsShownLocallySkippedAndNeverFed) {
  Site site;
  ASSERT_EQ(::mkfifo((site.game + "/SJSCOR.DAT").c_str(), 0666), 0);
  const std::string log = site.game + "/HATCHKIT.ERR";
  ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
  // With a reader on it, a plain open for writing would succeed and feed the FIFO.
  const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto door = site.Start(false, true);  // LOCAL: the sysop's screen is the terminal
  Drive(*door, Upto::MenuOne);
  ASSERT_TRUE(door->WaitFor("Path/File access error", 5000));
  EXPECT_TRUE(door->WaitFor("HATCHKIT.ERR not written", 4000)) << door->Output();
  int status = -1;
  EXPECT_GE(EndsWithin(*door, 1000, &status), 0) << "alive after the log was skipped";
  EXPECT_EQ(status, 0);
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "the error line went into the FIFO";
  ::close(reader);
  EXPECT_TRUE(IsFifo(log));
}

// A door run as root meets a link (or data file) that user 65534 planted.
struct Planted {
  const char* what;
  Upto upto;
  std::function<void(const Site&, const std::string& victim)> plant;
};

// Makes `name` a link to `target` owned by user 65534.
void PlantLink(const std::string& target, const std::string& name) {
  ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
  ASSERT_EQ(::lchown(name.c_str(), kNobody, kNobody), 0);
}

TEST(HostileFiles, LinksPlantedByAnotherUserAreRefusedWhileTheDoorRunsAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the door must run as root, links of 65534";
  const Planted cases[] = {
      {"scoreboard over a shadow file", Upto::GameOver,
       [](const Site& s, const std::string& v) {
         PlantLink(v + "/shadow", s.game + "/sjtopscs.dat");
       }},
      {"player file onto a crontab", Upto::MenuOne,
       [](const Site& s, const std::string& v) {
         PlantLink(v + "/crontab", s.game + "/sjscor.dat");
       }},
      {"player file creating nologin", Upto::MenuOne,
       [](const Site& s, const std::string& v) {
         PlantLink(v + "/nologin", s.game + "/SJSCOR.DAT");
       }},
      {"bulletin onto a motd", Upto::GameOver,
       [](const Site& s, const std::string& v) { PlantLink(v + "/motd", s.game + "/sj201u.BLT"); }},
      {"drop file onto a 52-line file", Upto::StartUp,
       [](const Site& s, const std::string& v) {
         fs::remove(s.node + "/DOOR.SYS");
         PlantLink(v + "/fifty-two", s.node + "/DOOR.SYS");
       }},
      {"node directory", Upto::StartUp,
       [](const Site& s, const std::string& v) {
         PlantLink(v, s.root.Path() + "/node2");
         s.Configure(s.root.Path() + "/node2/fifty-two.dir/DOOR.SYS");
       }},
      {"top-ten list of another user naming a victim", Upto::GameOver,
       [](const Site& s, const std::string& v) {
         std::string list = "..\\victim\\bulletin.BLT\r\n";
         for (int p = 0; p < 10; ++p) list += "0,NO NAME\r\n";
         WriteText(s.game + "/sj201u.BUL", list);
         ASSERT_EQ(::chown((s.game + "/sj201u.BUL").c_str(), kNobody, kNobody), 0);
         static_cast<void>(v);
       }},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    WriteText(site.node + "/DOOR.SYS", DoorSys("Root Caller"));
    const std::string victim = site.root.Path() + "/victim";
    WriteText(victim + "/shadow", "root:$6$secret:19000:0:99999:7:::\n");
    WriteText(victim + "/crontab", "17 * * * * root cd / && run-parts /etc/cron.hourly\n");
    WriteText(victim + "/motd", "Welcome\n");
    WriteText(victim + "/bulletin.BLT", "the real bulletin\n");
    WriteText(victim + "/fifty-two", DoorSys("Victim"));
    WriteText(victim + "/fifty-two.dir/DOOR.SYS", DoorSys("Victim"));
    c.plant(site, victim);
    const auto before = Checksums(victim);
    auto door = site.Start();
    Drive(*door, c.upto);
    int status = -1;
    EXPECT_GE(EndsWithin(*door, 10000, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Checksums(victim), before) << "the victim tree changed";
    const std::string log = site.Log();
    EXPECT_NE(log.find("Hatchkit: ERROR #  70 "), std::string::npos) << log;
    EXPECT_NE(log.find("Hatchkit: NOTE refused "), std::string::npos) << log;
    EXPECT_NE(log.find("owned by user 65534, not by the door's user 0 or root"), std::string::npos)
        << log;
  }
}

TEST(HostileFiles, TheSysopsOwnLinksKeepWorking) {
  // Links owned by the door's user (root here; the BBS user when the door runs as it).
  Site site;
  WriteText(site.node + "/DOOR.SYS", DoorSys("Linked Caller", "\n"));
  const std::string kept = site.root.Path() + "/kept";
  fs::create_directories(kept);
  ASSERT_EQ(::symlink((kept + "/scores.txt").c_str(), (site.game + "/sjtopscs.dat").c_str()), 0);
  fs::rename(site.node + "/DOOR.SYS", kept + "/DOOR.SYS");
  ASSERT_EQ(::symlink((kept + "/DOOR.SYS").c_str(), (site.node + "/DOOR.SYS").c_str()), 0);
  auto door = site.Start();
  Drive(*door, Upto::GameOver);
  ASSERT_TRUE(door->WaitFor("Top Ten List?", 10000));
  door->Send("n");
  ASSERT_TRUE(door->WaitFor("PRESS ANY KEY TO RETURN TO", 10000));
  door->Send(" ");
  EXPECT_EQ(door->Wait(10000), 0);
  EXPECT_NE(ReadFile(kept + "/scores.txt").find("Linked Caller"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(site.game + "/sjtopscs.dat"));
  EXPECT_EQ(site.Log(), "");
}

TEST(HostileFiles, TwoPlayerFilesDifferingInCaseAreOneForTheWholeRun) {
  // Today's record of the caller is in the file every spelling resolves to (the first in
  // byte order); an old one of another caller in the other.
  Site site;
  WriteText(site.node + "/DOOR.SYS", DoorSys("Case Caller"));
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char today[16];
  std::strftime(today, sizeof today, "%m-%d-%Y", std::localtime(&now));
  WriteText(site.game + "/SJSCOR.DAT", "Case Caller\r\n 1500 \r\n" + std::string(today) + "\r\n");
  WriteText(site.game + "/sjscor.dat", "Old Caller\r\n 900 \r\n01-02-2020\r\n");
  auto door = site.Start();
  Drive(*door, Upto::MenuOne);
  EXPECT_TRUE(door->WaitFor("Sorry! You may only use this door once a day!", 5000))
      << "the caller's record of today was not found";
  EXPECT_EQ(door->Wait(5000), 0);
  const std::string log = site.Log();
  EXPECT_EQ(log.find("Hatchkit: NOTE in "), 0u) << log;
  EXPECT_NE(log.find("SJSCOR.DAT and sjscor.dat differ only in case; SJSCOR.DAT is used"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "noted more than once: " << log;
}

TEST(HostileFiles, TheDropFileAsTheConfigurationWritesItWinsOverAStaleOne) {
  Site site;
  site.Configure(site.node + "/door.sys");
  const std::string stale = DoorSys("Stale Caller");
  WriteText(site.node + "/DOOR.SYS", stale);
  WriteText(site.node + "/door.sys", DoorSys("Fresh Caller", "\n"));
  auto door = site.Start();
  Drive(*door, Upto::Quit);
  EXPECT_EQ(door->Wait(10000), 0);
  EXPECT_EQ(ReadFile(site.node + "/DOOR.SYS"), stale) << "the stale drop file was touched";
  const std::string written = ReadFile(site.node + "/door.sys");
  EXPECT_NE(written.find("\r\nFresh Caller\r\n"), std::string::npos) << written;
  EXPECT_NE(site.Log().find("door.sys is used as written"), std::string::npos) << site.Log();
}

TEST(HostileFiles, WriteBackKeepsTheDropFilesOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a drop file of 65534 written back by root";
  Site site;
  const std::string drop = site.node + "/DOOR.SYS";
  WriteText(drop, DoorSys("Owner Caller", "\n"));
  ASSERT_EQ(::chown(drop.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(drop.c_str(), 0640), 0);
  auto door = site.Start();
  Drive(*door, Upto::Quit);
  EXPECT_EQ(door->Wait(10000), 0);
  struct stat st {};
  ASSERT_EQ(::stat(drop.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(IsWriteBackOf(ReadFile(drop), "Owner Caller")) << ReadFile(drop);
}

// The node directory is root's and closed to user 65534, who runs the door and owns the
// drop file: the write-back has to rewrite the file in place.
struct ReadOnlyNode {
  Site site;
  std::string drop = site.node + "/DOOR.SYS";
  ino_t inode = 0;
  void Prepare(const std::string& text) {
    WriteText(drop, text);
    ASSERT_EQ(::chown(drop.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(drop.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(site.node.c_str(), 0755), 0);
    site.OpenToNobody();
    struct stat st {};
    ASSERT_EQ(::stat(drop.c_str(), &st), 0);
    inode = st.st_ino;
  }
};

bool CanRunAsNobody() {
  return ::geteuid() == 0 && ::access(kSetpriv, X_OK) == 0;
}

TEST(HostileFiles, WriteBackIntoADirectoryTheDoorCannotWriteRewritesInPlace) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root and setpriv to run the door as 65534";
  ReadOnlyNode n;
  n.Prepare(DoorSys("Inplace Caller", "\n"));
  auto door = n.site.Start(true);
  Drive(*door, Upto::Quit);
  EXPECT_EQ(door->Wait(10000), 0) << n.site.Log();
  EXPECT_TRUE(IsWriteBackOf(ReadFile(n.drop), "Inplace Caller")) << ReadFile(n.drop);
  struct stat st {};
  ASSERT_EQ(::stat(n.drop.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, n.inode);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(Leftovers(n.site.root.Path()), std::vector<std::string>{});
}

TEST(HostileFiles, AFullDiskFailsTheInPlaceRewriteBeforeAnyByteChanges) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root and setpriv to run the door as 65534";
  ReadOnlyNode n;
  if (::mount("tmpfs", n.site.node.c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{n.site.node};
  // LF line ends and a long city line: 4070 bytes, one page of the tmpfs; written back
  // with CR LF it needs a second page, which the full tmpfs does not have.
  const size_t plain = DoorSys("Full Caller", "\n").size();
  const std::string old =
      DoorSys("Full Caller", "\n", "Austin, TX" + std::string(4070 - plain, '.'));
  ASSERT_EQ(old.size(), 4070u);
  n.Prepare(old);
  {
    std::ofstream filler(n.site.node + "/filler", std::ios::binary);
    const std::string block(512, '\0');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  auto door = n.site.Start(true);
  Drive(*door, Upto::Quit);
  EXPECT_EQ(door->Wait(10000), 0);
  EXPECT_EQ(ReadFile(n.drop), old);
  EXPECT_NE(n.site.Log().find("Hatchkit: ERROR #  61 "), std::string::npos) << n.site.Log();
}

TEST(HostileFiles, StartUpRemovesTheTemporariesOfKilledRuns) {
  Site site;
  WriteText(site.node + "/DOOR.SYS", DoorSys("Temp Caller"));
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = ".hk" + std::to_string(gone) + "-";
  const std::string live = ".hk" + std::to_string(::getpid()) + "-0.tmp";
  WriteText(site.game + "/" + dead + "0.tmp", std::string(31 << 10, 'x'));
  WriteText(site.game + "/" + dead + "1.tmp", "half a scoreboard");
  WriteText(site.node + "/" + dead + "2.tmp", "half a drop file");
  WriteText(site.game + "/" + live, "still being written");
  auto door = site.Start();
  ASSERT_TRUE(door->WaitFor("Quit before playing", 10000));
  EXPECT_EQ(Leftovers(site.root.Path()), std::vector<std::string>{live});
  door->Send("4");
  EXPECT_EQ(door->Wait(10000), 0);
}

}  // namespace
}  // namespace hk::test
