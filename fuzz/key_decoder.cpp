// The local keyboard's decoder (KeyDecoder) on arbitrary terminal bytes and timings.
//
// Input: pairs of (byte, milliseconds since the previous byte). After every byte the
// keys that are complete are taken, with the door's Esc time-out. Every key must be one
// character or NUL plus a scan code, and there may never be more keys than bytes fed.

#include <optional>
#include <string>

#include "fuzz/fuzz_door.hpp"
#include "platform/keyboard.hpp"

namespace {

constexpr int64_t kEscTimeoutMicros = 50'000;

// Reports a finding on a key string the input routine cannot take.
void CheckKey(const std::string& key) {
  if (key.size() == 1) return;
  if (key.size() == 2 && key[0] == '\0') return;
  hk::fuzz::Finding("a key string that is neither one character nor NUL and a scan code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::KeyDecoder decoder;
  int64_t now = 0;
  size_t fed = 0;
  size_t keys = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    now += int64_t{data[i + 1]} * 1000;
    decoder.Feed(data[i], now);
    ++fed;
    while (std::optional<std::string> key = decoder.Next(now, kEscTimeoutMicros)) {
      CheckKey(*key);
      if (++keys > fed) hk::fuzz::Finding("more keys than bytes");
    }
  }
  now += kEscTimeoutMicros;
  while (std::optional<std::string> key = decoder.Next(now, kEscTimeoutMicros)) {
    CheckKey(*key);
    if (++keys > fed) hk::fuzz::Finding("more keys than bytes");
  }
  return 0;
}
