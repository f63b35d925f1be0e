#pragma once

#include <string>
#include <vector>

#include "game/deck.hpp"
#include "game/game_state.hpp"
#include "support/test_door.hpp"

namespace sj::test {

// A card text from a suit letter (h, d, c, s) and a rank text.
inline std::string Card(char suit, const std::string& rank) {
  const char code = suit == 'h' ? '\x03' : suit == 'd' ? '\x04' : suit == 'c' ? '+' : '\x06';
  return std::string(1, code) + rank;
}

// A shuffle that puts `top` first and the rest of the fresh deck after it in building
// order, the same for every deck of the game.
inline Shuffler FixedDeck(std::vector<std::string> top) {
  return [top](hk::Door&, GameState& g) {
    size_t i = 0;
    for (const std::string& card : top) {
      for (std::string& fresh : g.FreshCards) {
        if (fresh == card) fresh.clear();
      }
      g.Deck[i++] = card;
    }
    for (std::string& fresh : g.FreshCards) {
      if (!fresh.empty()) g.Deck[i++] = fresh;
      fresh.clear();
    }
  };
}

// A file of the source tree's data folder.
inline std::string DataFile(const std::string& name) {
  return hk::test::ReadFile(std::string(SPLITJACK_SOURCE_DIR) + "/data/" + name);
}

// The door as the start-up leaves it for this game: its identity, and the time
// references at the fake clock's time, so that the caller has time left.
inline void ReadyDoor(hk::test::TestDoor& t) {
  t.door.identity.ProgramTitle = "Split Jack";
  t.door.identity.ProgramStem = "sj201u";
  const hk::LocalTime now = t.clock.Now();
  t.door.time.DoorStartMinute = static_cast<int16_t>(now.hour * 60 + now.minute);
  t.s().LogonMinute = t.door.time.DoorStartMinute;
  t.door.time.LastKeyMicros = t.clock.MonotonicMicros();
}

// Counts the occurrences of `needle` in `hay`.
inline int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace sj::test
