#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dropfile/dropfiles.hpp"
#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "support/remote_caller.hpp"

namespace hk::test {

// The drop-file tests run on bytes alone: a reader takes a file's bytes into a DropFileRecord,
// a writer hands the bytes it would write back.

// A BBS evening: 03-15-2025 19:10:00, the time of day the readers that want one are told.
inline constexpr LocalTime kEvening{2025, 3, 15, 19, 10, 0, 0};

// The door state a reader starts from: a remote ANSI caller's, as the start-up leaves it
// before the drop file is read (the readers leave some of it as it was).
inline DropFileRecord Caller() {
  DropFileRecord s;
  PrepareRemoteAnsiCaller(s, "Test BBS");
  return s;
}

// A drop-file fixture's bytes (path under tests/fixtures/dropfiles/).
inline std::string DropFixture(const std::string& name) {
  const std::string path = std::string(FIXTURES_DIR) + "/dropfiles/" + name;
  EXPECT_TRUE(std::filesystem::exists(path)) << name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Lines joined, each ended by CR LF, as the writers write them.
inline std::string CrlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The file's lines without their ends.
inline std::vector<std::string> LinesOf(const std::string& text) {
  return SplitLines(text);
}

// The fixture's lines with some replaced (1-based; the file grows to the highest).
inline std::string FixtureWith(const std::string& name,
                               const std::vector<std::pair<int, std::string>>& changes) {
  std::vector<std::string> lines = LinesOf(DropFixture(name));
  for (const auto& [n, text] : changes) {
    if (lines.size() < static_cast<size_t>(n)) lines.resize(n);
    lines[n - 1] = text;
  }
  return CrlfLines(lines);
}

// The run-time error number that `body` throws; -1 (and a failure) when it throws none.
template <typename F>
int RuntimeErrorOf(F&& body) {
  try {
    body();
  } catch (const RuntimeError& e) {
    return e.number;
  }
  ADD_FAILURE() << "no run-time error";
  return -1;
}

}  // namespace hk::test
