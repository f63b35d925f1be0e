#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "game/game_state.hpp"

namespace sj {

// Builds the suit, rank and drawing tables (once per game).
void BuildTables(GameState& g);
// The rank's place in the rank table (1 for "2" ... 13 for "A"); 0 for no card.
int16_t RankIndex(const GameState& g, std::string_view card);
// Builds a fresh deck, shuffles it, counts it and rewinds the card pointer. Returns true
// when the game must end instead (DeckNumber has passed DecksPerGame).
bool NewDeck(hk::Door& d, GameState& g);
// Shuffles FreshCards into Deck, reseeding from the clock before every card taken.
void ShuffleFromClock(hk::Door& d, GameState& g);
// Shuffles FreshCards into Deck with every reseed taken from `seedSeconds`.
void ShuffleWithSeed(GameState& g, double seedSeconds);

// The generator behind the shuffle: the standard 64-bit Mersenne Twister keyed by the seed
// in whole microseconds, giving uniform numbers in [0, 1) from its top 53 bits. Both are
// fixed by the language standard, so a seed gives the same deck on every build.
class ShuffleRandom {
 public:
  explicit ShuffleRandom(double seedSeconds);
  double Next();

 private:
  std::mt19937_64 engine_;
};

}  // namespace sj
