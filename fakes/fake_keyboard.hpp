#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/keyboard.hpp"

namespace hk {

// Scripted keys for tests, each available once the clock reaches its time.
class FakeKeyboard : public LocalKeyboard {
 public:
  explicit FakeKeyboard(Clock& clock) : clock_(clock) {}
  // A key string ("a", or key::Extended(key::kF8)) `afterSeconds` from now.
  void Press(std::string keyString, double afterSeconds = 0);
  std::optional<std::string> ReadKey() override;
  bool Empty() const { return keys_.empty(); }

 private:
  struct Timed {
    int64_t atMicros;
    std::string key;
  };
  Clock& clock_;
  std::deque<Timed> keys_;
};

}  // namespace hk
