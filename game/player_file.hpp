#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.hpp"
#include "game/game_state.hpp"
#include "game/records.hpp"

namespace sj {

// The records of the player file opened under `fileName`; a missing file holds none.
std::vector<PlayerRecord> ReadPlayerFile(hk::Door& d, std::string_view fileName);

// Reads the caller's running total and the best score and returns true, or refuses a
// second game today and returns false (the door then ends at once).
bool LoadDailyRecord(hk::Door& d, GameState& g);
// Shows the once-a-day refusal and holds it on the screen; the door then ends at once.
void RefuseSecondGame(hk::Door& d);
// The highest total of any record and the first name that holds it.
void FindBestScore(hk::Door& d, GameState& g);
// Appends the caller's record with today's date.
void AppendDailyRecord(hk::Door& d, GameState& g);

}  // namespace sj
