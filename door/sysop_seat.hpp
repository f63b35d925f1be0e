#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.hpp"
#include "platform/keyboard.hpp"
#include "platform/watch_socket.hpp"
#include "terminal/console.hpp"

namespace hk {

// The sysop's seat: the local screen and the sysop's keys served on the node's socket to
// `splitjack watch` (terminal/watch_protocol.hpp). It listens once the door has a remote
// caller whose node, as the drop file wrote it, is one of 1-32767; only the door's own
// user and root may connect, anyone else is refused and the refusal noted in HATCHKIT.ERR
// (once per user and run). A connection that has not asked for the status or attached
// within 2 s is closed, and the oldest of those makes room when a ninth comes; a watcher
// that breaks the framing is dropped at once. Attached watchers (at most eight) get the
// screen's cells whenever it changes, and the bell. Keys are taken from one watcher at a
// time: the first attached, then the next in order when it leaves. A watcher that stops
// reading never holds the door up: its frames are skipped until it has taken what was
// sent (the next one then brings it up to date), so at most one frame per watcher is
// ever queued. As a keyboard it hands out the keys of the watcher that has them.
class SysopSeat : public LocalKeyboard {
 public:
  explicit SysopSeat(std::string directory) : dir_(std::move(directory)) {}
  ~SysopSeat() override = default;
  SysopSeat(const SysopSeat&) = delete;
  SysopSeat& operator=(const SysopSeat&) = delete;

  // The descriptors a wait of the door includes: the connected watchers, and the
  // listening socket (readable only at a connect) unless it announces its connections by
  // signal (ConnectSignalArrived).
  void AddPollFds(std::vector<int>& fds) const;
  // After a wait: takes new connections and what the watchers sent. With `ready` (the
  // descriptors the wait found ready), only those are looked at.
  void Serve(Door& d, const std::vector<int>* ready = nullptr);
  // Brings every attached watcher up to date with the local screen and rings the bell.
  void Draw(Door& d);
  std::optional<std::string> ReadKey() override;

  // F5 pressed on the watcher that has the keys: its terminal runs the shell while the
  // door waits (the caller has been shown the shell texts). Carrier loss and hang-up
  // signals still end the node; no time-out fires. The wait ends when the watcher says
  // the shell has ended, or when it goes away.
  void RunShell(Door& d);
  // The node has ended: every watcher gets the last screen and is told how ("quit",
  // "carrier lost", "time", "error"), and the socket is removed.
  void End(Door& d, std::string_view how);

  bool Listening() const { return listener_.Listening(); }
  // The status line of the status query.
  std::string StatusText(const Door& d) const;

 private:
  struct Watcher {
    OwnedFd fd;
    watch::MessageReader in{watch::kMaxToDoor};
    std::string out;
    bool attached = false;
    int64_t connectedMicros = 0;  // on the door's clock
    bool asked = false;           // it has said what it asks (status or attach)
    bool closeWhenSent = false;   // a status query answered, or a refusal
    bool gone = false;
    bool hasKeys = false;
    int keysTold = -1;                 // what it was last told about the keys
    std::optional<ScreenImage> shown;  // the last frame queued for it
    uint64_t shownGeneration = 0;
  };

  // Starts listening when the door has a remote caller (tried once).
  void OpenWhenDue(Door& d);
  void Accept(Door& d);
  // Closes the connections that have said nothing in time.
  void CloseSilent(Door& d);
  void Handle(Door& d, Watcher& w, const watch::Message& m);
  // Sends what each watcher can take, drops the gone, and passes the keys on.
  void Flush();

  std::string dir_;
  bool tried_ = false;
  std::set<long> refusedNoted_;  // the users whose refusal is in HATCHKIT.ERR
  NodeListener listener_;
  std::vector<Watcher> watchers_;  // in the order they connected
  std::deque<std::string> keys_;
  int bellsSeen_ = 0;
  std::optional<int64_t> lastBellMicros_;
  bool inShell_ = false;
  bool shellEnded_ = false;
};

}  // namespace hk
