#pragma once

#include "door/door.hpp"
#include "door/run_door.hpp"
#include "game/game_state.hpp"

namespace sj {

// The program's identity: its title, the stem of its files' names, its version.
const hk::ProgramIdentity& SplitJackIdentity();

// The program: identity, door start-up, ANSI probe, the main menu and the game. Returns
// how the game ended; the door kit's own endings (time limits, carrier loss, the sysop's
// keys, run-time errors) unwind past it to hk::RunDoor.
GameEnd RunSplitJack(hk::Door& d);
// The main menu until the caller plays (then the game) or quits.
GameEnd RunMainMenu(hk::Door& d, GameState& g);
// What the door does after the game: the orderly exit when the caller quit, else the end
// at once (the game has had its last word).
hk::BodyEnd DoorEndAfter(GameEnd end);

}  // namespace sj
