// What the sysop's seat trusts on the file system: the path rule for the watch directory,
// the node socket's place, and the frames and listing fields a node's bytes become.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_view.hpp"
#include "platform/watch_socket.hpp"
#include "support/test_door.hpp"
#include "terminal/watch_protocol.hpp"

namespace hk::test {
namespace {

// Cases that hand a file to this user call chown, so they run only as root. The expected reasons
// spell the number out as "user 65534", so a new value here has to be carried into those strings
// too.
constexpr uid_t kOutsider = 65534;

// A socket file at `path` that nobody listens on (what a killed door leaves).
void StaleSocket(const std::string& path) {
  // bind() creates the file and close() does not remove it, so the path outlives its socket.
  // listen() is never called. An ASSERT that fails in here returns from this helper alone and the
  // calling test runs on, which is also why the helper returns void.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address starts zeroed and the copy stops one byte short of the array, so the path stays
  // terminated. A path too long for sun_path would be cut, and the socket bound under the shorter
  // name.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

// Builds one directory tree with a good and a bad example of each kind of step, then runs a table
// of paths through CheckedPath. An accepted path must come back in resolved form, a refused one as
// nullopt with a reason.
TEST(WatchPath, EachStepOfThePathIsCheckedAndLinksAreResolved) {
  const bool root = ::geteuid() == 0;
  TempDir t;
  // The expected results are put together from this string, so they match only if the temporary
  // path itself contains no links or redundant parts.
  const std::string d = t.Path();
  ASSERT_EQ(::mkdir((d + "/game").c_str(), 0755), 0);
  // The umask takes bits away from mkdir's mode: with 022, 0777 becomes 0755. The chmod that
  // follows sets the exact mode, without which the directory would not be writable by others and
  // the refusal would not be tested.
  ASSERT_EQ(::mkdir((d + "/open").c_str(), 0777), 0);
  ::chmod((d + "/open").c_str(), 0777);
  ASSERT_EQ(::mkdir((d + "/sticky").c_str(), 0777), 0);
  ::chmod((d + "/sticky").c_str(), 01777);
  ASSERT_EQ(::mkdir((d + "/sticky/mine").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((d + "/group").c_str(), 0770), 0);
  ::chmod((d + "/group").c_str(), 0770);
  // The target is relative and so is read from the directory holding the link, which makes the
  // resolved path d + "/game".
  ASSERT_EQ(::symlink("game", (d + "/own-link").c_str()), 0);
  t.Write("file", "x");
  if (root) {
    ASSERT_EQ(::symlink("game", (d + "/their-link").c_str()), 0);
    // lchown changes the owner of the link itself. chown would follow it and give away "game",
    // which the other cases need to belong to the door's user.
    ASSERT_EQ(::lchown((d + "/their-link").c_str(), kOutsider, kOutsider), 0);
    ASSERT_EQ(::mkdir((d + "/theirs").c_str(), 0755), 0);
    ASSERT_EQ(::chown((d + "/theirs").c_str(), kOutsider, kOutsider), 0);
    ASSERT_EQ(::mkdir((d + "/sticky/theirs").c_str(), 0700), 0);
    ASSERT_EQ(::chown((d + "/sticky/theirs").c_str(), kOutsider, kOutsider), 0);
  }
  struct stat g {};
  // The group is read back from the directory instead of being taken from the process, because a
  // new directory can inherit its parent's group.
  ASSERT_EQ(::stat((d + "/group").c_str(), &g), 0);
  const DoorUsers alone = DoorUsersOf(::geteuid(), std::nullopt);
  const DoorUsers withGroup = DoorUsersOf(::geteuid(), g.st_gid);

  struct Case {
    std::string path;
    // A reference, so the DoorUsers objects have to outlive the table; both are locals declared
    // before it.
    const DoorUsers& users;
    bool missingOk;
    std::optional<std::string> resolved;  // nullopt: refused
    std::string why;                      // a part of the reason
    bool needsRoot = false;
  };
  // Some rows work as pairs. "game/watch" does not exist and passes only with missingOk, while
  // "open/x" is refused even with it, because the parent is writable by others. "sticky/mine"
  // passes below a world-writable parent, since the sticky bit stops other users from renaming or
  // removing an entry they do not own.
  const std::vector<Case> cases = {
      {d + "/game", alone, false, d + "/game", ""},
      {d + "//game/", alone, false, d + "/game", ""},
      {d + "/game/../game/.", alone, false, d + "/game", ""},
      {d + "/own-link/", alone, false, d + "/game", ""},
      {d + "/open", alone, false, std::nullopt, "may be written by users other than the door's"},
      {d + "/open/x", alone, true, std::nullopt, "may be written"},
      {d + "/sticky/mine", alone, false, d + "/sticky/mine", ""},
      {d + "/group", alone, false, std::nullopt, "may be written"},
      {d + "/file", alone, false, std::nullopt, "is not a directory"},
      {d + "/game/watch", alone, true, d + "/game/watch", ""},
      {d + "/game/watch", alone, false, std::nullopt, "cannot examine"},
      {d + "/their-link/", alone, false, std::nullopt, "the link " + d + "/their-link belongs",
       true},
      {d + "/theirs", alone, false, std::nullopt, "belongs to user 65534", true},
      {d + "/sticky/theirs", alone, false, std::nullopt, "belongs to user 65534", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    std::string why;
    const auto got = CheckedPath(c.path, c.users, c.missingOk, why);
    EXPECT_EQ(got, c.resolved) << c.path << ": " << why;
    if (!c.resolved) {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
    }
  }
  // A group-writable directory passes when its group is the door users' own: the game
  // directory's group, counted only for a user that belongs to it.
  std::string why;
  if (withGroup.group) {
    EXPECT_EQ(CheckedPath(d + "/group", withGroup, false, why), d + "/group") << why;
  }
  // A relative path starts at the current directory, whose own steps are checked too.
  char cwd[4096];
  // The current directory belongs to the whole process, so it is saved here and put back at the
  // end for the tests that follow. The checks in between are EXPECTs, which do not return early
  // and so cannot skip the way back.
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(d.c_str()), 0);
  EXPECT_EQ(CheckedPath("own-link", alone, false, why), d + "/game") << why;
  EXPECT_EQ(CheckedPath("open/", alone, false, why), std::nullopt);
  ASSERT_EQ(::chdir(cwd), 0);
}

// Puts one kind of file where node 3's socket belongs, opens a listener there and compares the
// place before and after. Only the first row expects Open to succeed.
TEST(WatchSocketPlace, OnlyAStaleSocketOfTheDoorsUserIsReplaced) {
  struct Place {
    std::string name;
    std::function<void(const std::string&)> make;
    bool replaced;
    std::string why;
    bool needsRoot = false;
  };
  const std::vector<Place> places = {
      {"stale socket", StaleSocket, true, ""},
      {"regular file",
       [](const std::string& p) { ASSERT_EQ(::close(::creat(p.c_str(), 0600)), 0); }, false,
       "a regular file, not a socket"},
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false,
       "a FIFO, not a socket"},
      {"directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, false,
       "a directory, not a socket"},
      {"link", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }, false,
       "a link, not a socket"},
      {"another user's socket",
       [](const std::string& p) {
         StaleSocket(p);
         ASSERT_EQ(::lchown(p.c_str(), kOutsider, kOutsider), 0);
       },
       false, "a socket of user 65534", true},
  };
  for (const Place& place : places) {
    if (place.needsRoot && ::geteuid() != 0) continue;
    TempDir t;
    const std::string dir = t.Path() + "/watch";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    place.make(dir + "/3");
    // lstat looks at the entry itself, so for the link row the inode compared is the link's and
    // not that of /dev/null.
    struct stat before {};
    ASSERT_EQ(::lstat((dir + "/3").c_str(), &before), 0);
    NodeListener listener;
    std::string why;
    EXPECT_EQ(listener.Open(dir, 3, std::nullopt, why), place.replaced) << place.name;
    struct stat after {};
    ASSERT_EQ(::lstat((dir + "/3").c_str(), &after), 0) << place.name;
    if (place.replaced) {
      EXPECT_TRUE(S_ISSOCK(after.st_mode));
      // The file type alone proves little, because the stale file was a socket as well. A
      // connection is refused when nobody listens, so one that succeeds shows that the listener
      // has taken the place over.
      OwnedFd fd = ConnectToNode(dir + "/3", why);
      EXPECT_GE(fd.Get(), 0) << "the new socket answers: " << why;
    } else {
      // An unchanged inode number shows that the refused entry was not removed and made anew.
      EXPECT_EQ(after.st_ino, before.st_ino) << place.name << " is left as it was";
      EXPECT_NE(why.find(place.why), std::string::npos) << place.name << ": " << why;
    }
  }
}

// One listener goes through a series of refusals and must still open at the end, so a failed Open
// may not leave it unusable.
TEST(WatchSocketPlace, NodesOutsideTheRangeAndForeignDirectoriesGetNoSocket) {
  TempDir t;
  std::string why;
  NodeListener listener;
  // 32767 is the highest node accepted, as the last Open shows. 65536 is in the list because it
  // would become 0 if cut to 16 bits. The reason checked after the loop is the one left by that
  // last value.
  for (int node : {0, -3, 32768, 65536})
    EXPECT_FALSE(listener.Open(t.Path() + "/watch", node, std::nullopt, why)) << node;
  EXPECT_NE(why.find("outside 1-32767"), std::string::npos) << why;
  EXPECT_FALSE(t.Has("watch")) << "no directory made for a node that gets no socket";
  // A directory others may enter is not used, nor one the path rule refuses.
  ASSERT_EQ(::mkdir((t.Path() + "/open").c_str(), 0755), 0);
  EXPECT_FALSE(listener.Open(t.Path() + "/open", 1, std::nullopt, why));
  EXPECT_NE(why.find("mode 0700"), std::string::npos) << why;
  ASSERT_EQ(::mkdir((t.Path() + "/public").c_str(), 0777), 0);
  ::chmod((t.Path() + "/public").c_str(), 0777);
  EXPECT_FALSE(listener.Open(t.Path() + "/public/watch", 1, std::nullopt, why));
  EXPECT_FALSE(t.Has("public/watch"));
  // Two things are covered besides the highest node: the directory does not exist yet and has to
  // be made by Open, and the trailing slash must not matter.
  EXPECT_TRUE(listener.Open(t.Path() + "/watch/", 32767, std::nullopt, why)) << why;
  EXPECT_EQ(NodeSockets(t.Path() + "/watch"), std::vector<int>{32767});
}

TEST(WatchFrames, AFrameIsTheScreenOrNothing) {
  Console c;
  c.Write("\x1B[1;31mRed\x1B[0m and a bell \x07 and an escape \x1B]2;title\x07");
  // Stores an ESC byte straight into the last cell, where Write would have taken it as the start
  // of a sequence. The round trip must keep it unchanged.
  c.PutCell(25, 80, 0x1B, 0x4E);
  c.SetCursor(12, 34);
  const std::string payload = watch::EncodeFrame(c.Image());
  ASSERT_EQ(payload.size(), watch::kFrameBytes);
  EXPECT_EQ(watch::DecodeFrame(payload), c.Image());

  const auto changed = [&](size_t at, char to) {
    std::string p = payload;
    p[at] = to;
    return p;
  };
  // The frame ends in three cursor bytes: the row, where 0 and 26 are refused, the column, where 0
  // and 81 are refused, and a last byte for which 2 is refused.
  const size_t cursor = watch::kFrameBytes - 3;
  for (const std::string& bad :
       {payload.substr(1), payload + "x", std::string(), changed(cursor, 0), changed(cursor, 26),
        changed(cursor + 1, 0), changed(cursor + 1, 81), changed(cursor + 2, 2)})
    EXPECT_EQ(watch::DecodeFrame(bad), std::nullopt) << bad.size();

  // Whatever the cells hold, what the watcher draws has no byte below 32 but ESC, and
  // ESC only in its own moves and colours.
  std::string any = payload;
  // 37 is odd, so 256 bytes in a row take each value once, ESC and the other control bytes
  // included. The cursor bytes are left alone because DecodeFrame would otherwise refuse the
  // frame, and its result is dereferenced unchecked on the next line.
  for (size_t i = 0; i < cursor; ++i) any[i] = static_cast<char>(i * 37);
  const std::string drawn = RenderFrame(std::nullopt, *watch::DecodeFrame(any));
  for (size_t i = 0; i < drawn.size(); ++i) {
    // char may be signed, in which case a byte from 0x80 up would be negative and fail the
    // comparison with 0x20.
    const auto b = static_cast<uint8_t>(drawn[i]);
    if (b == 0x1B) {
      ASSERT_LT(i + 1, drawn.size());
      EXPECT_EQ(drawn[i + 1], '[') << "only CSI sequences, at " << i;
    } else {
      EXPECT_GE(b, 0x20) << "a control byte at " << i;
      EXPECT_NE(b, 0x7F);
    }
  }
}

TEST(WatchListing, FieldsLoseTheirControlBytes) {
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  };
  // Control bytes go first and the length limit applies to what remains: "45", two backspaces and
  // "99" are six bytes, and with a limit of 5 the result is "4599", whereas cutting first would
  // give "459". Literals are split after a hex escape because a following digit would be read as
  // part of it.
  const std::vector<Case> cases = {
      {"Night Owl", 30, "Night Owl"},
      {"Ev\x1B[2Jil", 30, "Ev[2Jil"},
      {"\x1B]52;c;cGFzc3dk\x07", 30, "]52;c;cGFzc3dk"},
      {"\x1B]2;owned\x07\r\n\x7F", 30, "]2;owned"},
      {"\x9B"
       "2J",
       30,
       "\xC2\xA2"
       "2J"},  // a high byte is a CP437 glyph, never a C1 control
      {"45\x08\x08"
       "99",
       5, "4599"},
      {"abcdefgh", 3, "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(watch::ListingField(c.in, c.max), c.out) << c.in;
}

}  // namespace
}  // namespace hk::test
