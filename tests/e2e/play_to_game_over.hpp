#pragma once

// Plays the built door from its main menu to the end of a game: menu "1", the first
// deal, "q" at the bet prompt and the key after GAME OVER; the door then writes its
// record, the scoreboard and the top ten.
#include <string>

#include "door_node.hpp"

namespace hk::test {

inline bool PlayToGameOver(PtyProcess& door, size_t& from) {
  return Reply(door, from, "Quit before playing", "1") &&
         Reply(door, from, "PRESS ANY KEY TO START PLAY", " ") &&
         Reply(door, from, "\x1B[20;73f", "q") &&
         Reply(door, from, "GAME OVER.....PRESS ANY KEY", " ");
}

}  // namespace hk::test
