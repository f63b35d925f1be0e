/*
 * Keeps, in memory, the recent failed logins per name and per address and the new accounts per
 * address, and answers from them how long a login waits or whether it may go on. The asking calls
 * record no attempt, so a caller has to report each outcome through Failed, Succeeded or Created
 * for the bounds to work. The public calls that touch the maps take the one mutex, while Prune and
 * Forget expect it to be held already. Names are folded to lower case, but addresses are compared
 * exactly as given.
 */
#include "serve/login_limiter.hpp"

#include <algorithm>

#include "terminal/text.hpp"

namespace hk::serve {

LoginLimiter::LoginLimiter(LimiterSettings settings, Now now)
    : settings_(settings), now_(std::move(now)) {}

std::chrono::milliseconds LoginLimiter::WaitFor(std::string_view name) {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto it = names_.find(ToLower(name));
  if (it == names_.end()) return std::chrono::milliseconds(0);
  const Clock::time_point now = now_();
  if (it->second.until <= now) return std::chrono::milliseconds(0);
  // Rounded up, so that a remainder of 0.3 ms gives 1 ms and the wait does not end before `until`.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->second.until - now);
  return std::min(left, settings_.maxDelay);
}

// Times are appended in clock order, so the oldest is in front and the loop may stop at the first
// one still inside the window.
void LoginLimiter::Prune(std::deque<Clock::time_point>& times, Clock::time_point now) const {
  while (!times.empty() && now - times.front() >= settings_.window) times.pop_front();
}

bool LoginLimiter::LoginAllowed(std::string_view address) {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto it = addresses_.find(address);
  if (it == addresses_.end()) return true;
  Prune(it->second.failures, now_());
  return static_cast<int>(it->second.failures.size()) < settings_.addressFailures;
}

bool LoginLimiter::NewAccountAllowed(std::string_view address) {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto it = addresses_.find(address);
  if (it == addresses_.end()) return true;
  Prune(it->second.created, now_());
  return static_cast<int>(it->second.created.size()) < settings_.addressNewAccounts;
}

void LoginLimiter::Failed(std::string_view name, std::string_view address) {
  std::lock_guard<std::mutex> guard(mutex_);
  const Clock::time_point now = now_();
  NameState& n = names_[ToLower(name)];
  // Reset before counting, so a failure after a long quiet counts as the first again.
  if (n.failures > 0 && now - n.last >= settings_.nameMemory) n.failures = 0;
  ++n.failures;
  n.last = now;
  auto delay = settings_.firstDelay;
  // With the default settings, failures 1, 2 and 3 give 1, 2 and 4 s, and the fifth reaches 16 s.
  // Stopping at maxDelay also keeps a large count from overflowing the delay.
  for (int i = 1; i < n.failures && delay < settings_.maxDelay; ++i) delay *= 2;
  n.until = now + std::min(delay, settings_.maxDelay);

  AddressState& a = addresses_[std::string(address)];
  Prune(a.failures, now);
  a.failures.push_back(now);
  a.last = now;
  Forget(now);
}

// Clears the name's delay only; the address keeps its failures, so one good login does not renew
// its allowance.
void LoginLimiter::Succeeded(std::string_view name) {
  std::lock_guard<std::mutex> guard(mutex_);
  names_.erase(ToLower(name));
}

void LoginLimiter::Created(std::string_view address) {
  std::lock_guard<std::mutex> guard(mutex_);
  const Clock::time_point now = now_();
  AddressState& a = addresses_[std::string(address)];
  Prune(a.created, now);
  a.created.push_back(now);
  a.last = now;
  Forget(now);
}

size_t LoginLimiter::Remembered() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return names_.size() + addresses_.size();
}

void LoginLimiter::Forget(Clock::time_point now) {
  // What no longer matters goes first; then, if still too many, the longest quiet.
  const auto window = std::max<Clock::duration>(settings_.window, settings_.nameMemory);
  if (names_.size() > settings_.maxTracked) {
    std::erase_if(names_, [&](const auto& e) {
      // This pass spares a name whose delay is still running; the loop below may drop even that
      // one.
      return e.second.until <= now && now - e.second.last >= settings_.nameMemory;
    });
  }
  while (names_.size() > settings_.maxTracked) {
    names_.erase(std::min_element(names_.begin(), names_.end(), [](const auto& x, const auto& y) {
      return x.second.last < y.second.last;
    }));
  }
  if (addresses_.size() > settings_.maxTracked) {
    std::erase_if(addresses_, [&](const auto& e) { return now - e.second.last >= window; });
  }
  while (addresses_.size() > settings_.maxTracked) {
    addresses_.erase(std::min_element(
        addresses_.begin(), addresses_.end(),
        [](const auto& x, const auto& y) { return x.second.last < y.second.last; }));
  }
}

}  // namespace hk::serve
