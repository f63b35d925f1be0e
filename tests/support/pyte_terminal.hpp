#pragma once

#include <string>
#include <vector>

#include "terminal/path_probe.hpp"

namespace hk::test {

// How the pyte terminal takes bytes: as UTF-8, or every byte as one character (the way a
// CP437 terminal counts columns).
enum class PyteMode { kUtf8, kLatin1 };

// What an 80 x 25 pyte terminal shows after some bytes, and what it answered.
struct PyteScreen {
  CursorPosition cursor;
  std::string replies;             // the terminal's answers (cursor-position reports ...)
  std::vector<std::string> cells;  // 25 x 80, UTF-8; empty for the second half of a wide one
  const std::string& At(int row, int col) const { return cells[(row - 1) * 80 + (col - 1)]; }
};

// Plays `bytes` into a fresh pyte terminal (tests/support/pyte_screen.py, run by Debian's
// python3, which has python3-pyte). A failure to run it fails the test.
PyteScreen PlayOnPyte(const std::string& bytes, PyteMode mode);

}  // namespace hk::test
