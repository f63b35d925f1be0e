#include "watch/watch_client.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/console_view.hpp"
#include "platform/descriptors.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "platform/watch_socket.hpp"
#include "terminal/key_decoder.hpp"

namespace hk {

namespace {

// The key that detaches: Ctrl-], which the sysop's key table does not use.
constexpr uint8_t kDetachKey = 0x1D;
constexpr char kDetachName[] = "Ctrl-]";
constexpr int64_t kEscTimeoutMicros = 50'000;
// The setting that names, for root, whose nodes to watch (as --user does).
constexpr char kWatchUserVariable[] = "SPLITJACK_WATCH_USER";

// The watcher's time for its waits and the key decoder: the platform's monotonic clock.
int64_t NowMicros() {
  static RealClock clock;
  return clock.MonotonicMicros();
}

// Text of ours that names a path or a user (which anyone may have named with control
// bytes), fit for the terminal.
std::string Shown(std::string_view text) {
  return watch::ListingField(text, 200);
}

// The nodes this watcher trusts: the directory (resolved, checked) and the one user whose
// directory and listeners they must be.
struct Trust {
  std::string dir;
  uid_t user = 0;
  std::string userName;
};

// The guide's words for a user who may not watch.
constexpr char kNotYours[] = "Only the door's own user or root may watch";

// Whether the watch directory is there and, for a watcher other than root, its own; false
// with the sysop's next step in `why`: where the watcher looked and how to point it, or
// that the nodes there are another user's.
bool Reachable(const std::string& asWritten, bool defaultDir, uid_t self, std::string& why) {
  std::string dir = asWritten;
  if (!dir.starts_with("/")) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) dir = std::string(cwd) + "/" + dir;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    const int err = errno;
    if (err == EACCES) {
      why = std::string(kNotYours) + " the nodes in " + dir + " (" + std::strerror(err) + ").";
    } else if (defaultDir) {
      why = "no watch directory at " + dir +
            ": run splitjack watch in the game directory (cd there first), or set " +
            kWatchDirVariable + " to the directory the doors listen in";
    } else {
      why = std::string(kWatchDirVariable) + " names " + dir + ": " + std::strerror(err);
    }
    return false;
  }
  if (self != 0 && S_ISDIR(st.st_mode) && st.st_uid != self) {
    const std::string owner = LocalUserName(st.st_uid);
    why = std::string(kNotYours) + " the nodes in " + dir + "; they run as user " +
          (owner.empty() ? std::to_string(st.st_uid) : owner) + ".";
    return false;
  }
  return true;
}

// Which user's nodes to trust and where: the watcher's own user; for root, the user named
// (`--user`, else the setting), by default the owner of the game directory the default
// watch directory belongs to. The directory must pass the path rule for that user and be
// that user's with mode 0700. False with the reason in `why`.
bool TrustedNodes(const std::string& named, Trust& t, std::string& why) {
  const uid_t self = ::geteuid();
  const std::string asWritten = WatchDirectory(EnvOrEmpty);
  const bool defaultDir = EnvOrEmpty(kWatchDirVariable).empty();
  if (!Reachable(asWritten, defaultDir, self, why)) return false;
  std::string name = named.empty() ? EnvOrEmpty(kWatchUserVariable) : named;
  if (self != 0) {
    if (!name.empty() && name != LocalUserName(self)) {
      why = "only root may watch the nodes of another user";
      return false;
    }
    t.user = self;
  } else if (!name.empty()) {
    const auto uid = LocalUserId(name);
    if (!uid) {
      why = "no user " + name;
      return false;
    }
    t.user = *uid;
  } else if (defaultDir) {
    struct stat game {};
    if (::stat(".", &game) != 0) {
      why = "cannot examine the current directory";
      return false;
    }
    t.user = game.st_uid;
  } else {
    why = std::string("name the door's user with --user NAME or ") + kWatchUserVariable;
    return false;
  }
  t.userName = LocalUserName(t.user);
  // The game directory's group: that of the directory which holds the watch directory.
  std::optional<gid_t> group;
  struct stat game {};
  std::string parent = asWritten;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  if (::stat(parent.c_str(), &game) == 0) group = game.st_gid;
  const auto resolved = CheckedPath(asWritten, DoorUsersOf(t.user, group), false, why);
  if (!resolved || !PrivateTo(*resolved, t.user, why)) return false;
  t.dir = *resolved;
  return true;
}

// Connects to a node whose listener runs as the trusted user; -1 with the reason in
// `why` for any other.
OwnedFd ConnectTrusted(const Trust& t, int node, std::string& why) {
  OwnedFd fd = ConnectToNode(NodeSocketPath(t.dir, node), why);
  if (fd.Get() < 0) return fd;
  const long uid = PeerUid(fd.Get());
  if (uid != static_cast<long>(t.user)) {
    why = "its listener is user " + std::to_string(uid) + ", not " + t.userName + "; not used";
    return OwnedFd();
  }
  return fd;
}

// Waits up to `ms` for the next message of a connection; nullopt when none came or the
// connection ended.
std::optional<watch::Message> NextMessage(int fd, watch::MessageReader& reader, int ms) {
  const int64_t end = NowMicros() + ms * 1000LL;
  for (;;) {
    if (auto m = reader.Next()) return m;
    const int64_t left = (end - NowMicros()) / 1000;
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (WaitPoll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return std::nullopt;
    if (p.revents != 0 && !ReceiveSome(fd, reader)) {
      if (auto m = reader.Next()) return m;
      return std::nullopt;
    }
  }
}

// Lists the running nodes of the directory.
int ListNodes(const Trust& t) {
  int shown = 0;
  if (::geteuid() == 0)
    std::printf("Nodes of user %s in %s:\n", Shown(t.userName).c_str(), Shown(t.dir).c_str());
  for (int node : NodeSockets(t.dir)) {
    std::string why;
    OwnedFd fd = ConnectTrusted(t, node, why);
    if (fd.Get() < 0) {
      if (why.find("not used") != std::string::npos)
        std::printf("%-5d %s\n", node, Shown(why).c_str());
      continue;
    }
    std::string out;
    watch::AppendMessage(out, watch::kQuery);
    if (!WriteAll(fd.Get(), out)) continue;
    watch::MessageReader reader(watch::kMaxToWatcher);
    const auto m = NextMessage(fd.Get(), reader, 2000);
    if (!m) continue;
    if (shown++ == 0) std::printf("%-5s %-30s %5s  %s\n", "Node", "Caller", "Left", "Doing");
    if (m->type == watch::kRefused) {
      std::printf("%-5d %s\n", node, watch::ListingField(m->payload, 100).c_str());
      continue;
    }
    if (m->type != watch::kStatus) continue;
    // node \t caller \t minutes \t doing
    std::string f[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
      const size_t tab = i < 3 ? m->payload.find('\t', at) : std::string::npos;
      f[i] = m->payload.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
      at = tab == std::string::npos ? m->payload.size() : tab + 1;
    }
    std::printf("%-5s %-30s %5s  %s\n", watch::ListingField(f[0], 5).c_str(),
                watch::ListingField(f[1], 30).c_str(), watch::ListingField(f[2], 5).c_str(),
                watch::ListingField(f[3], 20).c_str());
  }
  if (shown == 0) std::printf("No node is running in %s.\n", Shown(t.dir).c_str());
  return 0;
}

// The watching terminal: raw input, the alternate screen, given back at every exit.
class WatchTerminal {
 public:
  WatchTerminal(int node, std::string user) : node_(node), user_(std::move(user)) {}
  ~WatchTerminal() { Give(); }
  void Take() {
    if (taken_) return;
    haveTermios_ = ::tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (haveTermios_) {
      termios raw = RawInput(saved_);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
    }
    WriteAll(STDOUT_FILENO, "\x1B[?1049h\x1B[0m\x1B[2J");
    taken_ = true;
    Measure();
  }
  void Give() {
    if (!taken_) return;
    WriteAll(STDOUT_FILENO, "\x1B[0m\x1B[?25h\x1B[?1049l");
    if (haveTermios_) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
    taken_ = false;
  }
  void Measure() {
    winsize ws{};
    const bool known = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0;
    rows_ = known ? ws.ws_row : 0;
    notice_.clear();
    if (known && ws.ws_col > 0 && ws.ws_row > 0 &&
        (ws.ws_col < ScreenImage::kCols || ws.ws_row < ScreenImage::kRows))
      notice_ = SmallTerminalNotice(ws.ws_col, ws.ws_row);
  }
  // The warning of a terminal smaller than the node's screen, over its top row, the
  // cursor put back where the node has it; empty for a terminal large enough.
  std::string Notice(const ScreenImage& screen) const {
    if (notice_.empty()) return {};
    return notice_ + "\x1B[" + std::to_string(screen.cursorRow) + ";" +
           std::to_string(screen.cursorCol) + "H";
  }
  void SetKeys(bool hasKeys) { hasKeys_ = hasKeys; }
  // Names the detach key below the 25 rows when the terminal has room, else in its title.
  void Hint() {
    std::string text = "Watching node " + std::to_string(node_) + " of " + user_ + ": " +
                       kDetachName + " detaches; " +
                       (hasKeys_ ? "your keys go to the door" : "another watcher has the keys");
    std::string out = "\x1B]2;" + text + "\x07";
    if (rows_ > 25)
      out +=
          "\x1B"
          "7\x1B[26;1H\x1B[0;30;47m" +
          text +
          "\x1B[0m\x1B[K\x1B"
          "8";
    WriteAll(STDOUT_FILENO, out);
  }

 private:
  int node_;
  std::string user_;
  bool taken_ = false;
  bool haveTermios_ = false;
  termios saved_{};
  int rows_ = 0;
  std::string notice_;
  bool hasKeys_ = false;
};

// Runs the sysop's shell in this terminal while following the door: an ending that
// arrives meanwhile is shown at once and kept. False when the door went away.
bool RunShellHere(int fd, watch::MessageReader& reader, int node,
                  std::optional<std::string>& ending) {
  const pid_t pid = StartShell({SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM});
  bool connected = true;
  for (;;) {
    int status = 0;
    const pid_t done = pid > 0 ? ::waitpid(pid, &status, WNOHANG) : pid;
    if (done != 0 && !(done < 0 && errno == EINTR)) break;
    pollfd p{connected ? fd : -1, POLLIN, 0};
    WaitPoll(&p, 1, 200);
    if (connected && p.revents != 0 && !ReceiveSome(fd, reader)) connected = false;
    while (auto m = reader.Next()) {
      if (m->type == watch::kEnded && !ending) {
        ending = m->payload;
        const std::string note = "\r\n[splitjack watch: node " + std::to_string(node) +
                                 " has ended: " + m->payload + "]\r\n";
        WriteAll(STDOUT_FILENO, note);
      }
    }
  }
  return connected;
}

// Attaches this terminal to a node until it detaches or the node ends.
int Attach(const Trust& t, int node) {
  std::string why;
  OwnedFd fd = ConnectTrusted(t, node, why);
  if (fd.Get() < 0) {
    std::fprintf(stderr, "splitjack watch: node %d: %s\n", node, Shown(why).c_str());
    return 1;
  }
  // A door that refuses us may have closed before it reads a word: its reason is read
  // all the same.
  std::string out;
  watch::AppendMessage(out, watch::kAttach);
  WriteAll(fd.Get(), out);
  watch::MessageReader reader(watch::kMaxToWatcher);
  auto first = NextMessage(fd.Get(), reader, 5000);
  if (!first) {
    std::fprintf(stderr, "splitjack watch: node %d: the door did not answer\n", node);
    return 1;
  }
  if (first->type == watch::kRefused) {
    std::fprintf(stderr, "splitjack watch: node %d: %s\n", node,
                 watch::ListingField(first->payload, 100).c_str());
    return 1;
  }
  if (::geteuid() == 0)
    std::printf("splitjack watch: node %d runs as user %s.\n", node, Shown(t.userName).c_str());

  ProcessHangupSignals hangup;
  InstallResizeSignal();
  WatchTerminal term(node, Shown(t.userName));
  // What this terminal shows: the watcher draws every frame itself from its cells.
  std::optional<ScreenImage> drawn;
  std::optional<ScreenImage> screen;
  auto draw = [&] {
    if (!screen) return;
    const bool whole = !drawn;
    std::string frame = RenderFrame(drawn, *screen);
    if (!frame.empty()) frame += term.Notice(*screen);
    WriteAll(STDOUT_FILENO, frame);
    drawn = screen;
    if (whole) term.Hint();
  };
  term.Take();
  KeyDecoder decoder;
  std::optional<watch::Message> pending = std::move(first);
  std::optional<std::string> ending;
  bool detached = false;
  bool doorGone = false;
  auto send = [&](char type, std::string_view payload) {
    std::string msg;
    watch::AppendMessage(msg, type, payload);
    if (!WriteAll(fd.Get(), msg)) doorGone = true;
  };
  // Handles one message of the door; false when the watch is over.
  auto handle = [&](const watch::Message& m) {
    switch (m.type) {
      case watch::kFrame:
        screen = watch::DecodeFrame(m.payload);
        if (!screen) {
          why = "the door sent a frame that is not a screen";
          doorGone = true;
          return false;
        }
        draw();
        break;
      case watch::kBell:
        WriteAll(STDOUT_FILENO, "\x07");
        break;
      case watch::kKeysTaken:
        term.SetKeys(m.payload == "1");
        term.Hint();
        break;
      case watch::kRunShell: {
        term.Give();
        const std::string note =
            "Shell for node " + std::to_string(node) + "; the caller waits until it ends.\r\n";
        WriteAll(STDOUT_FILENO, note);
        if (!RunShellHere(fd.Get(), reader, node, ending)) doorGone = true;
        if (ending || doorGone) return false;
        term.Take();
        drawn.reset();
        draw();
        send(watch::kShellEnded, {});
        send(watch::kRedraw, {});
        break;
      }
      case watch::kEnded:
        ending = m.payload;
        return false;
      case watch::kRefused:
        why = watch::ListingField(m.payload, 100);
        doorGone = true;
        return false;
      default:
        break;
    }
    return true;
  };

  bool running = handle(*pending);
  while (running && !doorGone) {
    if (auto m = reader.Next()) {
      running = handle(*m);
      continue;
    }
    if (hangup.Arrived()) {
      detached = true;
      break;
    }
    // A hang-up or resize signal ends the wait through its signal mask.
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {fd.Get(), POLLIN, 0}};
    const int timeout = decoder.Pending() ? static_cast<int>(kEscTimeoutMicros / 1000) : -1;
    if (WaitPoll(p, 2, timeout) < 0 && errno != EINTR) break;
    if (p[1].revents != 0 && (!ReceiveSome(fd.Get(), reader) || reader.Broken())) {
      while (running) {
        auto m = reader.Next();
        if (!m) break;
        running = handle(*m);
      }
      if (!ending) doorGone = true;
      break;
    }
    if (TakeResizeSignal()) {
      term.Measure();
      drawn.reset();
      draw();
    }
    if (p[0].revents != 0) {
      unsigned char buf[256];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0 && !(n < 0 && errno == EINTR)) {
        detached = true;  // the watching terminal has gone
        break;
      }
      const int64_t now = NowMicros();
      for (ssize_t i = 0; i < n && !detached; ++i) {
        if (buf[i] == kDetachKey) {
          detached = true;
        } else {
          decoder.Feed(buf[i], now);
        }
      }
    }
    while (auto k = decoder.Next(NowMicros(), kEscTimeoutMicros)) send(watch::kKey, *k);
    if (detached) break;
  }
  term.Give();
  if (ending) {
    std::printf("splitjack watch: node %d has ended: %s.\n", node, ending->c_str());
    return 0;
  }
  if (detached) {
    std::printf("splitjack watch: detached from node %d; the door goes on.\n", node);
    return 0;
  }
  std::printf("splitjack watch: node %d: %s\n", node,
              why.empty() ? "the door went away without saying how" : Shown(why).c_str());
  return 1;
}

}  // namespace

int RunWatch(const std::vector<std::string>& args) {
  // A door that has gone is an answer of its own (EPIPE), not the end of this program.
  ::signal(SIGPIPE, SIG_IGN);
  std::string user;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--user" && i + 1 < args.size()) {
      user = args[++i];
      if (user.empty()) rest.push_back("");
    } else if (args[i].starts_with("--user=")) {
      user = args[i].substr(7);
      if (user.empty()) rest.push_back("");
    } else {
      rest.push_back(args[i]);
    }
  }
  constexpr char kWatchUsage[] = "Usage: splitjack watch [--user NAME] [NODE]\n";
  for (const std::string& word : rest) {
    if (word == "--help") {
      std::fputs(kWatchUsage, stdout);
      return 0;
    }
    if (word.starts_with("--") && word != "--user") {
      std::fprintf(stderr, "splitjack watch: unknown option %s\n%s", Shown(word).c_str(),
                   kWatchUsage);
      return 2;
    }
  }
  int node = 0;
  if (!rest.empty()) {
    const std::string& n = rest[0];
    if (rest.size() > 1 || n.empty() || n.size() > 5 ||
        n.find_first_not_of("0123456789") != std::string::npos || std::stol(n) < kFirstNode ||
        std::stol(n) > kLastNode) {
      std::fputs(kWatchUsage, stderr);
      return 2;
    }
    node = std::stoi(n);
  }
  Trust t;
  std::string why;
  if (!TrustedNodes(user, t, why)) {
    // The sysop's next step is said as it is; a refusal of the trust rule as one.
    const bool nextStep = why.starts_with(kNotYours) || why.starts_with("no watch directory");
    std::fprintf(stderr, "splitjack watch: %s%s\n",
                 nextStep ? "" : "not watching: ", Shown(why).c_str());
    return 1;
  }
  return node == 0 ? ListNodes(t) : Attach(t, node);
}

}  // namespace hk
