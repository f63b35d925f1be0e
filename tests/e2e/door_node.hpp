#pragma once

// A node of the built door for end-to-end tests; header-only, as it needs the paths the
// e2e test binary is built with.
#include <filesystem>
#include <string>
#include <vector>

#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {

// A game directory as a sysop sets it up for one node: the door's data files, a DOOR.SYS
// a BBS wrote (node1/door.sys) and the door's configuration naming it, at `configName`
// inside the directory (sub-directories are made).
struct DoorNode {
  TempDir dir;
  std::string doorSys;
  std::string config;

  explicit DoorNode(const std::string& configName = "SPLIT.CFG") {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
      fs::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
    doorSys = dir.Write("node1/door.sys",
                        ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
    config = dir.Write(configName, dir.Path() + "/NODE1/DOOR.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n");
  }

  // Starts the built door in the game directory: its configuration, then `words`.
  PtyProcess Start(const std::vector<std::string>& words = {"STDIO"}) const {
    std::vector<std::string> argv{SPLITJACK_BINARY, config};
    argv.insert(argv.end(), words.begin(), words.end());
    return PtyProcess(argv, dir.Path());
  }
};

// Continues the conversation: waits for `prompt` after `from`, then types `keys`; `from`
// moves past the prompt.
inline bool Reply(PtyProcess& door, size_t& from, const std::string& prompt,
                  const std::string& keys) {
  if (!door.WaitFor(prompt, 10000, from)) return false;
  from = door.Output().find(prompt, from) + prompt.size();
  door.Send(keys);
  return true;
}

}  // namespace hk::test
