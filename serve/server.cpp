/*
 * Takes calls from boards over RLogin and from players over telnet, and runs one door process per
 * admitted caller. RunServe reads the configuration, opens the listeners, gives up root if it has
 * it, then has Server block its signals before any thread starts. One poll loop owns all
 * connection and node state: a connection passes from Accept through its Front's steps to Admit,
 * which hands the socket to a forked door. Slow front steps run in CheckPool and come back through
 * an eventfd. Reap frees a node when its door exits; Timers enforces the deadlines.
 */
#include "serve/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/user_database.hpp"
#include "serve/accounts.hpp"
#include "serve/front.hpp"
#include "serve/login_limiter.hpp"
#include "serve/rlogin_front.hpp"
#include "serve/secret_hash.hpp"
#include "serve/serve_config.hpp"
#include "serve/socket_activation.hpp"
#include "serve/telnet_front.hpp"

extern char** environ;

namespace hk::serve {

namespace {

constexpr const char* kServeUsage =
    "Usage: splitjack serve CONFIG\n"
    "       splitjack serve --hash-secret   (reads the secret from standard input)\n"
    "\n"
    "  CONFIG         the server's configuration: where it listens, the game directory,\n"
    "                 the nodes, the minutes per call and the boards that may connect\n"
    "  --hash-secret  print the hash of a board's secret, for its secret_hash line\n";

// How long after the server ended a door as a hang-up would before it is killed.
constexpr int64_t kKillAfterMs = 10'000;
// A door's time beyond the caller's minutes before the server ends it.
constexpr int64_t kOverTimeMs = 300'000;
// How long accepting pauses when the process has no descriptor left.
constexpr int64_t kAcceptPauseMs = 200;
// The slow checks (memory-hard hashes, and a telnet login slowed for its name, which
// waits on its thread) run on this many threads.
constexpr int kCheckThreads = 4;
// Addresses whose failures are remembered, at most.
constexpr size_t kMaxRememberedAddresses = 4096;
constexpr size_t kMaxConfigBytes = 1 << 20;

// Milliseconds on the monotonic clock, so deadlines and windows do not move when the wall clock is
// set. Only differences between two readings mean anything: 12 s and 345,678,901 ns give 12345.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1'000'000;
}

// The server's log: standard error, and the system log where there is one.
class Log {
 public:
  // LOG_NDELAY connects to the system log at once instead of at the first message; RunServe calls
  // this while the process may still be root.
  void OpenSystemLog() {
    if (access("/dev/log", W_OK) == 0) {
      openlog("splitjack-serve", LOG_PID | LOG_NDELAY, LOG_DAEMON);
      syslog_ = true;
    }
  }
  void operator()(const std::string& text) const {
    // Nothing from outside reaches the log as control bytes.
    std::string line;
    // Bytes of 0x80 and above pass through unchanged, so UTF-8 names stay readable; a newline
    // becomes '?', which keeps one call to one log line.
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      line += b < 0x20 || b == 0x7F ? '?' : c;
    }
    char stamp[32] = "";
    const time_t t = time(nullptr);
    tm local{};
    if (localtime_r(&t, &local)) strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s splitjack serve: %s\n", stamp, line.c_str());
    std::fflush(stderr);
    // The text goes in as an argument, never as the format, because it can carry names and other
    // words sent by callers.
    if (syslog_) syslog(LOG_INFO, "%s", line.c_str());
  }

 private:
  bool syslog_ = false;
};

// The slow steps of the fronts, on threads of their own; a finished one is told through
// an eventfd the event loop watches.
class CheckPool {
 public:
  struct Done {
    uint64_t id;
    FrontStep step;
    std::string out;
  };

  // The eventfd is non-blocking because Take reads it until it is empty; a blocking one would hang
  // the event loop on the last read.
  CheckPool() : efd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    for (int i = 0; i < kCheckThreads; ++i) threads_.emplace_back([this] { Work(); });
  }
  // Jobs still queued are dropped, but a check already running is waited for. The eventfd is
  // closed after the joins because a worker may still write to it until then.
  ~CheckPool() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
    close(efd_);
  }
  int Fd() const { return efd_; }
  // The job shares ownership of the front, so the event loop may close the connection and erase
  // its Pending entry while the check is still running.
  void Submit(uint64_t id, std::shared_ptr<Front> front) {
    {
      std::lock_guard lock(m_);
      jobs_.push_back({id, std::move(front)});
    }
    cv_.notify_one();
  }
  // The eventfd is emptied before the list is taken. A result pushed after that writes the eventfd
  // again and wakes the next poll; in the other order its wake-up could be swallowed and the
  // result left lying. The worst this order gives is a wake-up with an empty list.
  std::vector<Done> Take() {
    uint64_t n = 0;
    while (read(efd_, &n, sizeof n) > 0) {
    }
    std::lock_guard lock(m_);
    return std::exchange(done_, {});
  }

 private:
  struct Job {
    uint64_t id;
    std::shared_ptr<Front> front;
  };
  // The lock is held only around the two queues. Check runs without it, so one slow hash holds up
  // neither Submit nor the other workers.
  void Work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      Done d{job.id, FrontStep::refused, {}};
      d.step = job.front->Check(d.out);
      {
        std::lock_guard lock(m_);
        done_.push_back(std::move(d));
      }
      // Written after the result is in the list, so a loop woken by it finds the result there. The
      // eventfd adds the writes up, and Take collects however many results are waiting.
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t w = write(efd_, &one, sizeof one);
    }
  }
  int efd_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

struct ListenSocket {
  int fd = -1;
  std::string kind;
  std::string where;
};

// A connection not yet admitted.
struct Pending {
  // Owned by this entry until ClosePending closes it or Admit hands it to a node.
  int fd = -1;
  std::string peer;
  std::string kind;
  std::shared_ptr<Front> front;
  // On the NowMs clock, set once in Accept. Input from the caller does not extend it, and it also
  // runs on during a check.
  int64_t deadline = 0;
  // True while a worker has the front. The loop then leaves the socket out of its poll, so Feed
  // and Check do not run on the same front at once.
  bool checking = false;
};

// A node: free, or running a door for a caller.
struct Node {
  bool busy = false;
  // Also the id of the door's process group, since the child calls setsid; signals go to -pid to
  // reach what the door started as well.
  pid_t pid = -1;
  int fd = -1;  // the server's copy of the caller's socket
  std::string player, board, peer;
  int64_t started = 0;
  int64_t hangupSeen = -1;  // when the caller's connection was seen to end
  int64_t hangupSent = -1;  // when the server ended the door as a hang-up would
  bool killed = false;
};

// A file that cannot be opened gives an empty string, the same as an empty file. Reading stops
// once 8 MiB have been gathered.
std::string ReadSmallFile(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0 && text.size() < (8u << 20);)
    text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Splits at each colon and keeps empty fields, so positions stay fixed: "a::b" gives "a", "" and
// "b", and "a:" gives "a" and "". An empty line gives one empty field.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> f;
  size_t at = 0;
  for (;;) {
    const size_t colon = line.find(':', at);
    f.emplace_back(
        line.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
    if (colon == std::string_view::npos) return f;
    at = colon + 1;
  }
}

// The user the server becomes when started as root, from the local user database (the
// program is static and uses no name service): ids and supplementary groups.
struct RunAs {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// The first passwd line with this name wins. The groups are its primary group followed by each
// group that lists the name as a member; the primary may appear twice if it does so too. Nothing
// is returned when the name is not found.
std::optional<RunAs> LocalAccount(const std::string& name) {
  std::optional<RunAs> r;
  const std::string passwd = ReadSmallFile("/etc/passwd");
  for (size_t at = 0; at < passwd.size() && !r;) {
    const size_t nl = passwd.find('\n', at);
    // On a last line without a newline, nl is npos and nl - at is a huge length, which substr cuts
    // to the end of the text.
    const std::vector<std::string> f = Fields(std::string_view(passwd).substr(at, nl - at));
    at = nl == std::string::npos ? passwd.size() : nl + 1;
    if (f.size() >= 4 && f[0] == name)
      r = RunAs{static_cast<uid_t>(std::strtoul(f[2].c_str(), nullptr, 10)),
                static_cast<gid_t>(std::strtoul(f[3].c_str(), nullptr, 10)),
                {}};
  }
  if (!r) return r;
  r->groups.push_back(r->gid);
  const std::string group = ReadSmallFile("/etc/group");
  for (size_t at = 0; at < group.size();) {
    const size_t nl = group.find('\n', at);
    const std::vector<std::string> f = Fields(std::string_view(group).substr(at, nl - at));
    at = nl == std::string::npos ? group.size() : nl + 1;
    if (f.size() < 4) continue;
    // Walks the comma-separated members and compares whole names. For "bob,ann" and the name ann,
    // m is 0 for "bob", then 4 for "ann", which matches; a name that is merely part of a member's
    // name does not.
    for (size_t m = 0; m <= f[3].size();) {
      const size_t comma = f[3].find(',', m);
      if (f[3].substr(m, comma == std::string::npos ? std::string::npos : comma - m) == name)
        r->groups.push_back(static_cast<gid_t>(std::strtoul(f[2].c_str(), nullptr, 10)));
      if (comma == std::string::npos) break;
      m = comma + 1;
    }
  }
  return r;
}

// The address text made here is the key for the failure table, the per-address counts and the
// match against the boards' addresses, so all of them must use this one form. When
// CanonicalAddress returns nothing, the plain inet_ntop text stands in.
std::string PeerText(const sockaddr_storage& sa, std::string* portText = nullptr) {
  char text[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (sa.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&sa);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (sa.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&sa);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  if (portText) *portText = std::to_string(port);
  const std::string canonical = CanonicalAddress(text);
  return canonical.empty() ? text : canonical;
}

// Replaces the file's contents and reports whether every byte was written. A symbolic link as the
// last part of the path is refused rather than followed.
bool WriteFileAt(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    // A signal may interrupt a write, and a write may take only part of the bytes; the loop goes
    // on from at until all are out.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return false;
    }
    at += static_cast<size_t>(n);
  }
  // The mode given to open applies only when the file is created, so one that already existed is
  // narrowed here.
  fchmod(fd, 0600);
  // The result of close counts too, since some file systems report a failed write only then.
  return close(fd) == 0;
}

// A directory of the server's own that no one else can enter: made when missing.
bool PrivateDirectory(const std::string& path, std::string& why) {
  // An existing path is no error yet; the checks below decide whether it can be used.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot make " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a directory is refused as well.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = path + " is not a directory";
    return false;
  }
  if (st.st_uid != geteuid()) {
    why = path + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
    why = "cannot make " + path + " private: " + std::strerror(errno);
    return false;
  }
  return true;
}

class Server {
 public:
  Server(ServeConfig config, const Log& log) : c_(std::move(config)), log_(log) {
    // The vector is sized once and never grows, so a Node reference stays valid and its offset
    // from the start gives its number. Node numbers begin at 1: node 3 is nodes_[2].
    nodes_.resize(static_cast<size_t>(c_.nodes));
  }

  // Opens the listeners (or takes the ones a service manager passed); false with why.
  bool Listen(std::string& why);
  // The signals the loop takes through its descriptor; before any thread starts.
  bool TakeSignals(std::string& why);
  // Needs Listen first, because it looks through the listeners to see whether telnet is served,
  // and TakeSignals first, because it starts the check threads and they inherit the signal mask.
  bool Prepare(std::string& why);
  int Run();

 private:
  void Accept(ListenSocket& l);
  void ReadPending(uint64_t id);
  // Acts on what a front answered, whether from Feed or from a check. The connection may be closed
  // or admitted by it, so callers must not use the Pending entry afterwards.
  void Step(uint64_t id, FrontStep step, const std::string& out);
  void ClosePending(uint64_t id, const std::string& why, bool failure);
  void Admit(uint64_t id);
  void Reap();
  void EndLikeHangUp(Node& n, const std::string& why);
  void Timers();
  void Stop();
  bool ShutOut(const std::string& peer);
  void Failed(const std::string& peer);
  std::vector<Board> BoardsFor(const std::string& peer) const;
  pid_t StartDoor(int fd, int node, bool telnet);
  std::string NodeDirectory(int node) const { return nodeRoot_ + "/" + std::to_string(node); }

  ServeConfig c_;
  const Log& log_;
  std::string nodeRoot_;
  std::vector<ListenSocket> listeners_;
  std::map<uint64_t, Pending> pending_;
  // How many entries of pending_ each address holds. Accept adds one; ClosePending and Admit take
  // it away and erase the entry at zero, so the map does not grow with old addresses.
  std::map<std::string, int> pendingPerAddress_;
  struct Failures {
    int count = 0;
    int64_t since = 0;
  };
  std::map<std::string, Failures> failures_;
  std::vector<Node> nodes_;
  std::unique_ptr<CheckPool> checks_;
  // The telnet players' accounts and the bounds on guessing their passwords.
  std::unique_ptr<AccountStore> accounts_;
  LoginLimiter limiter_;
  TelnetFrontSettings telnet_;
  int sigfd_ = -1;
  int devnull_ = -1;
  // Ids are not reused, so a check result that arrives late cannot be taken for another
  // connection, even one that got the same descriptor number.
  uint64_t nextId_ = 1;
  bool stopping_ = false;
  // While stopping, the time from which doors still running are hung up.
  int64_t graceEnd_ = 0;
  int64_t acceptPausedUntil_ = 0;
};

bool Server::Listen(std::string& why) {
  // Sockets a service manager opened for this process (socket activation): by name,
  // "telnet" for the telnet players, anything else the boards' RLogin.
  std::vector<InheritedSocket> inherited;
  try {
    inherited = TakeInheritedListeners();
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  if (!inherited.empty()) {
    for (const InheritedSocket& s : inherited) {
      // Accept calls accept4 until it fails, so a listener handed over in blocking mode would
      // stall the whole loop once its queue was empty.
      fcntl(s.fd, F_SETFL, fcntl(s.fd, F_GETFL) | O_NONBLOCK);
      const bool v6 = s.address.find(':') != std::string::npos;
      listeners_.push_back({s.fd, s.name == "telnet" ? "telnet" : "rlogin",
                            (v6 ? "[" + s.address + "]" : s.address) + ":" +
                                std::to_string(s.port) + " (passed as " + s.name + ")"});
    }
  } else {
    // Reached only when no sockets were passed in; otherwise the listen lines of the configuration
    // are not used.
    for (const serve::Listen& l : c_.listens) {
      sockaddr_storage sa{};
      socklen_t len = 0;
      const bool v6 = l.address.find(':') != std::string::npos;
      if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(l.port));
        inet_pton(AF_INET6, l.address.c_str(), &a->sin6_addr);
        len = sizeof *a;
      } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(l.port));
        inet_pton(AF_INET, l.address.c_str(), &a->sin_addr);
        len = sizeof *a;
      }
      const std::string where =
          (v6 ? "[" + l.address + "]" : l.address) + ":" + std::to_string(l.port);
      const int fd = socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      const int one = 1;
      if (fd >= 0) {
        // Lets a restarted server bind its port while connections of the previous run are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Keeps an IPv6 socket to IPv6, so that an IPv4 listener can be set up on the same port
        // beside it.
        if (v6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
      }
      if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || listen(fd, 1024) != 0) {
        // The text is made before close, which could change errno.
        why = "cannot listen on " + where + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
      }
      listeners_.push_back({fd, l.kind, where});
    }
  }
  return true;
}

bool Server::TakeSignals(std::string& why) {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  // The signals must be blocked for signalfd to deliver them; otherwise their usual actions would
  // run, and SIGTERM would end the server at once.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0 ||
      (sigfd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC)) < 0) {
    why = std::string("cannot take the signals: ") + std::strerror(errno);
    return false;
  }
  // A write to a connection the other end has closed then fails with an error instead of ending
  // the process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

bool Server::Prepare(std::string& why) {
  // Both directories are named from where the server started; it then runs in the game's.
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) {
    why = "cannot name the current directory";
    return false;
  }
  // Relative paths are made absolute before chdir: started in /srv with nodes as the node
  // directory, the server uses /srv/nodes wherever the game directory lies.
  for (std::string* d : {&c_.gameDirectory, &c_.nodeDirectory, &c_.accountsPath})
    if (!d->starts_with("/")) *d = std::string(cwd) + "/" + *d;
  if (chdir(c_.gameDirectory.c_str()) != 0) {
    why = "cannot enter the game directory " + c_.gameDirectory + ": " + std::strerror(errno);
    return false;
  }
  if (access(".", W_OK | X_OK) != 0) {
    why = "the game directory " + c_.gameDirectory + " is not writable by this user";
    return false;
  }
  if (!PrivateDirectory(c_.nodeDirectory, why)) return false;
  // The node directories' paths are written into the doors' own files, so the root is resolved to
  // one absolute path free of symbolic links.
  char resolved[PATH_MAX];
  if (!realpath(c_.nodeDirectory.c_str(), resolved)) {
    why = "cannot resolve " + c_.nodeDirectory;
    return false;
  }
  nodeRoot_ = resolved;
  for (int n = 1; n <= c_.nodes; ++n)
    if (!PrivateDirectory(NodeDirectory(n), why)) return false;
  devnull_ = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull_ < 0) {
    why = "cannot open /dev/null";
    return false;
  }
  // The accounts are opened only when a telnet listener exists, so a server for boards alone does
  // not need an accounts file.
  bool telnet = false;
  for (const ListenSocket& l : listeners_) telnet = telnet || l.kind == "telnet";
  if (telnet) {
    try {
      accounts_ = std::make_unique<AccountStore>(c_.accountsPath);
    } catch (const std::exception& e) {
      why = std::string("the telnet players' accounts: ") + e.what();
      return false;
    }
    telnet_.tag = c_.telnetTag;
    telnet_.style = c_.callerForm == CallerForm::nameAtTag ? TagStyle::suffix : TagStyle::prefix;
  }
  checks_ = std::make_unique<CheckPool>();
  return true;
}

// Several boards may share an address, so all matches are returned and passed to the RLogin front.
// The comparison is of text, against the form PeerText gives.
std::vector<Board> Server::BoardsFor(const std::string& peer) const {
  std::vector<Board> out;
  for (const Board& b : c_.boards)
    if (std::find(b.addresses.begin(), b.addresses.end(), peer) != b.addresses.end())
      out.push_back(b);
  return out;
}

bool Server::ShutOut(const std::string& peer) {
  const auto it = failures_.find(peer);
  if (it == failures_.end()) return false;
  // The window is counted from the first failure in it, so the address starts afresh once it is
  // over, whatever its count was.
  if (NowMs() - it->second.since > c_.failureWindowSeconds * 1000LL) {
    failures_.erase(it);
    return false;
  }
  return it->second.count >= c_.failuresPerAddress;
}

// Counts a failure in a fixed window that opens with the first one. Connections turned away by
// ShutOut are not counted, so calling on while shut out does not lengthen it.
void Server::Failed(const std::string& peer) {
  const int64_t now = NowMs();
  // A new address needs room in the full table; one already in it does not.
  if (failures_.size() >= kMaxRememberedAddresses && !failures_.contains(peer)) {
    // Forget the addresses whose windows are over, else the oldest window.
    std::erase_if(failures_, [&](const auto& f) {
      return now - f.second.since > c_.failureWindowSeconds * 1000LL;
    });
    if (failures_.size() >= kMaxRememberedAddresses) {
      auto oldest = std::min_element(
          failures_.begin(), failures_.end(),
          [](const auto& a, const auto& b) { return a.second.since < b.second.since; });
      failures_.erase(oldest);
    }
  }
  Failures& f = failures_[peer];
  if (f.count == 0 || now - f.since > c_.failureWindowSeconds * 1000LL) f = {0, now};
  // Equality, not >=, so the log says it once per window. With a limit of 3, the third failure
  // logs and the next connection is refused in Accept before a front is made.
  if (++f.count == c_.failuresPerAddress)
    log_(peer + " is shut out for " + std::to_string(c_.failureWindowSeconds) + " s after " +
         std::to_string(f.count) + " refused connections");
}

void Server::Accept(ListenSocket& l) {
  // A bounded batch, so that a flood on one listener cannot keep the loop from the other
  // descriptors. poll reports the listener again if more are waiting.
  for (int i = 0; i < 64; ++i) {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    const int fd =
        accept4(l.fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // The connection stays in the queue and poll would report it again at once, so Run leaves
      // the listeners out for the length of the pause instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (acceptPausedUntil_ < NowMs())
          log_(std::string("accepting paused: ") + std::strerror(errno));
        acceptPausedUntil_ = NowMs() + kAcceptPauseMs;
      }
      return;
    }
    std::string port;
    const std::string peer = PeerText(sa, &port);
    const std::string from = peer + " port " + port + " (" + l.kind + ")";
    if (ShutOut(peer)) {
      log_("refused " + from + ": too many refused connections from this address");
      close(fd);
      continue;
    }
    const bool telnet = l.kind == "telnet";
    std::vector<Board> boards = telnet ? std::vector<Board>{} : BoardsFor(peer);
    if (!telnet && boards.empty()) {
      log_("refused " + from + ": no board is listed at this address");
      // Counts against the address, unlike the two refusals below, which come from the server or
      // the address having too many waiting.
      Failed(peer);
      close(fd);
      continue;
    }
    if (static_cast<int>(pending_.size()) >= c_.maxPending) {
      log_("refused " + from + ": " + std::to_string(c_.maxPending) +
           " connections are waiting already");
      close(fd);
      continue;
    }
    // A reference into a std::map stays valid while other entries come and go, so the count can be
    // raised below without a second lookup.
    int& perAddress = pendingPerAddress_[peer];
    if (perAddress >= c_.maxPendingPerAddress) {
      log_("refused " + from + ": " + std::to_string(perAddress) +
           " connections from this address are waiting already");
      close(fd);
      continue;
    }
    ++perAddress;
    log_("connection from " + from);
    Pending p;
    p.fd = fd;
    p.peer = peer;
    p.kind = l.kind;
    if (telnet) {
      p.front = MakeTelnetFront(*accounts_, limiter_, telnet_, peer);
      p.deadline = NowMs() + c_.loginSeconds * 1000LL;
    } else {
      p.front =
          MakeRLoginFront(std::move(boards), RLoginSettings{c_.doorCode, c_.callerForm}, peer);
      p.deadline = NowMs() + c_.handshakeSeconds * 1000LL;
    }
    const std::string hello = p.front->Start();
    if (!hello.empty()) send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    pending_.emplace(nextId_++, std::move(p));
  }
}

// The one way out for a connection that gets no node. An empty why logs nothing; failure says
// whether the end counts towards shutting the address out. An unknown id is ignored. References to
// the entry are dead once it returns.
void Server::ClosePending(uint64_t id, const std::string& why, bool failure) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Pending& p = it->second;
  if (!why.empty()) log_(why);
  if (failure) Failed(p.peer);
  close(p.fd);
  if (--pendingPerAddress_[p.peer] <= 0) pendingPerAddress_.erase(p.peer);
  pending_.erase(it);
}

void Server::ReadPending(uint64_t id) {
  Pending& p = pending_.at(id);
  char buf[512];
  const ssize_t n = recv(p.fd, buf, sizeof buf, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // Zero means the caller closed the connection; other errors are treated the same way, and both
  // count as a failure.
  if (n <= 0) {
    ClosePending(id, p.kind + " connection from " + p.peer + " ended before it was admitted", true);
    return;
  }
  std::string out;
  const FrontStep step = p.front->Feed(std::string_view(buf, static_cast<size_t>(n)), out);
  Step(id, step, out);
}

void Server::Step(uint64_t id, FrontStep step, const std::string& out) {
  Pending& p = pending_.at(id);
  // Sent before the step is acted on, so a refused caller still gets the front's last words before
  // the close.
  if (!out.empty()) send(p.fd, out.data(), out.size(), MSG_NOSIGNAL);
  switch (step) {
    case FrontStep::more:
      return;
    case FrontStep::check:
      p.checking = true;
      checks_->Submit(id, p.front);
      return;
    case FrontStep::refused:
      ClosePending(id, p.front->logLine(), true);
      return;
    case FrontStep::admitted:
      Admit(id);
      return;
  }
}

void Server::Admit(uint64_t id) {
  Pending& p = pending_.at(id);
  const Admitted& who = p.front->admitted();
  if (stopping_) {
    ClosePending(id, p.front->logLine() + ": not started, the server is stopping", false);
    return;
  }
  int node = 0;
  // Takes the lowest free node. With the first two busy, i stops at 2 and the caller gets node 3;
  // node stays 0 when none is free.
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (!nodes_[i].busy) {
      node = static_cast<int>(i) + 1;
      break;
    }
  if (node == 0) {
    const std::string line =
        "All " + std::to_string(c_.nodes) + " nodes are busy; please call again later.\r\n";
    send(p.fd, line.data(), line.size(), MSG_NOSIGNAL);
    shutdown(p.fd, SHUT_RDWR);
    // Busy nodes are not the caller's fault, so this does not count towards shutting the address
    // out.
    ClosePending(id, p.front->logLine() + " from " + p.peer + ": all nodes busy", false);
    return;
  }
  // The door's files for this node: its DOOR32.SYS and its configuration.
  const std::string dir = NodeDirectory(node);
  const std::string drop = dir + "/DOOR32.SYS";
  // The board's tag stands in when no configured board carries it.
  std::string boardName = who.board;
  for (const Board& b : c_.boards)
    if (b.tag == who.board) boardName = b.name;
  // The 3 on the second line is the descriptor StartDoor puts the socket on and also passes as
  // HANDLE=3; the places must agree. For 60 minutes on node 2 the last three lines are 60, 1 and
  // 2.
  const std::string door32 = "2\r\n3\r\n57600\r\n" + boardName + "\r\n0\r\n" + who.player + "\r\n" +
                             who.player + "\r\n10\r\n" + std::to_string(c_.minutes) + "\r\n1\r\n" +
                             std::to_string(node) + "\r\n";
  const std::string config =
      drop + "\r\n" + boardName + "\r\n" + c_.sysopFirst + "\r\n" + c_.sysopLast + "\r\n";
  if (!WriteFileAt(drop, door32) || !WriteFileAt(dir + "/door.cfg", config)) {
    ClosePending(id,
                 "node " + std::to_string(node) + ": cannot write its files in " + dir + ": " +
                     std::strerror(errno),
                 false);
    return;
  }
  // The door gets the socket as a BBS hands it over: blocking.
  fcntl(p.fd, F_SETFL, fcntl(p.fd, F_GETFL) & ~O_NONBLOCK);
  // If the fork fails the connection is still pending, so it is closed as one. The two files may
  // stay behind; the next caller on this node overwrites them.
  const pid_t pid = StartDoor(p.fd, node, who.telnet);
  if (pid < 0) {
    ClosePending(
        id, "node " + std::to_string(node) + ": cannot start the door: " + std::strerror(errno),
        false);
    return;
  }
  Node& n = nodes_[static_cast<size_t>(node) - 1];
  n = Node{};
  n.busy = true;
  n.pid = pid;
  n.fd = p.fd;
  n.player = who.player;
  n.board = who.board;
  n.peer = p.peer;
  n.started = NowMs();
  log_("node " + std::to_string(node) + ": " + p.front->logLine() + " from " + p.peer +
       ", door pid " + std::to_string(pid));
  // The same count is taken down as in ClosePending, but the descriptor is not closed: the node
  // keeps it to watch for the caller hanging up and to shut the connection down.
  if (--pendingPerAddress_[p.peer] <= 0) pendingPerAddress_.erase(p.peer);
  pending_.erase(id);  // the socket is the node's now
}

// Returns the door's pid, or -1 with errno set when the fork fails. A failed execve shows only
// later, as exit code 127 in Reap.
pid_t Server::StartDoor(int fd, int node, bool telnet) {
  const std::string program = c_.door.empty() ? "/proc/self/exe" : c_.door;
  const std::string config = NodeDirectory(node) + "/door.cfg";
  std::vector<std::string> words{"splitjack", config, "HANDLE=3"};
  if (telnet) words.push_back("TELNET");
  // Every string and the argument array are built before the fork. The check threads may hold the
  // allocator's lock at that moment, and in the child nobody would ever release it.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int devnull = devnull_;
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only calls that are safe after a fork, until the door's program runs.
  sigset_t none;
  sigemptyset(&none);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // An ignored SIGPIPE and the blocked mask would both survive execve, so the door gets the
  // defaults back.
  for (const int s : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaction(s, &dfl, nullptr);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Makes the child the leader of a new session and process group named by its pid, which the kill
  // calls on -pid rely on.
  setsid();
  for (int i = 0; i < 3; ++i) {
    // dup2 onto the same number does nothing and would leave close-on-exec set, so that case
    // clears the flag itself. The socket below is treated alike.
    if (devnull == i) {
      fcntl(i, F_SETFD, 0);
    } else {
      dup2(devnull, i);
    }
  }
  if (fd == 3) {
    fcntl(3, F_SETFD, 0);
  } else if (dup2(fd, 3) != 3) {
    _exit(127);
  }
  execve(program.c_str(), argv.data(), environ);
  _exit(127);
}

// Does nothing the second time for the same door. Closing down the socket and sending SIGHUP only
// asks: the node stays busy until Reap sees the process end, and Timers kills it if that takes too
// long.
void Server::EndLikeHangUp(Node& n, const std::string& why) {
  if (n.hangupSent >= 0) return;
  const int node = static_cast<int>(&n - nodes_.data()) + 1;
  log_("node " + std::to_string(node) + ": " + n.player + ": " + why + "; hanging up");
  shutdown(n.fd, SHUT_RDWR);
  kill(-n.pid, SIGHUP);
  n.hangupSent = NowMs();
}

void Server::Reap() {
  signalfd_siginfo si{};
  bool child = false, stop = false;
  // Reads until the descriptor is empty. SIGHUP is taken here too but has no effect, so the server
  // outlives the terminal it was started from.
  while (read(sigfd_, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
    if (si.ssi_signo == SIGCHLD) child = true;
    if (si.ssi_signo == SIGTERM || si.ssi_signo == SIGINT) stop = true;
  }
  if (stop) Stop();
  if (!child) return;
  // Several doors ending together may leave a single SIGCHLD, so waitpid is repeated until no
  // finished child is left. WNOHANG keeps it from waiting for doors still running.
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      Node& n = nodes_[i];
      if (!n.busy || n.pid != pid) continue;
      // A door that ran 3725 s is logged as 62:05.
      const int64_t secs = (NowMs() - n.started) / 1000;
      char took[32];
      std::snprintf(took, sizeof took, "%lld:%02lld", static_cast<long long>(secs / 60),
                    static_cast<long long>(secs % 60));
      std::string ending = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                           : WIFSIGNALED(status)
                               ? "killed by signal " + std::to_string(WTERMSIG(status))
                               : "ended";
      log_("node " + std::to_string(i + 1) + ": " + n.player + " ended: " + ending + " after " +
           took);
      // What the door left running in its session goes with it.
      kill(-n.pid, SIGHUP);
      shutdown(n.fd, SHUT_RDWR);
      close(n.fd);
      const std::string dir = NodeDirectory(static_cast<int>(i) + 1);
      unlink((dir + "/DOOR32.SYS").c_str());
      unlink((dir + "/door.cfg").c_str());
      // Only now is the node free: its descriptor is closed and its files are gone, so Admit can
      // give it to the next caller.
      n = Node{};
    }
  }
}

void Server::Stop() {
  if (stopping_) {
    // A second stop: the games end now.
    graceEnd_ = NowMs();
    return;
  }
  stopping_ = true;
  for (ListenSocket& l : listeners_) close(l.fd);
  listeners_.clear();
  // The ids are copied first because ClosePending erases from the map being walked.
  std::vector<uint64_t> ids;
  for (const auto& [id, p] : pending_) ids.push_back(id);
  for (const uint64_t id : ids) ClosePending(id, "", false);
  int running = 0;
  for (const Node& n : nodes_) running += n.busy ? 1 : 0;
  graceEnd_ = NowMs() + c_.graceSeconds * 1000LL;
  log_("stopping: " + std::to_string(running) + " games running, " +
       std::to_string(c_.graceSeconds) + " s to end");
}

void Server::Timers() {
  const int64_t now = NowMs();
  // Collected first for the same reason as in Stop: ClosePending erases entries. A connection
  // whose check is running can be closed here too; the job keeps the front alive and Run drops the
  // result.
  std::vector<uint64_t> late;
  for (const auto& [id, p] : pending_)
    if (now >= p.deadline) late.push_back(id);
  for (const uint64_t id : late) {
    const Pending& p = pending_.at(id);
    ClosePending(id,
                 p.kind + " connection from " + p.peer + " not admitted within " +
                     std::to_string(c_.handshakeSeconds) + " s",
                 true);
  }
  // With 60 minutes a call this is 3,600,000 + 300,000 ms, so a door is ended after 65 minutes.
  const int64_t limit = c_.minutes * 60'000LL + kOverTimeMs;
  for (Node& n : nodes_) {
    if (!n.busy) continue;
    // First the hang-up, for one of three reasons, then the kill: a door hung up at 50,000 ms is
    // killed from 60,000 ms on if it is still there.
    if (n.hangupSent < 0) {
      if (stopping_ && now >= graceEnd_) {
        EndLikeHangUp(n, "the server is stopping");
      } else if (n.hangupSeen >= 0 && now - n.hangupSeen >= c_.hangupSeconds * 1000LL) {
        EndLikeHangUp(n, "the caller's connection ended but the door did not");
      } else if (now - n.started >= limit) {
        EndLikeHangUp(n, "the door ran past the caller's time");
      }
    } else if (!n.killed && now - n.hangupSent >= kKillAfterMs) {
      const int node = static_cast<int>(&n - nodes_.data()) + 1;
      log_("node " + std::to_string(node) + ": " + n.player + ": the door did not end; killed");
      kill(-n.pid, SIGKILL);
      // Sent to the door itself as well, in case the group does not exist yet because the child
      // has not reached setsid.
      kill(n.pid, SIGKILL);
      n.killed = true;
    }
  }
}

int Server::Run() {
  for (const ListenSocket& l : listeners_) log_("listening for " + l.kind + " on " + l.where);
  log_(std::to_string(c_.nodes) + " nodes, " + std::to_string(c_.minutes) +
       " minutes a call, game directory " + c_.gameDirectory);
  for (;;) {
    if (stopping_) {
      bool any = false;
      for (const Node& n : nodes_) any = any || n.busy;
      if (!any) {
        log_("stopped");
        return 0;
      }
    }
    // The list is rebuilt on each pass, since connections and nodes come and go. what runs
    // parallel to it and says, entry by entry, whom a descriptor belongs to.
    std::vector<pollfd> fds;
    enum class What { signal, checks, listener, pending, node };
    std::vector<std::pair<What, uint64_t>> what;
    fds.push_back({sigfd_, POLLIN, 0});
    what.push_back({What::signal, 0});
    fds.push_back({checks_->Fd(), POLLIN, 0});
    what.push_back({What::checks, 0});
    const int64_t now = NowMs();
    if (now >= acceptPausedUntil_)
      for (size_t i = 0; i < listeners_.size(); ++i) {
        fds.push_back({listeners_[i].fd, POLLIN, 0});
        what.push_back({What::listener, i});
      }
    // The loop wakes at least once a second so that Timers sees the doors' limits, which are not
    // worked into next. With now at 5000 and a deadline at 5300, it waits 300 ms.
    int64_t next = now + 1000;
    if (now < acceptPausedUntil_) next = std::min(next, acceptPausedUntil_);
    for (const auto& [id, p] : pending_) {
      next = std::min(next, p.deadline);
      // Its deadline still counts above, but its bytes stay in the socket until the check is back;
      // polling it would only wake the loop over and over.
      if (p.checking) continue;
      fds.push_back({p.fd, POLLIN, 0});
      what.push_back({What::pending, id});
    }
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const Node& n = nodes_[i];
      // Once seen, the end of the connection would be reported on every poll and turn the loop
      // into a spin, so the node is no longer watched; Timers goes by hangupSeen.
      if (!n.busy || n.hangupSeen >= 0) continue;
      // Only the end of the connection: the caller's bytes are the door's to read.
      fds.push_back({n.fd, POLLRDHUP, 0});
      what.push_back({What::node, i});
    }
    const int wait = static_cast<int>(std::clamp<int64_t>(next - now, 0, 1000));
    const int ready = poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) {
      log_(std::string("poll: ") + std::strerror(errno));
      return 1;
    }
    for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const auto [kind, id] = what[i];
      switch (kind) {
        case What::signal:
          Reap();
          break;
        case What::checks:
          for (const CheckPool::Done& d : checks_->Take()) {
            const auto it = pending_.find(d.id);
            if (it == pending_.end()) continue;  // it went while its check ran
            it->second.checking = false;
            Step(d.id, d.step, d.out);
          }
          break;
        case What::listener:
          // The signals come first in the list, so Stop may have closed the listeners earlier in
          // this same pass.
          if (!stopping_ && id < listeners_.size()) Accept(listeners_[id]);
          break;
        case What::pending:
          // The connection may have been closed by an earlier event of this pass.
          if (pending_.contains(id)) ReadPending(id);
          break;
        case What::node:
          if (nodes_[id].busy) nodes_[id].hangupSeen = NowMs();
          break;
      }
    }
    Timers();
  }
}

// Reads the secret for --hash-secret: one line of standard input, without echo on a
// terminal.
int HashSecretCommand() {
  const bool tty = isatty(STDIN_FILENO);
  termios saved{};
  if (tty && tcgetattr(STDIN_FILENO, &saved) == 0) {
    // TCSAFLUSH drops what was typed before the echo went off. The prompt goes to standard error,
    // so standard output carries nothing but the hash.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs("Secret: ", stderr);
  }
  std::string secret;
  char buf[256];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    secret.append(buf, static_cast<size_t>(n));
    // A read may bring the line in pieces or bring more than one line; reading ends at the first
    // newline, or when the input is far too long anyway.
    if (secret.find('\n') != std::string::npos || secret.size() > 4096) break;
  }
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
  }
  // Only the first line counts, without its line end: "abc\r\n" becomes "abc".
  if (const size_t nl = secret.find('\n'); nl != std::string::npos) secret.resize(nl);
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  if (secret.empty() || secret.size() > kMaxUserField) {
    std::fprintf(stderr, "splitjack serve: a secret is 1-%zu bytes on one line\n", kMaxUserField);
    WipeSecret(secret);
    return 2;
  }
  const std::string hash = HashSecret(secret);
  WipeSecret(secret);
  if (hash.empty()) {
    std::fputs("splitjack serve: the hash could not be made (out of memory)\n", stderr);
    return 1;
  }
  std::printf("%s\n", hash.c_str());
  return 0;
}

}  // namespace

int RunServe(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs(kServeUsage, stderr);
    return 2;
  }
  const std::string& first = args[0];
  // An argument beginning with "--" is an option only when no file has that name, so such a file
  // can still be given as the configuration.
  if (first.starts_with("--") && access(first.c_str(), F_OK) != 0) {
    if (first == "--help") {
      std::fputs(kServeUsage, stdout);
      return 0;
    }
    if (first == "--hash-secret" && args.size() == 1) return HashSecretCommand();
    std::fprintf(stderr, "splitjack serve: unknown option %s\n\n", first.c_str());
    std::fputs(kServeUsage, stderr);
    return 2;
  }
  if (args.size() != 1) {
    std::fputs(kServeUsage, stderr);
    return 2;
  }
  Log log;
  // Descriptors 0-2 are always open, so that no socket of ours is taken for one.
  for (int fd = open("/dev/null", O_RDWR); fd >= 0 && fd <= 2; fd = open("/dev/null", O_RDWR)) {
  }
  const std::string path = first;
  auto fail = [&](const std::string& why) {
    log("not started: " + why);
    return 1;
  };
  // The type is checked on the open descriptor, and the owner and mode used further down come from
  // the same fstat, so they describe the very file that is read.
  const int cfd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  if (cfd < 0 || fstat(cfd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (cfd >= 0) close(cfd);
    return fail("cannot read the configuration " + path +
                (cfd < 0 ? std::string(": ") + std::strerror(errno) : ""));
  }
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(cfd, buf, sizeof buf)) > 0 && text.size() <= kMaxConfigBytes;)
    text.append(buf, static_cast<size_t>(n));
  close(cfd);
  // Reading runs just past the limit so that a file too long is refused rather than silently cut
  // short.
  if (text.size() > kMaxConfigBytes) return fail("the configuration " + path + " is over 1 MB");
  std::string why;
  // The path is passed along with the text; on failure why holds the reason.
  std::optional<ServeConfig> config = ReadServeConfig(text, path, why);
  if (!config) return fail(path + ": " + why);
  WipeSecret(text);

  // Whom the server runs as: never root. Root names the user to become.
  uid_t uid = geteuid();
  RunAs account;
  if (uid == 0) {
    if (config->user.empty() || config->user == "root")
      return fail("the server does not run as root: name its user (user = NAME) in " + path);
    const std::optional<RunAs> a = LocalAccount(config->user);
    // A uid of 0 is refused under any name. strtoul gives 0 for a field that is not a number, so a
    // broken passwd line ends here as well.
    if (!a || a->uid == 0) return fail("no user " + config->user + " to run as");
    account = *a;
    // From here uid is the user the server will run as, not the one it was started by; the check
    // of the configuration's owner relies on that.
    uid = account.uid;
  } else if (!config->user.empty() && config->user != LocalUserName(uid)) {
    return fail("only root can become user " + config->user + "; start the server as that user");
  }
  // Secrets in clear only in a file no one else can read.
  if (config->AnyPlainSecret() && (st.st_uid != uid || (st.st_mode & 077) != 0))
    return fail(
        "the configuration holds secrets in clear: it must be mode 0600 and the server user's own "
        "(or use secret_hash lines from splitjack serve --hash-secret)");

  struct rlimit files {};
  // Every waiting connection and running door holds a descriptor, so the soft limit is raised to
  // the hard one, which needs no privilege.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  log.OpenSystemLog();
  // The configuration is moved from here, so nothing below may read it.
  Server server(std::move(*config), log);
  // Comes before root is given up, because ports below 1024 normally need it.
  if (!server.Listen(why)) return fail(why);
  if (geteuid() == 0) {
    // The order matters: after setuid the process may no longer change its groups. The last call
    // must fail; if root could be had back, the server does not start.
    if (setgroups(account.groups.size(), account.groups.data()) != 0 || setgid(account.gid) != 0 ||
        setuid(account.uid) != 0 || setuid(0) == 0)
      return fail("cannot become user " + LocalUserName(account.uid) + ": " + std::strerror(errno));
  }
  // Both run as the final user, so the node directories belong to it, as PrivateDirectory demands.
  if (!server.TakeSignals(why) || !server.Prepare(why)) return fail(why);
  return server.Run();
}

}  // namespace hk::serve
