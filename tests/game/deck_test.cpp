/*
 * Checks how a deck is built from the suit and rank tables, shuffled from the clock and counted
 * towards the game's end. The fixture fills a fresh state's tables before each test, and the fake
 * clock moves only when a test advances it, so shuffles can be repeated exactly. NewDeck returns
 * false while play may go on and true once the decks are used up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/deck.hpp"
#include "game_support.hpp"

namespace sj {
namespace {

using test::Card;

struct DeckTest : ::testing::Test {
  hk::test::TestDoor t;
  GameState g;
  void SetUp() override { BuildTables(g); }
  // Equal texts fold together in a set, so a size of 52 proves that no card came up twice.
  std::set<std::string> Cards() const { return {g.Deck.begin(), g.Deck.end()}; }
};

TEST_F(DeckTest, TablesHoldTheSuitsRanksAndDrawingStrings) {
  EXPECT_EQ(g.Suits[0], "\x03");
  EXPECT_EQ(g.Suits[1], "\x04");
  EXPECT_EQ(g.Suits[2], "+");
  EXPECT_EQ(g.Suits[3], "\x06");
  EXPECT_EQ(g.Ranks[0], "2");
  EXPECT_EQ(g.Ranks[8], "10");
  EXPECT_EQ(g.Ranks[12], "A");
  EXPECT_EQ(g.BlankFaceRow, std::string(7, '\xDB'));
  EXPECT_EQ(g.PackPatternA, "\xB1\xB2\xB1\xB2\xB1\xB2\xB1");
  EXPECT_EQ(g.MessageBlank, std::string(71, ' '));
}

TEST_F(DeckTest, RankIndexOrdersTheRanksWithTheAceHigh) {
  // The index is the place in Ranks plus one: "10" sits at Ranks[8] and gives 9. Zero is left for
  // an empty card text.
  const struct {
    std::string card;
    int16_t index;
  } cases[] = {
      {Card('h', "2"), 1},  {Card('c', "9"), 8},  {Card('s', "10"), 9}, {Card('d', "J"), 10},
      {Card('h', "Q"), 11}, {Card('c', "K"), 12}, {Card('s', "A"), 13}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(RankIndex(g, c.card), c.index) << c.card;
}

TEST_F(DeckTest, ShuffleWithinOneClockTickHoldsEveryCardOnce) {
  // The fake clock stands still, so every reseed of the deck gives the same sequence.
  ASSERT_FALSE(NewDeck(t.door, g));
  std::set<std::string> cards = Cards();
  EXPECT_EQ(cards.size(), 52u);
  EXPECT_TRUE(cards.count(Card('c', "10")));
  EXPECT_TRUE(std::all_of(g.FreshCards.begin(), g.FreshCards.end(),
                          [](const std::string& c) { return c.empty(); }));
  EXPECT_EQ(g.DeckNumber, 1);
  EXPECT_EQ(g.CardPointer, 1);
}

TEST_F(DeckTest, TheClockFixesTheDeck) {
  ASSERT_FALSE(NewDeck(t.door, g));
  const auto first = g.Deck;
  GameState again;
  BuildTables(again);
  ASSERT_FALSE(NewDeck(t.door, again));
  EXPECT_EQ(again.Deck, first);

  t.clock.AdvanceSeconds(0.25);
  ASSERT_FALSE(NewDeck(t.door, again));
  EXPECT_NE(again.Deck, first);
  EXPECT_EQ(std::set<std::string>(again.Deck.begin(), again.Deck.end()).size(), 52u);
}

TEST_F(DeckTest, SeedsGiveFullDecksOfVaryingOrder) {
  std::set<std::string> firstCards;
  for (int i = 0; i < 40; ++i) {
    // A shuffle leaves FreshCards empty, so the pool is refilled for each seed; the last card, s =
    // 3 and r = 12, lands at 51.
    for (int s = 0; s < 4; ++s) {
      for (int r = 0; r < 13; ++r) g.FreshCards[s * 13 + r] = g.Suits[s] + g.Ranks[r];
    }
    ShuffleWithSeed(g, 43200.0 + i * 0.055);
    ASSERT_EQ(Cards().size(), 52u);
    firstCards.insert(g.Deck[0]);
  }
  EXPECT_GT(firstCards.size(), 10u);
}

TEST_F(DeckTest, TheSixthDeckEndsTheGame) {
  for (int deck = 1; deck <= 5; ++deck) {
    // Moved off 1 each round, or the reset checked below would pass without NewDeck doing it.
    g.CardPointer = 46;
    EXPECT_FALSE(NewDeck(t.door, g)) << deck;
    EXPECT_EQ(g.DeckNumber, deck);
    EXPECT_EQ(g.CardPointer, 1);
  }
  EXPECT_TRUE(NewDeck(t.door, g));
  EXPECT_EQ(g.DeckNumber, 6);
}

TEST(ShuffleRandomTest, NumbersStayInTheUnitInterval) {
  ShuffleRandom rng(-1.0);
  for (int i = 0; i < 10000; ++i) {
    double u = rng.Next();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

}  // namespace
}  // namespace sj
