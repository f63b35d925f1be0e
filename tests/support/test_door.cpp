/*
 * Supplies the tests' surroundings: scratch directories that live as long as their TempDir,
 * helpers that read files, run commands and catch error numbers, and the set-up of a door made of
 * fakes. TestDoor works inside a TempDir of its own, while CopyDoorData fills one that the caller
 * owns.
 */
#include "support/test_door.hpp"
#include <cstdio>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/program_end.hpp"
#include "support/remote_caller.hpp"

namespace hk::test {

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  // Reading to the end of the output before pclose keeps the command from blocking on a full pipe.
  // Its exit status is dropped.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Only RuntimeError is turned into a number; an exception of another type passes through to the
// caller.
int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RuntimeError& e) {
    return e.number;
  }
  return 0;
}

std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    // The size test comes before substr: for a file named just ".hk", size() - 4 would wrap round
    // and substr would throw.
    if (n.rfind(".hk", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".tmp")
      found.push_back(n);
  }
  return found;
}

void CopyDoorData(const TempDir& dir) {
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
    std::filesystem::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
}

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds the
  // real path.
  std::string tmpl = (std::filesystem::temp_directory_path() / "splitjack-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failed removal there instead of throwing a filesystem
  // error out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  std::string full = path_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << content;
  return full;
}

std::string TempDir::Read(const std::string& name) const {
  return ReadFile(path_ + "/" + name);
}

bool TempDir::Has(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

TestDoor::TestDoor() {
  PrepareRemoteAnsiCaller(door, "Test BBS");
  line.ComOpen(1, 0, 8, 0, 0, 3);
  // Lookups through getEnv get the same answer on every machine, whatever its environment holds.
  door.getEnv = [](const std::string&) { return std::string(); };
}

}  // namespace hk::test
