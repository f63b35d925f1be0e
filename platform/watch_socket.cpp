/*
 * Carries the messages of the node's seat over Unix-domain stream sockets and looks after the
 * socket files themselves. A door opens a listener in a private directory and accepts watchers; a
 * watcher lists the nodes there and connects to one. Outgoing messages are appended to a string
 * that SendSome drains as the socket allows; incoming bytes go through ReceiveSome into a
 * MessageReader, from which the caller takes messages until none is complete. Failed opens and
 * connects leave their reason in `why`, and OwnedFd closes the descriptor on every early return.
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

namespace hk {

namespace watch {

void AppendMessage(std::string& out, char type, std::string_view payload) {
  const auto n = static_cast<uint32_t>(payload.size());
  out += type;
  // Most significant byte first: a payload of 300 bytes gives 0, 0, 1, 44.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  out += payload;
}

bool MessageReader::Feed(std::string_view bytes) {
  if (broken_) return false;
  buffer_.append(bytes);
  // The length is judged as soon as the five header bytes are in, so an oversized message breaks
  // the framing before its payload is collected.
  if (buffer_.size() >= kHeaderBytes) {
    uint32_t n = 0;
    // The cast to uint8_t matters where char is signed: a length byte of 0x80 or more would
    // otherwise be sign-extended and spoil the sum.
    for (size_t i = 1; i < kHeaderBytes; ++i) n = (n << 8) | static_cast<uint8_t>(buffer_[i]);
    if (n > max_) broken_ = true;
  }
  return !broken_;
}

std::optional<Message> MessageReader::Next() {
  if (broken_ || buffer_.size() < kHeaderBytes) return std::nullopt;
  uint32_t n = 0;
  for (size_t i = 1; i < kHeaderBytes; ++i) n = (n << 8) | static_cast<uint8_t>(buffer_[i]);
  if (n > max_) {
    broken_ = true;
    return std::nullopt;
  }
  // An incomplete message stays in the buffer untouched; a later Feed completes it.
  if (buffer_.size() < kHeaderBytes + n) return std::nullopt;
  Message m{buffer_[0], buffer_.substr(kHeaderBytes, n)};
  buffer_.erase(0, kHeaderBytes + n);
  // The next header may already be here: check its bound at once.
  Feed({});
  // This message was whole before any bad header behind it, so it is still handed out; the break
  // shows in Broken() and in the next call.
  return m;
}

}  // namespace watch

namespace {

// The address of a socket path; false when the path is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // One byte of sun_path is kept for the closing NUL, which the memset above has already put
  // there.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Non-blocking, so that Accept returns at once when nobody is waiting.
int StreamSocket() {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// The directory exists as one that only this user can enter, made when missing.
bool PrivateDirectory(const std::string& dir, std::string& why) {
  // An existing name is no failure here; the checks below decide whether it will do.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot make " + dir + ": " + std::strerror(errno);
    return false;
  }
  // lstat does not follow a symbolic link, so a link to a directory is refused too.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = dir + " is not a directory";
    return false;
  }
  // The mask 077 picks out the rights of group and others: mode 0750 leaves 050 and is refused,
  // 0700 leaves 0.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    why = dir + " must belong to the door's user with mode 0700";
    return false;
  }
  return true;
}

}  // namespace

// An empty function and an empty variable both lead to the default subdirectory.
std::string WatchDirectory(const std::function<std::string(const std::string&)>& getEnv) {
  std::string dir = getEnv ? getEnv(kWatchDirVariable) : std::string();
  return dir.empty() ? std::string(kWatchSubdirectory) : dir;
}

std::string NodeSocketPath(const std::string& dir, int node) {
  return dir + "/" + std::to_string(node);
}

std::vector<int> NodeSockets(const std::string& dir) {
  std::vector<int> nodes;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return nodes;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // Five digits at most keep std::stoi below within an int; the digit test also drops "." and
    // "..".
    if (name.empty() || name.size() > 5 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // Only the file type is looked at, so the socket of a door that died is listed as well;
    // connecting is what tells them apart.
    struct stat st {};
    if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      nodes.push_back(std::stoi(name));
  }
  ::closedir(d);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// The old descriptor is closed before the new one is taken, and the source is left at -1 so that
// just one object closes it.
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

// The members are set only after listen succeeds, so a failed Open leaves the listener closed,
// even if it was listening before.
bool NodeListener::Open(const std::string& dir, int node, std::string& why) {
  Close();
  if (!PrivateDirectory(dir, why)) return false;
  const std::string path = NodeSocketPath(dir, node);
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
  if (::bind(fd.Get(), sa, sizeof addr) != 0) {
    if (errno != EADDRINUSE) {
      why = "cannot bind " + path + ": " + std::strerror(errno);
      return false;
    }
    // A door that answers still holds the node; a refused connect means one that died.
    OwnedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.Get() >= 0 && ::connect(probe.Get(), sa, sizeof addr) == 0) {
      why = path + " is held by a running door";
      return false;
    }
    // Only a refused connect allows the name to be removed; any other error, such as missing
    // permission, leaves it in place.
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
  // Device and inode identify the file just made, so Close can tell it from a later one of the
  // same name.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  fd_ = std::move(fd);
  path_ = path;
  return true;
}

void NodeListener::Close() {
  if (fd_.Get() < 0) return;
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
    ::unlink(path_.c_str());
  fd_.Reset();
}

OwnedFd NodeListener::Accept() {
  if (fd_.Get() < 0) return OwnedFd();
  for (;;) {
    const int c = ::accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // An interrupted call is repeated; any other failure, an empty queue included, gives an
    // OwnedFd holding -1.
    if (c >= 0 || errno != EINTR) return OwnedFd(c);
  }
}

OwnedFd ConnectToNode(const std::string& path, std::string& why) {
  sockaddr_un addr{};
  if (!SocketAddress(path, addr)) {
    why = path + " is too long for a socket";
    return OwnedFd();
  }
  // This socket is blocking, yet SendSome and ReceiveSome do not wait on it, because they pass
  // MSG_DONTWAIT with each call.
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0 || ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // ENOENT means there is no socket file, ECONNREFUSED a file that nobody listens on.
    why = errno == ECONNREFUSED || errno == ENOENT ? "no door is running on it"
                                                   : std::string(std::strerror(errno));
    return OwnedFd();
  }
  return fd;
}

long PeerUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return static_cast<long>(cred.uid);
}

// True may still leave bytes in `out` when the socket is full; the caller keeps them and calls
// again later.
bool SendSome(int fd, std::string& out) {
  while (!out.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

bool ReceiveSome(int fd, watch::MessageReader& reader) {
  char buf[512];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    // One successful read per call, at most 512 bytes, so the caller can take the messages out
    // before more arrive.
    if (n > 0) return reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 means the peer closed and gives false; having nothing to read just now gives
    // true.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace hk
