#pragma once

#include "door/door.hpp"
#include "game/game_state.hpp"

namespace sj {

// The program: identity, door start-up, ANSI probe, the main menu and the game. Never
// returns; every end of the program throws hk::ProgramEnd.
[[noreturn]] int RunSplitJack(hk::Door& d);
// The main menu until the caller plays (then the game, which ends the program) or quits.
[[noreturn]] void RunMainMenu(hk::Door& d, GameState& g);

}  // namespace sj
