#pragma once

#include <initializer_list>
#include <string>

#include "tests/support/test_door.hpp"

namespace hk::serve::test {

// Bytes from a list of codes (telnet sequences read best as numbers).
inline std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

// The kit's scratch directory, removed with everything in it when the test ends.
using hk::test::TempDir;

}  // namespace hk::serve::test
