#pragma once

#include <string>

#include "door/door.hpp"
#include "game/game_state.hpp"
#include "game/player_index.hpp"

namespace sj {

// The name of the index file kept beside the player file.
inline constexpr std::string_view kPlayerIndexFile = "sjscor.idx";

// The lock of the game's shared files (player file and index, scoreboard, top-ten list):
// the program's stem with ".LCK".
std::string GameLockName(const hk::Door& d);
// The lock of the player file's appends (a lock file of its own beside the player file).
std::string_view PlayerFileLockName();

// The index of the player file as it is now: the saved one while it matches the file,
// else one made from the file (read as a stream, in memory for its players only) and
// saved for the next game.
PlayerIndex CurrentPlayerIndex(hk::Door& d);

// Reads the caller's running total and the best score and returns true, or refuses a
// second game today and returns false (the door then ends at once).
bool LoadDailyRecord(hk::Door& d, GameState& g);
// Shows the once-a-day refusal and holds it on the screen; the door then ends at once.
void RefuseSecondGame(hk::Door& d);
// The highest total of any record and the first name that holds it.
void FindBestScore(const PlayerIndex& index, GameState& g);
// Appends the caller's record with today's date; returns the index of the file as the
// append left it (brought up to date under the append's lock).
PlayerIndex AppendDailyRecord(hk::Door& d, GameState& g);
// Run under GameLockName's lock after AppendDailyRecord: `appended` while the player file
// is still as the append left it, else (another node appended meanwhile) the index of the
// file as it is now; saved for the next game either way. Every save of the index is made
// under that lock, so the last one saved is of the last append.
PlayerIndex SettledPlayerIndex(hk::Door& d, PlayerIndex appended);

}  // namespace sj
