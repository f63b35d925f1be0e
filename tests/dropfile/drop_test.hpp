#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dropfile/dropfiles.hpp"
#include "dropfile/time_accounting.hpp"
#include "support/test_door.hpp"

namespace hk::test {

// A drop-file fixture's bytes (path under tests/fixtures/dropfiles/).
inline std::string DropFixture(const std::string& name) {
  const std::string path = std::string(FIXTURES_DIR) + "/dropfiles/" + name;
  EXPECT_TRUE(std::filesystem::exists(path)) << name;
  return ReadFile(path);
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

// A TestDoor in the middle of a BBS evening: the clock at 03-15-2025 19:10:00 and the
// door started then, as the start-up leaves it.
struct DropDoor : TestDoor {
  DropDoor() {
    clock.Set(LocalTime{2025, 3, 15, 19, 10, 0, 0});
    StartTimeAccounting(s(), clock);
  }
  // Puts a drop file into the scratch directory and points DropFilePath at it.
  void Place(const std::string& name, const std::string& content) {
    dir.Write(name, content);
    s().DropFilePath = name;
  }
  // The caller spends `minutes` in the door; the time figures are brought up to date, as
  // the exit does before the write-back.
  void Spend(int minutes) {
    clock.AdvanceSeconds(minutes * 60.0);
    UpdateTimeFigures(s(), clock);
  }
  // The line of HATCHKIT.ERR (empty when there is none).
  std::string ErrorLog() const { return dir.Read("HATCHKIT.ERR"); }
};

// The error-log line of the run-time error report for error n at line l, at any time.
inline std::string ErrorLogPrefix(int n, int l) {
  return "Hatchkit: ERROR #  " + std::to_string(n) + "  in Line " + std::to_string(l) + "  ON ";
}

}  // namespace hk::test
