#pragma once

#include <string>
#include <vector>

#include "door/door.hpp"
#include "game/game_state.hpp"
#include "game/player_file.hpp"

namespace sj {

// The banner line of the scoreboard file.
inline constexpr std::string_view kScoreboardBanner =
    "**********************SPLIT-JACK SCORES***************************";

// A text padded with "." to 20 characters; longer texts stay whole.
std::string PadWithDots(std::string text);
// The scoreboard file for a player file's records: each name's last record, highest
// total first, equal totals in the order of those records in the file.
std::string ScoreboardText(const std::vector<PlayerRecord>& records);

// Rebuilds sjtopscs.dat from the player file.
void RebuildScoreboard(hk::Door& d, GameState& g);
// Posts the total to the top-ten list, offers it, shows the scoreboard and ends the
// program with code 0.
[[noreturn]] void ShowFinalScores(hk::Door& d, GameState& g);

}  // namespace sj
