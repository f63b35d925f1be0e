#include "game/deck.hpp"

#include <cmath>

#include "platform/clock.hpp"
#include "terminal/text.hpp"

namespace sj {

namespace {

// The ranks in order, lowest first; the ace is always high.
constexpr std::string_view kRankList = " 2,3,4,5,6,7,8,9,10,J,Q,K,A";

// A reseed that draws only taken cards this many times in a row gives up on chance and
// takes the next free card; with a uniform generator over 52 places this never happens.
constexpr int kMaxDraws = 100000;

// One card from FreshCards into Deck place i (0-based), drawn with a fresh generator.
void TakeCard(GameState& g, int i, double seedSeconds) {
  ShuffleRandom rng(seedSeconds);
  int k = 0;
  for (int draws = 0; draws < kMaxDraws; ++draws) {
    k = static_cast<int>(std::floor(rng.Next() * 52.0));
    if (!g.FreshCards[k].empty()) break;
  }
  while (g.FreshCards[k].empty()) k = (k + 1) % 52;
  g.Deck[i] = g.FreshCards[k];
  g.FreshCards[k].clear();
}

// Seconds since midnight with the clock's fraction.
double ClockSeconds(hk::Door& d) {
  hk::LocalTime t = d.clock.Now();
  return hk::SecondsOfDay(t) + t.microsecond / 1e6;
}

}  // namespace

ShuffleRandom::ShuffleRandom(double seedSeconds)
    : engine_(static_cast<uint64_t>(std::llround(-seedSeconds * 1e6))) {}

double ShuffleRandom::Next() {
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

void BuildTables(GameState& g) {
  // Suit i is the character of code i + 2, except clubs, shown as "+".
  for (int i = 1; i <= 4; ++i) g.Suits[i - 1].assign(1, i == 3 ? '+' : static_cast<char>(i + 2));
  size_t start = 0;
  for (int r = 0; r < 13; ++r) {
    size_t comma = kRankList.find(',', start);
    g.Ranks[r] = hk::Trim(kRankList.substr(start, comma - start));
    start = comma + 1;
  }
  g.BlankFaceRow = std::string(7, '\xDB');
  g.PackPatternA = "\xB1\xB2\xB1\xB2\xB1\xB2\xB1";
  g.PackPatternB = "\xB2\xB1\xB2\xB1\xB2\xB1\xB2";
  g.MessageBlank = std::string(71, ' ');
}

int16_t RankIndex(const GameState& g, std::string_view card) {
  if (card.empty()) return 0;
  std::string_view rank = card.substr(1);
  int16_t found = 0;
  for (int16_t r = 0; r < 13; ++r) {
    if (rank == g.Ranks[r]) found = static_cast<int16_t>(r + 1);
  }
  return found;
}

void ShuffleWithSeed(GameState& g, double seedSeconds) {
  for (int i = 0; i < 52; ++i) TakeCard(g, i, seedSeconds);
}

void ShuffleFromClock(hk::Door& d, GameState& g) {
  for (int i = 0; i < 52; ++i) TakeCard(g, i, ClockSeconds(d));
}

bool NewDeck(hk::Door& d, GameState& g) {
  for (int s = 0; s < 4; ++s) {
    for (int r = 0; r < 13; ++r) g.FreshCards[s * 13 + r] = g.Suits[s] + g.Ranks[r];
  }
  if (g.shuffle) {
    g.shuffle(d, g);
  } else {
    ShuffleFromClock(d, g);
  }
  ++g.DeckNumber;
  if (g.DeckNumber > g.DecksPerGame) return true;
  g.CardPointer = 1;
  return false;
}

}  // namespace sj
