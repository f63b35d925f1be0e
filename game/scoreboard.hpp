#pragma once

#include <string>
#include <vector>

#include "door/door.hpp"
#include "game/game_state.hpp"
#include "game/player_file.hpp"

namespace sj {

// Rebuilds sjtopscs.dat from the player file.
void RebuildScoreboard(hk::Door& d, GameState& g);
// Posts the total to the top-ten list, offers it, shows the scoreboard and waits for the
// caller's last key.
void ShowFinalScores(hk::Door& d, GameState& g);

}  // namespace sj
