#pragma once

#include <string>
#include <vector>

#include "door/door.hpp"
#include "game/game_state.hpp"
#include "game/player_index.hpp"

namespace sj {

// Rewrites sjtopscs.dat from the index of the player file, under the game's lock, with
// the index as AppendDailyRecord left it (SettledPlayerIndex).
void RebuildScoreboard(hk::Door& d, PlayerIndex appended);
// Posts the total to the top-ten list, offers it, shows the scoreboard and waits for the
// caller's last key.
void ShowFinalScores(hk::Door& d, GameState& g);

}  // namespace sj
