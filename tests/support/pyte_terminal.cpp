/*
 * Hands the bytes to a Python script through a scratch directory and parses the text file it
 * leaves: the cursor's row and column, then the terminal's answers in hex, then one line per cell.
 */
#include "support/pyte_terminal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/test_door.hpp"

namespace hk::test {

// Debian's python3-pyte is installed for the system's interpreter, not for the PATH's.
constexpr const char* kPython = "/usr/bin/python3";

PyteScreen PlayOnPyte(const std::string& bytes, PyteMode mode) {
  TempDir dir;
  const std::string in = dir.Write("in.bin", bytes);
  const std::string out = dir.Path() + "/out.txt";
  const std::string cmd =
      std::string(kPython) + " '" SPLITJACK_SOURCE_DIR "/tests/support/pyte_screen.py' " +
      (mode == PyteMode::kUtf8 ? "utf8" : "latin1") + " '" + in + "' '" + out + "'";
  PyteScreen t;
  if (std::system(cmd.c_str()) != 0) {
    ADD_FAILURE() << cmd << " failed (is python3-pyte installed? tools/ensure-packages test)";
    // PyteScreen::At indexes without a check, and the test runs on after ADD_FAILURE, so even a
    // failed run yields 2000 cells, all empty.
    t.cells.resize(25 * 80);
    return t;
  }
  std::ifstream f(out);
  std::string line;
  std::getline(f, line);
  std::istringstream(line) >> t.cursor.row >> t.cursor.column;
  std::getline(f, line);
  // Two hex digits make one byte: "1b5b" becomes ESC and "[". An odd last digit is skipped.
  for (size_t i = 0; i + 1 < line.size(); i += 2)
    t.replies += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
  while (std::getline(f, line)) t.cells.push_back(line);
  if (t.cells.size() != 25 * 80) ADD_FAILURE() << "pyte gave " << t.cells.size() << " cells";
  t.cells.resize(25 * 80);
  return t;
}

}  // namespace hk::test
