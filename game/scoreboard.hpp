#pragma once

#include <string>
#include <vector>

#include "door/door.hpp"
#include "game/game_state.hpp"
#include "game/player_index.hpp"

namespace sj {

// Rewrites sjtopscs.dat from the index of the player file.
void RebuildScoreboard(hk::Door& d, const PlayerIndex& index);
// Posts the total to the top-ten list, offers it, shows the scoreboard and ends the
// program with code 0.
[[noreturn]] void ShowFinalScores(hk::Door& d, GameState& g);

}  // namespace sj
