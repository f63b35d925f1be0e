/*
 * Sets up, finds and reaches the Unix stream sockets on which doors listen, one per node, each
 * named by its node number inside a private directory. NodeListener::Open resolves the directory
 * with CheckedPath, makes it if needed, demands that it is private and only then binds; Close
 * removes the socket file if it is still the one Open recorded. The other side finds nodes with
 * NodeSockets and connects with ConnectToNode. Bytes then move through SendSome and ReceiveSome,
 * which do not block and leave unfinished data with the caller's string or reader.
 */
#include "platform/watch_socket.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/signals.hpp"

namespace hk {

namespace {

// The address of a socket path; false when the path is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // A path that would fill sun_path is refused, so the zeroed address stays NUL-terminated.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Non-blocking, so that accepting on a listener made from it returns at once when nobody is
// waiting.
int StreamSocket() {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// The components of a path, without empty ones (doubled and trailing slashes).
std::deque<std::string> Components(const std::string& path, char separator) {
  std::deque<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find(separator, at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) parts.push_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return parts;
}

// The root already ends in a slash; without this case the result would be "//name".
std::string Joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// A directory on a checked path: one of the door's users owns it and nobody else may
// write it (unless it is sticky, where nobody can move what another owns).
bool DirectoryPasses(const std::string& path, const struct stat& st, const DoorUsers& users,
                     std::string& why) {
  // The owner is checked before the sticky bit, because an owner can change the mode and move
  // entries in either case.
  if (!users.Includes(st.st_uid)) {
    why = path + " belongs to user " + std::to_string(st.st_uid) + ", who is not a door user";
    return false;
  }
  if ((st.st_mode & S_ISVTX) != 0) return true;
  // Group write is accepted only for the door users' own group: mode 0775 passes with that group
  // and fails with another, and 0777 without the sticky bit fails with both.
  const bool groupOk = users.group && st.st_gid == *users.group;
  if ((st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !groupOk)) {
    why = path + " may be written by users other than the door's";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> CheckedPath(const std::string& path, const DoorUsers& users,
                                       bool lastMayBeMissing, std::string& why) {
  if (path.empty()) {
    why = "no directory named";
    return std::nullopt;
  }
  if (path[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
      why = std::string("no current directory: ") + std::strerror(errno);
      return std::nullopt;
    }
    // The current directory's own components are checked on the way like the rest.
    return CheckedPath(std::string(cwd) + "/" + path, users, lastMayBeMissing, why);
  }
  struct stat st {};
  if (::lstat("/", &st) != 0) {
    why = "/ cannot be examined";
    return std::nullopt;
  }
  // The walk below checks only what lies under the root, so the root is checked here.
  if (!DirectoryPasses("/", st, users, why)) return std::nullopt;
  std::deque<std::string> todo = Components(path, '/');
  std::string done = "/";
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.front();
    todo.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // `done` is resolved and checked already, so its parent is too.
      const size_t slash = done.rfind('/');
      // "/a/b" becomes "/a", while "/a" and "/" both become "/".
      done = slash == 0 || slash == std::string::npos ? "/" : done.substr(0, slash);
      continue;
    }
    const std::string next = Joined(done, name);
    if (::lstat(next.c_str(), &st) != 0) {
      // Only the very last component may be missing, and the path returned then names something
      // the caller has yet to make. A missing directory in the middle is an error.
      if (errno == ENOENT && lastMayBeMissing && todo.empty()) return next;
      why = "cannot examine " + next + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (S_ISLNK(st.st_mode)) {
      // The owner of a link decides where it leads, so it must be a door user, as for a directory.
      if (!users.Includes(st.st_uid)) {
        why = "the link " + next + " belongs to user " + std::to_string(st.st_uid) +
              ", who is not a door user";
        return std::nullopt;
      }
      if (++links > 40) {
        why = "too many links in " + path;
        return std::nullopt;
      }
      char target[4096];
      const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
      if (n <= 0) {
        why = "cannot read the link " + next;
        return std::nullopt;
      }
      // readlink writes no closing NUL, so the length it returned sets the end of the string.
      const std::string to(target, static_cast<size_t>(n));
      std::deque<std::string> more = Components(to, '/');
      todo.insert(todo.begin(), more.begin(), more.end());
      // An absolute target starts again at the root; a relative one goes on from `done`, which is
      // still the directory that holds the link.
      if (to[0] == '/') done = "/";
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      why = next + " is not a directory";
      return std::nullopt;
    }
    if (!DirectoryPasses(next, st, users, why)) return std::nullopt;
    done = next;
  }
  return done;
}

// Examines `dir` itself with lstat, so a link to a private directory does not pass. One permission
// bit for group or others is enough to fail.
bool PrivateTo(const std::string& dir, uid_t owner, std::string& why) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = dir + " is not a directory";
    return false;
  }
  if (st.st_uid != owner || (st.st_mode & 077) != 0) {
    why = dir + " must belong to user " + std::to_string(owner) + " with mode 0700";
    return false;
  }
  return true;
}

namespace {

// What is at a path, for a note.
std::string KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return "a regular file";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a device";
}

}  // namespace

// An empty lookup function and an unset or empty variable both lead to the default subdirectory.
std::string WatchDirectory(const std::function<std::string(const std::string&)>& getEnv) {
  std::string dir = getEnv ? getEnv(kWatchDirVariable) : std::string();
  return dir.empty() ? std::string(kWatchSubdirectory) : dir;
}

std::string NodeSocketPath(const std::string& dir, int node) {
  return dir + "/" + std::to_string(node);
}

// Lists nodes by their socket files alone, in rising order; a file left by a dead door is listed
// too, as nothing is connected here. A directory that cannot be opened gives an empty list.
std::vector<int> NodeSockets(const std::string& dir) {
  std::vector<int> nodes;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return nodes;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // At most five digits reach stoi, so it can neither throw nor overflow; this also skips "."
    // and "..".
    if (name.empty() || name.size() > 5 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const int node = std::stoi(name);
    struct stat st {};
    if (node >= kFirstNode && node <= kLastNode && ::lstat((dir + "/" + name).c_str(), &st) == 0 &&
        S_ISSOCK(st.st_mode))
      nodes.push_back(node);
  }
  ::closedir(d);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// Closes the descriptor held so far and empties the source, so that one object alone closes the
// descriptor. Without the self test, moving an object to itself would close what it holds.
OwnedFd& OwnedFd::operator=(OwnedFd&& o) noexcept {
  if (this != &o) {
    Reset();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void OwnedFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Takes the node's socket in a fixed order: check the path, make the directory, check that it is
// private, bind, listen. The members are set only at the end, so after a failure the listener
// stays closed and `why` tells the reason.
bool NodeListener::Open(const std::string& dir, int node, std::optional<gid_t> gameGroup,
                        std::string& why) {
  Close();
  if (node < kFirstNode || node > kLastNode) {
    why = "node " + std::to_string(node) + " is outside 1-32767";
    return false;
  }
  const uid_t self = ::geteuid();
  const auto resolved = CheckedPath(dir, DoorUsersOf(self, gameGroup), true, why);
  if (!resolved) return false;
  // A directory that exists already is fine here; PrivateTo then judges it the same way as a new
  // one.
  if (::mkdir(resolved->c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot make " + *resolved + ": " + std::strerror(errno);
    return false;
  }
  if (!PrivateTo(*resolved, self, why)) return false;
  const std::string path = NodeSocketPath(*resolved, node);
  sockaddr_un addr{};
  if (!SocketAddress(path, addr)) {
    why = path + " is too long for a socket";
    return false;
  }
  OwnedFd fd(StreamSocket());
  if (fd.Get() < 0) {
    why = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  // bind makes the socket file and fails with EADDRINUSE when anything at all is at the path,
  // hence the look at what it is.
  if (::bind(fd.Get(), sa, sizeof addr) != 0) {
    if (errno != EADDRINUSE) {
      why = "cannot bind " + path + ": " + std::strerror(errno);
      return false;
    }
    // Only a socket of the door's own user, left by a door that died, is replaced.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      why = "cannot examine " + path + ": " + std::strerror(errno);
      return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
      why = path + " is " + KindOf(st) + ", not a socket; left as it is";
      return false;
    }
    if (st.st_uid != self) {
      why = path + " is a socket of user " + std::to_string(st.st_uid) + "; left as it is";
      return false;
    }
    // A door that answers still holds the node; a refused connect means one that died.
    OwnedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.Get() >= 0 && ::connect(probe.Get(), sa, sizeof addr) == 0) {
      why = path + " is held by a running door";
      return false;
    }
    // Another error does not prove that the door is dead, so the file stays.
    if (errno != ECONNREFUSED) {
      why = "cannot use " + path + ": " + std::strerror(errno);
      return false;
    }
    ::unlink(path.c_str());
    if (::bind(fd.Get(), sa, sizeof addr) != 0) {
      why = "cannot bind " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  if (::listen(fd.Get(), 8) != 0) {
    why = "cannot listen on " + path + ": " + std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  struct stat st {};
  // Remembers which file this listener made, so that Close can tell it from a later one at the
  // same path.
  if (::lstat(path.c_str(), &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  fd_ = std::move(fd);
  announces_ = AnnounceConnections(fd_.Get());
  path_ = path;
  return true;
}

// Does nothing when the listener is not open, so it can be called repeatedly.
void NodeListener::Close() {
  if (fd_.Get() < 0) return;
  struct stat st {};
  // Another door may have put its own socket at this path since; device and inode must both match
  // before the file is removed.
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
    ::unlink(path_.c_str());
  fd_.Reset();
  announces_ = false;
}

// Takes one waiting connection, itself non-blocking and closed on exec. The result holds no
// descriptor when none is waiting or accept fails.
OwnedFd NodeListener::Accept() {
  if (fd_.Get() < 0) return OwnedFd();
  for (;;) {
    const int c = ::accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c >= 0 || errno != EINTR) return OwnedFd(c);
  }
}

OwnedFd ConnectToNode(const std::string& path, std::string& why) {
  sockaddr_un addr{};
  if (!SocketAddress(path, addr)) {
    why = path + " is too long for a socket";
    return OwnedFd();
  }
  // A blocking socket, unlike those of the listener, so connect finishes or fails before it
  // returns.
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0 || ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // ENOENT means there is no socket file, ECONNREFUSED a file with nobody listening; for the
    // user both mean the same.
    why = errno == ECONNREFUSED || errno == ENOENT ? "no door is running on it"
                                                   : std::string(std::strerror(errno));
    return OwnedFd();
  }
  return fd;
}

// Asks the kernel for the user id recorded when the connection was made, so the peer cannot state
// it itself; -1 when it cannot be read.
long PeerUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return static_cast<long>(cred.uid);
}

// Sends as much as the socket takes and leaves the rest in `out` for a later call. True means the
// connection still stands, even with bytes left over; false means it failed.
bool SendSome(int fd, std::string& out) {
  while (!out.empty()) {
    const ssize_t n = ::send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      // Only what was taken is removed: if 6 of 10 bytes went out, the last 4 are tried next.
      out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

// Does one successful read per call, at most 8192 bytes, and returns what the reader says of them.
bool ReceiveSome(int fd, watch::MessageReader& reader) {
  char buf[8192];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) return reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    if (n < 0 && errno == EINTR) continue;
    // No data yet counts as success; 0 bytes, the peer's close, and real errors give false.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace hk
