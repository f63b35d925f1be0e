#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "door/door.hpp"

namespace sj {

struct GameState;

// How the game ended, when it returns: the caller quit at the menu, the game was played to
// its end (record, scoreboard, the last key), or the caller had already played today.
enum class GameEnd : uint8_t { Quit, GameOver, AlreadyPlayed };

// Fills GameState::Deck from GameState::FreshCards; the game's own shuffle unless a test
// puts a fixed order in its place.
using Shuffler = std::function<void(hk::Door&, GameState&)>;

// One game per door run: the deck, the money, the pot and the values taken from the
// player file. Field names are the game's own terms, as in the door state record.
struct GameState {
  // Built once at the start of a game.
  std::array<std::string, 4> Suits;
  std::array<std::string, 13> Ranks;
  std::string BlankFaceRow;
  std::string PackPatternA;
  std::string PackPatternB;
  std::string MessageBlank;

  // Deck state; tables hold places 1-52 at index 0-51.
  std::array<std::string, 52> FreshCards;
  std::array<std::string, 52> Deck;
  int16_t CardPointer = 1;
  int16_t DeckNumber = 0;
  int16_t DecksPerGame = 5;
  Shuffler shuffle;  // empty: ShuffleFromClock

  // Betting.
  int32_t Money = 0;
  int32_t Pot = 0;
  int32_t Bet = 0;
  bool RedrawPending = false;

  // From the player file.
  int32_t RecordCount = 0;
  int32_t CallerTotal = 0;
  std::string LastPlayDate;
  int32_t BestTotal = 0;
  std::string BestName;
};

}  // namespace sj
