#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "door/door.hpp"
#include "game/game_state.hpp"

namespace sj {

// The game from the first deck to the scoreboard and the last key.
void PlayGame(hk::Door& d, GameState& g);
// The game-over line, the caller's record, the scoreboard and the last key.
void GameOver(hk::Door& d, GameState& g);
// The bet an amount text stands for ("p" or "P": the pot); none when the amount prompt
// must ask again at once (no number and not "0", or a value that does not fit 32 bits).
std::optional<int32_t> AmountValue(const std::string& text, int32_t pot);

}  // namespace sj
