#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_database.hpp"
#include "terminal/watch_protocol.hpp"

namespace hk {

// The environment variable that names the directory of the nodes' sockets; without it
// the directory is kWatchSubdirectory of the game directory (the door's working one).
inline constexpr char kWatchDirVariable[] = "SPLITJACK_WATCH_DIR";
inline constexpr char kWatchSubdirectory[] = "watch";

// The nodes that have a socket: the numbers 1-32767.
inline constexpr long kFirstNode = 1, kLastNode = 32767;

// `path` made absolute and resolved through its links, every step checked: each link on
// the way belongs to one of `users`, and each directory belongs to one of them and is
// writable by nobody else (a directory others may write is accepted only when it is
// sticky; one its group may write, only when that group is the door users' group). With
// `lastMayBeMissing`, a last component that does not exist yet is kept as named. nullopt
// with the reason in `why` when the path fails the rule.
std::optional<std::string> CheckedPath(const std::string& path, const DoorUsers& users,
                                       bool lastMayBeMissing, std::string& why);
// The watch directory `dir` (a path CheckedPath has resolved) is one that only `owner`
// can enter: a directory of that owner with mode 0700 (no bits for group and others).
bool PrivateTo(const std::string& dir, uid_t owner, std::string& why);

// The directory of the nodes' sockets.
std::string WatchDirectory(const std::function<std::string(const std::string&)>& getEnv);
// The socket of node `node` in `dir`: the node number is its name.
std::string NodeSocketPath(const std::string& dir, int node);
// The node numbers that have a socket in `dir`, ascending.
std::vector<int> NodeSockets(const std::string& dir);

// A descriptor of ours, closed with the object.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Reset(); }
  OwnedFd(OwnedFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  OwnedFd& operator=(OwnedFd&& o) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int Get() const { return fd_; }
  void Reset();

 private:
  int fd_ = -1;
};

// A node's listening socket. The directory's path is resolved and checked first
// (CheckedPath, for the door's user and the game directory's group); the directory is
// made (mode 0700) when missing, and one that is not the user's own or that others may
// enter is refused. A socket of the door's user left by a door that died (a connect to it
// is refused) is replaced; one a live door answers on, one of another user and anything
// that is not a socket are left alone and the node is not watched. The socket is removed
// when the listener goes, unless another has taken its name since.
class NodeListener {
 public:
  NodeListener() = default;
  ~NodeListener() { Close(); }
  NodeListener(const NodeListener&) = delete;
  NodeListener& operator=(const NodeListener&) = delete;

  // Starts listening; false with the reason in `why` when it cannot. `gameGroup` is the
  // game directory's group.
  bool Open(const std::string& dir, int node, std::optional<gid_t> gameGroup, std::string& why);
  void Close();
  bool Listening() const { return fd_.Get() >= 0; }
  // Readable when a watcher connects.
  int Fd() const { return fd_.Get(); }
  // True when a connection is also announced by the connection signal (signals.hpp):
  // a wait then need not include Fd().
  bool AnnouncesConnections() const { return announces_; }
  // The next waiting connection (non-blocking, close-on-exec); -1 for none.
  OwnedFd Accept();
  const std::string& Path() const { return path_; }

 private:
  OwnedFd fd_;
  bool announces_ = false;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// Connects to a node's socket; -1 with the reason in `why` when it cannot.
OwnedFd ConnectToNode(const std::string& path, std::string& why);
// The user id of the process at the other end of a Unix-domain connection; -1 unknown.
long PeerUid(int fd);

// Sends as much of `out` as the socket takes now, without waiting, and removes that from
// `out`. False when the peer has gone.
bool SendSome(int fd, std::string& out);
// Reads what is waiting (a bounded amount) into `reader`. False when the peer has gone
// (closed, an error) or the framing broke.
bool ReceiveSome(int fd, watch::MessageReader& reader);

}  // namespace hk
