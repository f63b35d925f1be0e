#include "door/sysop_seat.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "door/error_log.hpp"
#include "door/exit.hpp"
#include "dropfile/time_accounting.hpp"
#include "platform/signals.hpp"

namespace hk {

namespace {

// Watchers attached at once; more are refused.
constexpr size_t kMaxWatchers = 8;
// Connections that have not yet said what they ask; a new one closes the oldest.
constexpr size_t kMaxSilent = 8;
// How long a connection may take to say what it asks.
constexpr int64_t kAskWithinMicros = 2'000'000;
// Keys waiting for the door; more are dropped, as a full PC keyboard buffer beeped.
constexpr size_t kMaxKeys = 32;
// Small messages (bell, keys-taken) are queued behind a frame up to this much.
constexpr size_t kMaxQueued = watch::kMaxToWatcher + 1024;
// How long the ending message may take to reach a watcher that is behind.
constexpr int kEndingGraceMs = 200;

// A key string as the input routine knows them: one character, or NUL + scan code.
bool IsKeyString(std::string_view k) {
  return k.size() == 1 || (k.size() == 2 && k[0] == '\0');
}

// Text for one tab-separated status field: no control characters in it.
std::string Field(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<uint8_t>(c) < 32) c = ' ';
  return out;
}

}  // namespace

std::string SysopSeat::StatusText(const Door& d) const {
  const DropFileRecord& s = d.drop;
  const char* doing = inShell_ ? "shell" : d.inChat ? "chat" : d.activity;
  // The figure the status row shows: MinutesLeft itself is brought up to date only when
  // the door writes it back.
  const int minutesLeft = TimeFiguresNow(s, d.time, d.clock).minutesLeft;
  return std::to_string(s.NodeNumber) + "\t" + Field(s.CallerName) + "\t" +
         std::to_string(minutesLeft) + "\t" + doing;
}

void SysopSeat::OpenWhenDue(Door& d) {
  if (tried_ || d.options.local || d.drop.LocalMode || !d.line.IsOpen()) return;
  tried_ = true;
  std::string why;
  const int64_t node = d.drop.NodeNumberAsWritten.value_or(d.drop.NodeNumber);
  struct stat game {};
  std::optional<gid_t> gameGroup;
  if (::stat(".", &game) == 0) gameGroup = game.st_gid;
  if (node < kFirstNode || node > kLastNode) {
    AppendLogNote(d, "Sysop's seat not opened: the drop file's node " + std::to_string(node) +
                         " is outside 1-32767");
  } else if (!listener_.Open(dir_, static_cast<int>(node), gameGroup, why)) {
    AppendLogNote(d, "Sysop's seat not opened: " + why);
  }
}

void SysopSeat::AddPollFds(std::vector<int>& fds) const {
  if (!listener_.Listening()) return;
  // A listener that announces its connections by signal wakes the wait without it.
  if (!listener_.AnnouncesConnections()) fds.push_back(listener_.Fd());
  for (const Watcher& w : watchers_) fds.push_back(w.fd.Get());
}

void SysopSeat::Accept(Door& d) {
  for (;;) {
    OwnedFd fd = listener_.Accept();
    if (fd.Get() < 0) return;
    Watcher w;
    const long uid = PeerUid(fd.Get());
    w.fd = std::move(fd);
    w.connectedMicros = d.clock.MonotonicMicros();
    if (uid < 0 || (uid != 0 && uid != static_cast<long>(::geteuid()))) {
      watch::AppendMessage(w.out, watch::kRefused,
                           "Only the door's own user or root may watch this node.");
      w.closeWhenSent = true;
      // A user that keeps trying fills no log: one note per user and run.
      if (refusedNoted_.size() < 64 && refusedNoted_.insert(uid).second)
        AppendLogNote(d, "Sysop's seat refused user " + std::to_string(uid) + " on node " +
                             std::to_string(d.drop.NodeNumber));
    } else {
      // The oldest connection that has not said what it asks makes room.
      size_t silent = 0;
      for (const Watcher& o : watchers_) silent += !o.asked && !o.closeWhenSent && !o.gone;
      for (Watcher& o : watchers_) {
        if (silent < kMaxSilent) break;
        if (!o.asked && !o.closeWhenSent && !o.gone) {
          o.gone = true;
          --silent;
        }
      }
    }
    watchers_.push_back(std::move(w));
  }
}

void SysopSeat::CloseSilent(Door& d) {
  const int64_t now = d.clock.MonotonicMicros();
  for (Watcher& w : watchers_)
    if (!w.asked && !w.gone && now - w.connectedMicros >= kAskWithinMicros) w.gone = true;
}

void SysopSeat::Handle(Door& d, Watcher& w, const watch::Message& m) {
  if (w.closeWhenSent) return;
  if (!w.attached) {
    w.asked = true;
    if (m.type == watch::kQuery) {
      watch::AppendMessage(w.out, watch::kStatus, StatusText(d));
      w.closeWhenSent = true;
    } else if (m.type == watch::kAttach) {
      const auto attached = std::count_if(watchers_.begin(), watchers_.end(),
                                          [](const Watcher& o) { return o.attached && !o.gone; });
      if (static_cast<size_t>(attached) >= kMaxWatchers) {
        watch::AppendMessage(w.out, watch::kRefused, "Too many watchers on this node.");
        w.closeWhenSent = true;
      } else {
        w.attached = true;
      }
    } else {
      w.gone = true;
    }
    return;
  }
  switch (m.type) {
    case watch::kKey:
      if (w.hasKeys && IsKeyString(m.payload) && keys_.size() < kMaxKeys)
        keys_.push_back(m.payload);
      break;
    case watch::kRedraw:
      w.shown.reset();
      break;
    case watch::kShellEnded:
      if (w.hasKeys) shellEnded_ = true;
      break;
    default:
      // Not a message of a watcher: one that says it is dropped, keys and all.
      w.gone = true;
      break;
  }
}

void SysopSeat::Serve(Door& d, const std::vector<int>* ready) {
  OpenWhenDue(d);
  if (!listener_.Listening()) return;
  const auto isReady = [ready](int fd) {
    return !ready || std::find(ready->begin(), ready->end(), fd) != ready->end();
  };
  bool served = false;
  // A connect is told by the listener's readiness or by the connection signal; serving
  // everything looks for one either way.
  const bool announced = TakeConnectSignal();
  if (announced || !ready || (!listener_.AnnouncesConnections() && isReady(listener_.Fd()))) {
    Accept(d);
    served = true;
  }
  for (Watcher& w : watchers_) {
    if (w.gone || !isReady(w.fd.Get())) continue;
    served = true;
    if (!ReceiveSome(w.fd.Get(), w.in)) w.gone = true;
    while (auto m = w.in.Next()) {
      if (w.gone) break;
      Handle(d, w, *m);
    }
    // A header past the bound behind the last whole message breaks the framing too.
    if (w.in.Broken()) w.gone = true;
  }
  CloseSilent(d);
  // What is still queued goes out at the next draw.
  if (served) Flush();
}

void SysopSeat::Flush() {
  for (Watcher& w : watchers_) {
    if (!w.gone && !SendSome(w.fd.Get(), w.out)) w.gone = true;
    if (w.closeWhenSent && w.out.empty() && !w.gone) {
      // What it sent is read first: a socket closed with unread input resets the
      // connection, and the peer could lose the answer before it reads it.
      char sink[256];
      for (int i = 0; i < 16 && ::recv(w.fd.Get(), sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
      }
      w.gone = true;
    }
  }
  bool keysLeft = false;
  for (const Watcher& w : watchers_)
    if (w.gone && w.hasKeys) keysLeft = true;
  // A watcher in the shell that goes away ends the wait as if the shell had ended.
  if (keysLeft && inShell_) shellEnded_ = true;
  std::erase_if(watchers_, [](const Watcher& w) { return w.gone; });
  if (keysLeft) keys_.clear();
  // The keys go to the first attached watcher; each is told when that changes for it.
  bool taken = false;
  for (Watcher& w : watchers_) {
    if (!w.attached) continue;
    w.hasKeys = !taken;
    taken = true;
    if (w.keysTold != static_cast<int>(w.hasKeys)) {
      watch::AppendMessage(w.out, watch::kKeysTaken, w.hasKeys ? "1" : "0");
      w.keysTold = static_cast<int>(w.hasKeys);
      if (!SendSome(w.fd.Get(), w.out)) w.gone = true;
    }
  }
}

void SysopSeat::Draw(Door& d) {
  OpenWhenDue(d);
  const Console& c = d.console;
  bool ring = false;
  if (c.BellCount() != bellsSeen_) {
    bellsSeen_ = c.BellCount();
    // One bell for a burst, as on the local terminal.
    const int64_t now = d.clock.MonotonicMicros();
    if (!lastBellMicros_ || now - *lastBellMicros_ >= 1000000) {
      ring = true;
      lastBellMicros_ = now;
    }
  }
  if (watchers_.empty()) return;
  CloseSilent(d);
  for (Watcher& w : watchers_) {
    if (!w.attached || w.gone) continue;
    // A watcher that has not taken the last frame yet skips this one.
    if (w.out.empty() && (!w.shown || w.shownGeneration != c.Generation())) {
      if (!w.shown || *w.shown != c.Image())
        watch::AppendMessage(w.out, watch::kFrame, watch::EncodeFrame(c.Image()));
      w.shown = c.Image();
      w.shownGeneration = c.Generation();
    }
    if (ring && w.out.size() < kMaxQueued) watch::AppendMessage(w.out, watch::kBell);
  }
  Flush();
}

std::optional<std::string> SysopSeat::ReadKey() {
  if (keys_.empty()) return std::nullopt;
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

void SysopSeat::RunShell(Door& d) {
  auto holder = std::find_if(watchers_.begin(), watchers_.end(),
                             [](const Watcher& w) { return w.hasKeys && !w.gone; });
  if (holder == watchers_.end()) return;
  watch::AppendMessage(holder->out, watch::kRunShell);
  inShell_ = true;
  shellEnded_ = false;
  keys_.clear();
  struct ShellDone {
    SysopSeat& seat;
    ~ShellDone() { seat.inShell_ = false; }
  } done{*this};
  Flush();
  while (!shellEnded_) {
    d.Present();
    // The caller's line is not waited on: what the caller types waits for the door, as
    // it did while a DOS shell ran. A hang-up signal wakes the wait at once; a line that
    // closes is seen within the second.
    std::vector<int> fds;
    AddPollFds(fds);
    d.clock.WaitReadable(fds, 1000);
    if (d.line.IsOpen() && d.line.ComCarrierLost()) CarrierLost(d);
    Serve(d);
  }
  keys_.clear();
}

void SysopSeat::End(Door& d, std::string_view how) {
  Draw(d);
  for (Watcher& w : watchers_)
    if (w.attached && !w.gone) watch::AppendMessage(w.out, watch::kEnded, how);
  // A watcher that is behind gets a moment to take the ending.
  for (Watcher& w : watchers_) {
    for (int waited = 0; !w.gone && !w.out.empty() && waited < kEndingGraceMs; waited += 20) {
      if (!SendSome(w.fd.Get(), w.out)) break;
      if (w.out.empty()) break;
      pollfd p{w.fd.Get(), POLLOUT, 0};
      WaitPoll(&p, 1, 20);
    }
  }
  watchers_.clear();
  listener_.Close();
}

}  // namespace hk
