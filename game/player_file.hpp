#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.hpp"
#include "game/game_state.hpp"

namespace sj {

// One record of the player file: who played, the total after that game, the date.
struct PlayerRecord {
  std::string name;
  int32_t total = 0;
  std::string date;
};

// The records of a player file's text, a whole line per field (a name may hold commas
// or quotes). A record cut short at the end of the text is ignored.
std::vector<PlayerRecord> ParsePlayerRecords(std::string_view text);
// The records of the player file opened under `fileName`; a missing file holds none.
std::vector<PlayerRecord> ReadPlayerFile(hk::Door& d, std::string_view fileName);
// One record as the three lines it is stored as.
std::string PlayerRecordText(std::string_view name, int32_t total, std::string_view date);

// Reads the caller's running total and the best score, or refuses a second game today
// (the program then ends with code 0).
void LoadDailyRecord(hk::Door& d, GameState& g);
// The highest total of any record and the first name that holds it.
void FindBestScore(hk::Door& d, GameState& g);
// Appends the caller's record with today's date.
void AppendDailyRecord(hk::Door& d, GameState& g);

}  // namespace sj
