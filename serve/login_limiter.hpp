#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace hk::serve {

// The bounds on guessing passwords, shared by every telnet connection of a server.
struct LimiterSettings {
  // A name's failed logins slow the next login to it: the first failure by `firstDelay`,
  // each further one twice as long, never more than `maxDelay`. A login waits and is then
  // checked, so the right password always gets in within `maxDelay`: slowing never locks
  // a player out, whoever else fails on the name.
  std::chrono::milliseconds firstDelay{1000};
  std::chrono::milliseconds maxDelay{16000};
  // A name's count of failures starts again after this long without one.
  std::chrono::seconds nameMemory{900};
  // An address may fail this many logins within `window`; past that its logins are
  // refused until its oldest failure in the window is older than the window.
  int addressFailures = 10;
  // And make this many new accounts within `window`.
  int addressNewAccounts = 5;
  std::chrono::seconds window{900};
  // Names and addresses remembered at most (the longest quiet ones are forgotten first).
  size_t maxTracked = 10000;
};

class LoginLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  explicit LoginLimiter(LimiterSettings settings = {}, Now now = Clock::now);

  // How long a login to `name` waits before its password is checked.
  std::chrono::milliseconds WaitFor(std::string_view name);
  // False when `address` has used up its failed logins, or its new accounts.
  bool LoginAllowed(std::string_view address);
  bool NewAccountAllowed(std::string_view address);

  void Failed(std::string_view name, std::string_view address);
  void Succeeded(std::string_view name);
  void Created(std::string_view address);

  const LimiterSettings& Settings() const { return settings_; }
  // How many names and addresses it holds now.
  size_t Remembered() const;

 private:
  struct NameState {
    int failures = 0;
    Clock::time_point until{};  // no login before this
    Clock::time_point last{};   // the last failure
  };
  struct AddressState {
    std::deque<Clock::time_point> failures, created;
    Clock::time_point last{};
  };
  void Forget(Clock::time_point now);
  void Prune(std::deque<Clock::time_point>& times, Clock::time_point now) const;

  LimiterSettings settings_;
  Now now_;
  mutable std::mutex mutex_;
  std::map<std::string, NameState> names_;  // by folded name
  std::map<std::string, AddressState, std::less<>> addresses_;
};

}  // namespace hk::serve
