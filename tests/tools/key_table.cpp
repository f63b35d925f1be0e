// Prints the sysop key decoder's table for tools/torture: one line per sequence, its
// bytes in hexadecimal and its scan code, "1b5b41 48".
#include <cstdio>

#include "terminal/key_sequences.hpp"

int main() {
  for (const hk::KeySequence& k : hk::kKeySequences) {
    for (const char c : k.bytes) std::printf("%02x", static_cast<unsigned char>(c));
    std::printf(" %02x\n", k.scan);
  }
  return 0;
}
