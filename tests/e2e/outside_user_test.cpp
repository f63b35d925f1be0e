// The built door beside another local user (65534) who holds a shared flock and a read
// lock over every file of the game directory it can read, an older door's 0644 lock and
// claim files among them (the claim file tightened in place after it was opened): a game's
// end does not wait for them and its record is kept, nobody is refused, the same caller on
// a second node still is, and a record of today that the sysop sets back in place lets
// that caller in again. (tools/torture --only outsider: the longer run.)
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "play_to_game_over.hpp"

namespace hk::test {
namespace {

constexpr const char* kRefusal = "Sorry! You may only use this door once a day!";

// User 65534 holding shared locks on each of `paths` it can open, until destroyed.
class Outsider {
 public:
  explicit Outsider(const std::vector<std::string>& paths) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(65534, 65534, 65534) != 0)
        ::_exit(1);
      char held = 0;
      for (const std::string& p : paths) {
        const int fd = ::open(p.c_str(), O_RDONLY);
        if (fd < 0) continue;
        struct flock whole {};
        whole.l_type = F_RDLCK;
        whole.l_whence = SEEK_SET;
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) ++held;
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) ++held;
      }
      if (::write(ready[1], &held, 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    if (::read(ready[0], &held_, 1) != 1) held_ = -1;
    ::close(ready[0]);
  }
  ~Outsider() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Outsider(const Outsider&) = delete;
  Outsider& operator=(const Outsider&) = delete;
  int Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  char held_ = 0;
};

// Another node of the game directory: its own DOOR.SYS naming `caller`, and a configuration.
std::string NodeFor(const DoorNode& game, const std::string& tag, const std::string& caller) {
  std::string sys = ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS");
  sys.replace(sys.find("Night Owl"), 9, caller);
  const std::string doorSys = game.dir.Write(tag + "/door.sys", sys);
  return game.dir.Write(tag + ".CFG", doorSys + "\r\nTest BBS\r\nJane\r\nDoe\r\n");
}

PtyProcess StartNode(const DoorNode& game, const std::string& config) {
  return PtyProcess({SPLITJACK_BINARY, config, "STDIO"}, game.dir.Path());
}

// The caller's records in the player file.
int RecordsOf(const DoorNode& game, const std::string& caller) {
  const std::string file = game.dir.Read("SJSCOR.DAT");
  int n = 0;
  for (size_t at = file.find(caller + "\r\n"); at != std::string::npos;
       at = file.find(caller + "\r\n", at + 1))
    ++n;
  return n;
}

TEST(OutsideUser, SharedLocksOnEveryFileItCanReadLoseNoRecordAndRefuseNobody) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the other user";
  DoorNode game;
  {
    PtyProcess first = game.Start();
    size_t at = 0;
    ASSERT_TRUE(PlayToGameOver(first, at)) << first.Output();
    ASSERT_TRUE(Reply(first, at, "Top Ten List?", "n"));
    ASSERT_TRUE(Reply(first, at, "PRESS ANY KEY TO RETURN TO", " "));
    ASSERT_EQ(first.Wait(5000), 0);
  }
  // An older door's files, all readable by everyone, the log among them; the way in.
  game.dir.Write("HATCHKIT.ERR", "");
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::directory_iterator(game.dir.Path())) {
    if (!e.is_regular_file()) continue;
    ASSERT_EQ(::chmod(e.path().c_str(), 0644), 0);
    paths.push_back(e.path().string());
  }
  ASSERT_EQ(::chmod(game.dir.Path().c_str(), 0755), 0);
  const Outsider outsider(paths);
  ASSERT_GE(outsider.Held(), 10);
  ASSERT_EQ(::chmod((game.dir.Path() + "/sj201u.CLM").c_str(), 0660), 0);

  // Day Owl plays; Night Owl, the same caller on two nodes meanwhile, is refused on the
  // second alone.
  const std::string dayOwl = NodeFor(game, "node2", "Day Owl");
  const std::string nightOwl = NodeFor(game, "node3", "Night Owl Two");
  const std::string nightTwin = NodeFor(game, "node4", "Night Owl Two");
  // Each door's start-up probes are answered while they wait (a door left unread takes its
  // caller for one without ANSI).
  PtyProcess day = StartNode(game, dayOwl);
  size_t dayAt = 0, nightAt = 0;
  ASSERT_TRUE(day.WaitFor("Quit before playing", 10000)) << day.Output();
  PtyProcess night = StartNode(game, nightOwl);
  ASSERT_TRUE(Reply(night, nightAt, "Quit before playing", "1"));
  ASSERT_TRUE(night.WaitFor("PRESS ANY KEY TO START PLAY", 10000, nightAt)) << night.Output();
  {
    PtyProcess twin = StartNode(game, nightTwin);
    size_t twinAt = 0;
    ASSERT_TRUE(Reply(twin, twinAt, "Quit before playing", "1"));
    EXPECT_TRUE(twin.WaitFor(kRefusal, 10000, twinAt)) << twin.Output();
    EXPECT_EQ(twin.Wait(10000), 0);
  }
  for (PtyProcess* door : {&day, &night}) {
    size_t& at = door == &day ? dayAt : nightAt;
    if (door == &day) {
      ASSERT_TRUE(Reply(day, at, "Quit before playing", "1"));
    }
    ASSERT_TRUE(Reply(*door, at, "PRESS ANY KEY TO START PLAY", " "));
    ASSERT_TRUE(Reply(*door, at, "\x1B[20;73f", "q")) << door->Output().substr(at);
    ASSERT_TRUE(Reply(*door, at, "GAME OVER.....PRESS ANY KEY", " "));
    const int64_t over = MonotonicMs();
    ASSERT_TRUE(door->WaitFor("Top Ten List?", 40000, at)) << door->Output();
    const int64_t took = MonotonicMs() - over;
    EXPECT_LT(took, 1000) << "the end took " << took << " ms";
    ASSERT_TRUE(Reply(*door, at, "Top Ten List?", "n"));
    ASSERT_TRUE(Reply(*door, at, "PRESS ANY KEY TO RETURN TO", " "));
    EXPECT_EQ(door->Wait(5000), 0);
    EXPECT_EQ(door->Output().find(kRefusal), std::string::npos);
  }
  EXPECT_EQ(RecordsOf(game, "Day Owl"), 1);
  EXPECT_EQ(RecordsOf(game, "Night Owl Two"), 1);
  EXPECT_EQ(game.dir.Read("HATCHKIT.ERR").find("ERROR"), std::string::npos)
      << game.dir.Read("HATCHKIT.ERR");

  // The sysop sets Day Owl's record of today back a day, in place: Day Owl is let in.
  std::string file = game.dir.Read("SJSCOR.DAT");
  const size_t record = file.find("Day Owl\r\n");
  const size_t date = file.find("\r\n", file.find("\r\n", record) + 2) + 2;
  const std::time_t yesterday = std::time(nullptr) - 86400;
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&yesterday));
  file.replace(date, 10, text);
  {
    const int fd = ::open((game.dir.Path() + "/SJSCOR.DAT").c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, file.data(), file.size(), 0), static_cast<ssize_t>(file.size()));
    ::close(fd);
  }
  PtyProcess again = StartNode(game, dayOwl);
  size_t at = 0;
  ASSERT_TRUE(Reply(again, at, "Quit before playing", "1"));
  EXPECT_TRUE(again.WaitFor("PRESS ANY KEY TO START PLAY", 10000, at)) << again.Output();
  EXPECT_EQ(again.Output().find(kRefusal), std::string::npos);
}

}  // namespace
}  // namespace hk::test
