// The file layer against what a hostile machine or a careless sysop leaves in its
// directories: FIFOs in a file's place, links planted by another user, two files that
// differ only in case, a directory the door cannot write, temporaries of killed runs.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

using test::ErrorOf;
using test::TempDir;

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process (as user and group 65534 when `asNobody`) that is
// killed after 3 s, so that a call which blocks fails the test instead of hanging it.
// The child's result, 100 + the signal when it was killed, or 99 when it could not drop
// its rights.
int InChild(const std::function<int()>& body, bool asNobody = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(3);
    if (asNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                     ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Every file under `dir`: its content (or link target), mode and owner.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                       std::to_string(st.st_gid) + " ";
    if (S_ISLNK(st.st_mode)) {
      what += std::filesystem::read_symlink(e.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      what += test::ReadFile(e.path());
    }
    files[e.path().string()] = what;
  }
  return files;
}

class HostileFilesTest : public ::testing::Test {
 protected:
  HostileFilesTest() {
    fs_.SetNoteHandler([this](const std::string& note) { notes_.push_back(note); });
  }
  // The notes that mention `text`.
  int NotesWith(const std::string& text) const {
    int n = 0;
    for (const std::string& note : notes_) n += note.find(text) != std::string::npos;
    return n;
  }
  std::string Symlink(const std::string& target, const std::string& name, uid_t owner) {
    const std::string path = dir_.Path() + "/" + name;
    EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0);
    return path;
  }
  TempDir dir_;
  FileSystem fs_{dir_.Path()};
  std::vector<std::string> notes_;
};

TEST_F(HostileFilesTest, AFifoInAFilesPlaceIsError75AndNeverBlocks) {
  const std::string fifo = dir_.Path() + "/SJSCOR.DAT";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"read", [&] { fs_.ReadAll("sjscor.dat"); }},
      {"read trusted lines", [&] { fs_.ReadTrustedLines("sjscor.dat"); }},
      {"append (no reader: the open would wait for one)", [&] { fs_.Append("SJSCOR.DAT", "x"); }},
      {"replace", [&] { fs_.WriteAtomic("SJSCOR.DAT", "x"); }},
      {"lock", [&] { FileLock lock(fs_, "sjscor.dat"); }},
      {"claim", [&] { KeyClaim claim(fs_, "sjscor.dat", "Night Owl", "sj201u.LCK"); }},
      {"size", [&] { fs_.Size("sjscor.dat"); }},
  };
  for (const Case& c : cases) EXPECT_EQ(InChild([&] { return ErrorOf(c.call); }), 75) << c.what;
  // A FIFO can be opened for reading without waiting, so it "exists"; using it is 75.
  EXPECT_TRUE(fs_.Exists("sjscor.dat"));
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

TEST_F(HostileFilesTest, LinksOfAnotherUserAreRefusedNotedOnceAndNothingBehindThemChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  TempDir victim;
  victim.Write("shadow", "root:secret\n");
  victim.Write("crontab", "# jobs\n");
  const std::map<std::string, std::string> before = Snapshot(victim.Path());
  Symlink(victim.Path() + "/shadow", "sjtopscs.dat", kNobody);
  Symlink(victim.Path() + "/nologin", "sjscor.dat", kNobody);  // dangling: would create
  Symlink(victim.Path(), "bulletins", kNobody);                // a directory on the way
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"replace through a link", [&] { fs_.WriteAtomic("SJTOPSCS.DAT", "scores"); }},
      {"read through a link", [&] { fs_.ReadAll("sjtopscs.dat"); }},
      {"exists", [&] { fs_.Exists("sjtopscs.dat"); }},
      {"size", [&] { fs_.Size("sjtopscs.dat"); }},
      {"append creating the target", [&] { fs_.Append("SJSCOR.DAT", "record\r\n"); }},
      {"lock creating the target", [&] { FileLock lock(fs_, "sjscor.dat"); }},
      {"claim creating the target",
       [&] { KeyClaim claim(fs_, "sjscor.dat", "Night Owl", "sj201u.LCK"); }},
      {"replace inside a linked directory", [&] { fs_.WriteAtomic("BULLETINS\\CRONTAB", "x"); }},
      {"append inside a linked directory", [&] { fs_.Append("bulletins/crontab", "* * *\n"); }},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), 70) << c.what;
  EXPECT_EQ(Snapshot(victim.Path()), before);
  // One note per link, however often it was refused.
  EXPECT_EQ(NotesWith("sjtopscs.dat owned by user 65534"), 1);
  EXPECT_EQ(NotesWith("sjscor.dat owned by user 65534"), 1);
  EXPECT_EQ(NotesWith("bulletins owned by user 65534"), 1);
  EXPECT_EQ(notes_.size(), 3u);

  // Removing a name removes the link, never what it names.
  fs_.Remove("SJTOPSCS.DAT");
  EXPECT_FALSE(std::filesystem::is_symlink(dir_.Path() + "/sjtopscs.dat"));
  EXPECT_EQ(Snapshot(victim.Path()), before);
}

TEST_F(HostileFilesTest, LinksOfTheDoorsUserAndOfRootAreFollowed) {
  TempDir target;
  target.Write("scores.dat", "old");
  const uid_t me = ::geteuid();
  for (uid_t owner : {me, uid_t{0}}) {
    if (owner != me && me != 0) continue;  // only root can make a link of root's
    const std::string link = Symlink(target.Path() + "/scores.dat", "link.dat", owner);
    Symlink(target.Path(), "dir", owner);
    fs_.WriteAtomic("LINK.DAT", "new " + std::to_string(owner));
    EXPECT_EQ(target.Read("scores.dat"), "new " + std::to_string(owner));
    fs_.Append("DIR\\log.txt", "x");
    EXPECT_EQ(target.Read("log.txt"), "x");
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    std::filesystem::remove(link);
    std::filesystem::remove(dir_.Path() + "/dir");
    std::filesystem::remove(target.Path() + "/log.txt");
  }
  EXPECT_TRUE(notes_.empty());
}

TEST_F(HostileFilesTest, PathsFromADataFileAreTakenOnlyWhenItIsTheDoorsOrRoots) {
  const std::string list = dir_.Write("sj201u.BUL", "..\\..\\etc\\cron.d\\x.BLT\r\n0,NO NAME\r\n");
  EXPECT_EQ(fs_.ReadTrustedLines("SJ201U.BUL"),
            (std::vector<std::string>{"..\\..\\etc\\cron.d\\x.BLT", "0,NO NAME"}));
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the list to another user";
  ASSERT_EQ(::chown(list.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(ErrorOf([&] { fs_.ReadTrustedLines("SJ201U.BUL"); }), 70);
  EXPECT_EQ(ErrorOf([&] { fs_.ReadTrustedLines("SJ201U.BUL"); }), 70);
  EXPECT_EQ(NotesWith("sj201u.BUL, owned by user 65534"), 1);
  // Read as plain text (not as paths) it is still fine.
  EXPECT_EQ(fs_.ReadLines("SJ201U.BUL").size(), 2u);
}

TEST_F(HostileFilesTest, OneFileForOneNameForTheWholeRunWhateverTheSpelling) {
  dir_.Write("sjscor.dat", "lower\r\n");
  EXPECT_EQ(fs_.Resolve("SJSCOR.DAT"), dir_.Path() + "/sjscor.dat");
  // Another program adds a second spelling: this run stays with the file it has used.
  dir_.Write("SJSCOR.DAT", "upper\r\n");
  fs_.Append("SJSCOR.DAT", "more\r\n");
  EXPECT_EQ(fs_.ReadAll("Sjscor.Dat"), "lower\r\nmore\r\n");

  // A new run: one fixed rule, the first in byte order, for every spelling; noted once.
  FileSystem fresh(dir_.Path());
  std::vector<std::string> notes;
  fresh.SetNoteHandler([&](const std::string& n) { notes.push_back(n); });
  for (const char* asked : {"sjscor.dat", "SJSCOR.DAT", "SjScOr.DaT"})
    EXPECT_EQ(fresh.ReadAll(asked), "upper\r\n") << asked;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "in " + dir_.Path() +
                          " SJSCOR.DAT and sjscor.dat differ only in case; SJSCOR.DAT is used");

  // A name as the sysop wrote it wins, through directories too, for every spelling.
  dir_.Write("node1/door.sys", "fresh");
  dir_.Write("node1/DOOR.SYS", "stale");
  dir_.Write("NODE1/DOOR.SYS", "other node");
  FileSystem written(dir_.Path());
  std::vector<std::string> writtenNotes;
  written.SetNoteHandler([&](const std::string& n) { writtenNotes.push_back(n); });
  written.PreferSpelling("node1/door.sys");
  for (const char* asked : {"NODE1\\DOOR.SYS", "node1/door.sys", "Node1/Door.Sys"})
    EXPECT_EQ(written.ReadAll(asked), "fresh") << asked;
  written.WriteAtomic("NODE1\\DOOR.SYS", "written back");
  EXPECT_EQ(dir_.Read("node1/door.sys"), "written back");
  EXPECT_EQ(dir_.Read("node1/DOOR.SYS"), "stale");
  EXPECT_EQ(dir_.Read("NODE1/DOOR.SYS"), "other node");
  EXPECT_EQ(writtenNotes.size(), 2u);  // the two directories, the two files
  for (const std::string& n : writtenNotes)
    EXPECT_NE(n.find("is used as written"), std::string::npos) << n;
}

TEST_F(HostileFilesTest, ReplacingAFileKeepsItsOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file of another user";
  const std::string path = dir_.Write("DOOR.SYS", "old");
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  fs_.WriteAtomic("door.sys", "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir_.Read("DOOR.SYS"), "new");
}

TEST_F(HostileFilesTest, ADirectoryThatCannotTakeANewFileGetsTheFileRewrittenInPlace) {
  // The door's user may write the file but not its directory: as root the file is given
  // to user 65534 who runs the calls, otherwise the directory is made read-only.
  const bool root = ::geteuid() == 0;
  const std::string sub = dir_.Path() + "/node";
  const std::string path = dir_.Write("node/DOOR.SYS", "the old drop file\r\n");
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  }
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const auto inNode = [&](const std::function<int()>& body) { return InChild(body, root); };

  for (const std::string& content : {std::string(9000, 'L') + "\r\n", std::string("short\r\n")}) {
    EXPECT_EQ(inNode([&] { return ErrorOf([&] { fs_.WriteAtomic("NODE\\door.sys", content); }); }),
              0);
    EXPECT_EQ(test::ReadFile(path), content);
  }
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), {}), 1) << "a temporary left";

  // A write that cannot complete (a file size limit under the new size) leaves the old
  // bytes: the room is reserved first, and a short write puts them back.
  EXPECT_EQ(inNode([&] {
              std::signal(SIGXFSZ, SIG_IGN);
              rlimit limit{1000, 1000};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              return ErrorOf([&] { fs_.WriteAtomic("NODE\\DOOR.SYS", std::string(5000, 'z')); });
            }),
            61);
  EXPECT_EQ(test::ReadFile(path), "short\r\n");
  // A file the door may not write at all is still "Permission denied".
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(inNode([&] { return ErrorOf([&] { fs_.WriteAtomic("NODE\\DOOR.SYS", "x"); }); }), 70);
  ::chmod(sub.c_str(), 0755);
}

TEST_F(HostileFilesTest, TemporariesOfGoneRunsAreRemovedAndNothingElse) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = ".hk" + std::to_string(gone) + "-";
  const std::string live = ".hk" + std::to_string(::getpid()) + "-0.tmp";
  dir_.Write(dead + "0.tmp", std::string(1000, 'x'));
  dir_.Write(dead + "17.tmp", "");
  dir_.Write(live, "being written");
  for (const char* other : {".hk-1.tmp", ".hk12x-1.tmp", ".hk1-.tmp", "hk1-1.tmp", ".hk1-1.tmpx"})
    dir_.Write(other, "not ours");
  TempDir elsewhere;
  elsewhere.Write("keep", "k");
  Symlink(elsewhere.Path() + "/keep", dead + "2.tmp", ::geteuid());
  std::vector<std::string> kept = {live,        ".hk-1.tmp",   ".hk12x-1.tmp", ".hk1-.tmp",
                                   "hk1-1.tmp", ".hk1-1.tmpx", dead + "2.tmp"};
  if (::geteuid() == 0) {
    // What another user's run left is not ours to remove.
    const std::string theirs = dir_.Write(dead + "3.tmp", "");
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    kept.push_back(dead + "3.tmp");
  }
  EXPECT_EQ(fs_.RemoveStaleTemporaries("."), 2);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_EQ(elsewhere.Read("keep"), "k");
  EXPECT_EQ(fs_.RemoveStaleTemporaries("no such dir"), 0);
}

TEST(DosDirectory, TheDirectoryPartOfADosName) {
  const std::pair<const char*, const char*> cases[] = {
      {"DOOR.SYS", "."},
      {"C:DOOR.SYS", "."},
      {"NODE1\\DOOR.SYS", "NODE1"},
      {"C:\\BBS\\DOOR.SYS", "C:\\BBS"},
      {"C:\\DOOR.SYS", "C:\\"},
      {"/sbbs/node1/door.sys", "/sbbs/node1"},
      {"/DOOR.SYS", "/"},
  };
  for (const auto& [name, dir] : cases) EXPECT_EQ(DosDirectory(name), dir) << name;
}

}  // namespace
}  // namespace hk
