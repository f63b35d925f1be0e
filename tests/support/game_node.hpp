#pragma once

// Header-only: the paths of the source tree and the built door come from the end-to-end
// test binary that includes it.

#include <filesystem>
#include <string>

#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {

// A game directory as a BBS sets the door up in it: the door's data files, the
// Synchronet DOOR.SYS of the fixtures (caller "Night Owl") and a SPLIT.CFG naming it.
struct GameNode {
  GameNode() {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
      fs::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
    dir.Write("DOOR.SYS", ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
    config = dir.Write("SPLIT.CFG", dir.Path() + "/DOOR.SYS\r\nTest BBS\r\nJane\r\nDoe\r\n");
  }
  TempDir dir;
  std::string config;  // the configuration file's full path

  // The built door for a caller on standard input/output.
  PtyProcess Start() const { return PtyProcess({SPLITJACK_BINARY, config, "STDIO"}, dir.Path()); }
};

// Continues a conversation with the door: waits for `prompt` after `from`, then types
// `keys`; `from` moves past the prompt. False when the prompt did not come.
inline bool Answer(PtyProcess& door, size_t& from, const std::string& prompt,
                   const std::string& keys, int timeoutMs = 10000) {
  if (!door.WaitFor(prompt, timeoutMs, from)) return false;
  from = door.Output().find(prompt, from) + prompt.size();
  door.Send(keys);
  return true;
}

// Plays the shortest whole game: start at the menu, quit at the first deal, decline the
// top-ten list, press a key at the scoreboard. True when every prompt came in turn.
inline bool PlayQuickGame(PtyProcess& door, size_t& from) {
  return Answer(door, from, "Quit before playing", "1") &&
         Answer(door, from, "PRESS ANY KEY TO START PLAY", " ") &&
         Answer(door, from, "Pot = $", "q") && Answer(door, from, "GAME OVER", " ") &&
         Answer(door, from, "Top Ten List? [Y/n]", "n") &&
         Answer(door, from, "PRESS ANY KEY TO RETURN TO", " ");
}

}  // namespace hk::test
