/*
 * Holds scripted keys in time order and hands each out once the clock reaches it.
 */
#include "fakes/fake_keyboard.hpp"

#include <iterator>

namespace hk {

void FakeKeyboard::Press(std::string keyString, double afterSeconds) {
  int64_t at = clock_.MonotonicMicros() + static_cast<int64_t>(afterSeconds * 1e6);
  auto it = keys_.end();
  while (it != keys_.begin() && std::prev(it)->atMicros > at) --it;
  keys_.insert(it, Timed{at, std::move(keyString)});
}

std::optional<std::string> FakeKeyboard::ReadKey() {
  // Checking the front is enough, because Press keeps the earliest key there.
  if (keys_.empty() || keys_.front().atMicros > clock_.MonotonicMicros()) return std::nullopt;
  std::string k = std::move(keys_.front().key);
  keys_.pop_front();
  return k;
}

}  // namespace hk
