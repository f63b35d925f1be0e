/*
 * Plays whole games on a stacked deck with scripted keys, then checks the money, the pot, the
 * banners and the files written. Game bundles the fake door with a GameState; its Play fixes the
 * shuffle, queues the caller's keys plus those for the game's end, and runs PlayGame to the
 * program's end. Money and pot both start at 1000, and the expected figures below are worked out
 * from that. The last tests leave the game loop out and check amount parsing, card drawing and
 * name centring directly.
 */
#include <gtest/gtest.h>

#include "game/board.hpp"
#include "game/play.hpp"
#include "game/player_file.hpp"
#include "game/split_jack.hpp"
#include "game_support.hpp"

namespace sj {
namespace {

using hk::test::ExpectProgramEnd;
using test::Card;
using test::Count;

const std::string kStartBanner = "*****************PRESS ANY KEY TO START PLAY******************";
const std::string kNewDeckBanner = "**************New deck ...press any key to continue***********";
const std::string kAmountPrompt = "Amount to bet...";
// The keys after the game: the game-over line, "no" to the top-ten list, the last key.
const std::string kEndKeys = " n ";

// Deals of distinct cards: a bet on a losing one always loses (two kings), a bet on a
// winning one always wins (2 and ace, third card 7).
const std::vector<std::string> kLosingDeals[] = {{Card('h', "K"), Card('c', "K"), Card('s', "5")},
                                                 {Card('d', "K"), Card('s', "K"), Card('h', "5")},
                                                 {Card('h', "Q"), Card('c', "Q"), Card('s', "6")}};
const std::vector<std::string> kWinningDeals[] = {{Card('h', "2"), Card('c', "A"), Card('s', "7")},
                                                  {Card('d', "2"), Card('s', "A"), Card('h', "7")},
                                                  {Card('c', "2"), Card('h', "A"), Card('d', "7")}};

// One door run of the game on fakes, with the game's data files in place.
struct Game {
  hk::test::TestDoor t;
  GameState g;
  Game() {
    test::ReadyDoor(t);
    t.s().CallerName = "John Smith";
    t.dir.Write("SJMAIN.ANS", test::DataFile("SJMAIN.ANS"));
    t.dir.Write("sjinstru.dat", test::DataFile("sjinstru.dat"));
    // TheGameEndsAfterTheFifthDeck relies on this number.
    g.DecksPerGame = 5;
  }
  // Plays on a deck that starts with `top`, with the caller's keys and the keys of the
  // game's end; returns the exit code.
  int Play(const std::vector<std::string>& top, const std::string& keys) {
    // The shuffle and the keys must both be in place before PlayGame starts: the cards come from
    // this function, and the run gets no further input.
    g.shuffle = test::FixedDeck(top);
    t.line.Deliver(keys + kEndKeys);
    return ExpectProgramEnd(t.door, [&] {
      PlayGame(t.door, g);
      return DoorEndAfter(GameEnd::GameOver);
    });
  }
  std::string Sent() const { return t.line.Sent(); }
};

// The first deals of a deck: 'w' winning, 'l' losing, in order.
std::vector<std::string> Deals(const std::string& kinds) {
  std::vector<std::string> top;
  int w = 0, l = 0;
  for (char k : kinds) {
    // Each kind counts through its own array, so "lw" takes the first losing and the first winning
    // deal and no card comes twice. The arrays hold three deals each, so `kinds` may name at most
    // three of either.
    const auto& deal = k == 'w' ? kWinningDeals[w++] : kLosingDeals[l++];
    top.insert(top.end(), deal.begin(), deal.end());
  }
  return top;
}

TEST(PlayTest, TheThirdCardMustFallStrictlyBetween) {
  struct Case {
    std::string first, second, third;
    bool wins;
  };
  const Case cases[] = {
      {Card('h', "7"), Card('c', "8"), Card('s', "A"), false},   // neighbours
      {Card('h', "7"), Card('c', "8"), Card('s', "7"), false},   //
      {Card('h', "K"), Card('c', "K"), Card('s', "5"), false},   // a pair
      {Card('h', "5"), Card('c', "9"), Card('s', "9"), false},   // equal to a face card
      {Card('h', "5"), Card('c', "9"), Card('s', "5"), false},   //
      {Card('h', "5"), Card('c', "9"), Card('s', "6"), true},    //
      {Card('h', "5"), Card('c', "9"), Card('s', "8"), true},    //
      {Card('h', "9"), Card('c', "5"), Card('s', "7"), true},    // faces in either order
      {Card('h', "5"), Card('c', "9"), Card('s', "10"), false},  // outside
      {Card('h', "5"), Card('c', "9"), Card('s', "4"), false},   //
      {Card('h', "2"), Card('c', "A"), Card('s', "3"), true},    // aces high
      {Card('h', "2"), Card('c', "A"), Card('s', "K"), true},    //
      {Card('h', "A"), Card('c', "2"), Card('s', "A"), false},   //
      {Card('h', "2"), Card('c', "A"), Card('s', "2"), false},   //
  };
  for (const Case& c : cases) {
    Game game;
    // The blank answers the start banner, "b" opens the amount prompt, and "q" quits at the next
    // deal. The bet of 100 turns 1000 into 1100 or 900, and with no earlier total CallerTotal ends
    // equal to Money.
    EXPECT_EQ(game.Play({c.first, c.second, c.third}, " b100\rq"), 0);
    EXPECT_EQ(game.g.Money, c.wins ? 1100 : 900) << c.first << " " << c.second << " " << c.third;
    EXPECT_EQ(game.g.CallerTotal, game.g.Money);
  }
}

// A lost bet adds half of itself to the pot: 301 gives 150, so 1000 becomes 1150. A won bet leaves
// the pot smaller by its amount, 1150 to 850 for 300. A pot below 1000 is raised to 1000 when the
// next deal comes, which has happened by the time "q" is read, so the raised figure is the one
// checked.
TEST(PlayTest, PotArithmetic) {
  struct Case {
    std::string deals, keys;
    int32_t money, pot;
  };
  const Case cases[] = {
      {"l", " b300\rq", 700, 1150},          // half a lost bet stays in the pot
      {"l", " b301\rq", 699, 1150},          // rounded down
      {"w", " b300\rq", 1300, 1000},         // 700 after the win, raised at the next deal
      {"lw", " b300\rb300\rq", 1000, 1000},  // 1150 + 150 - 450 = 850, raised
      {"lw", " b800\rb200\rq", 400, 1200},   // 1400 + 100 - 300: above the floor
  };
  for (const Case& c : cases) {
    Game game;
    EXPECT_EQ(game.Play(Deals(c.deals), c.keys), 0);
    EXPECT_EQ(game.g.Money, c.money) << c.keys;
    EXPECT_EQ(game.g.Pot, c.pot) << c.keys;
  }
}

TEST(PlayTest, AmountsTakenAndRefused) {
  struct Case {
    std::string typed;
    int32_t bet;  // -1: refused, the prompt comes again and 1 is bet
  };
  // Halves round to the even number, so 2.5 bets 2 and 3.5 bets 4. Trailing letters are dropped
  // and an exponent counts. 1001 is more than the caller has, and 2147483648 is one past the
  // 32-bit range. "00" and "0.4" are refused although a plain "0" passes the deal, as the next
  // test shows.
  const Case cases[] = {
      {"2.5", 2}, {"3.5", 4},   {"12abc", 12},       {"p", 1000},   {"P", 1000},
      {"  7", 7}, {"1001", -1}, {"-5", -1},          {"abc", -1},   {"", -1},
      {"00", -1}, {"0.4", -1},  {"99999999999", -1}, {"1e3", 1000}, {"2147483648", -1},
  };
  for (const Case& c : cases) {
    Game game;
    // After a refusal the prompt needs a second answer, here 1, which wins on the same deal and
    // leaves 1001. The prompt count tells a refusal from an amount taken at once.
    const std::string keys = " b" + c.typed + "\r" + (c.bet < 0 ? "1\r" : "") + "q";
    EXPECT_EQ(game.Play(Deals("w"), keys), 0);
    EXPECT_EQ(game.g.Money, 1000 + (c.bet < 0 ? 1 : c.bet)) << "'" << c.typed << "'";
    EXPECT_EQ(Count(game.Sent(), kAmountPrompt), c.bet < 0 ? 2 : 1) << "'" << c.typed << "'";
  }
}

TEST(PlayTest, ZeroAndFoldPassTheDealWithoutTurningTheCard) {
  for (const std::string keys : {" b0\rq", " fq", " F?q"}) {
    Game game;
    EXPECT_EQ(game.Play(Deals("w"), keys), 0);
    EXPECT_EQ(game.g.Money, 1000) << keys;
    // The pointer moves from 1 to 4: a passed deal uses up all three of its cards, the unturned
    // one included.
    EXPECT_EQ(game.g.CardPointer, 4) << keys;
    EXPECT_EQ(game.Sent().find(" Bet ="), std::string::npos) << keys;
  }
}

TEST(PlayTest, BettingThePot) {
  Game whole;
  EXPECT_EQ(whole.Play(Deals("w"), " pq"), 0);
  EXPECT_EQ(whole.g.Money, 2000);

  // With less money than the pot, P leads to the amount prompt.
  Game poorer;
  // Losing 800 leaves 200 against a pot of 1400, so "p" cannot bet the pot and asks for an amount;
  // the 100 typed there wins and makes 300.
  EXPECT_EQ(poorer.Play(Deals("lw"), " b800\rp100\rq"), 0);
  EXPECT_EQ(poorer.g.Money, 300);
  EXPECT_EQ(Count(poorer.Sent(), kAmountPrompt), 2);

  // More than the pot, though not more than the money: refused.
  Game richer;
  // Winning 500 gives 1500 and a pot raised back to 1000. The 1200 is within the money but above
  // the pot, so the prompt returns, and the 100 then wins for 1600.
  EXPECT_EQ(richer.Play(Deals("ww"), " b500\rb1200\r100\rq"), 0);
  EXPECT_EQ(richer.g.Money, 1600);
  EXPECT_EQ(Count(richer.Sent(), kAmountPrompt), 3);
}

TEST(PlayTest, InstructionsBringBackTheBannerOfTheDeckAndTheSameDeal) {
  // Two pages: the page prompt, the pause at the end, then the banner again.
  Game first;
  EXPECT_EQ(first.Play(Deals("w"), " i\r\r pq"), 0);
  EXPECT_EQ(Count(first.Sent(), kStartBanner), 2);
  EXPECT_EQ(Count(first.Sent(), kNewDeckBanner), 0);
  EXPECT_EQ(Count(first.Sent(), "S P L I T   J A C K"), 2);
  EXPECT_EQ(first.g.Money, 2000);  // the same winning deal
  EXPECT_FALSE(first.g.RedrawPending);

  Game later;
  // Fifteen folds use up the first deck. The second starts with the same stacked cards, so betting
  // its pot of 1000 wins again and gives 2000.
  EXPECT_EQ(later.Play(Deals("w"), " " + std::string(15, 'f') + " i\r\r pq"), 0);
  EXPECT_EQ(Count(later.Sent(), kStartBanner), 1);
  EXPECT_EQ(Count(later.Sent(), kNewDeckBanner), 2);
  EXPECT_EQ(later.g.DeckNumber, 2);
  EXPECT_EQ(later.g.Money, 2000);
}

TEST(PlayTest, TheGameEndsAfterTheFifthDeck) {
  std::string keys = " " + std::string(15, 'f');
  for (int deck = 2; deck <= 5; ++deck) keys += " " + std::string(15, 'f');
  Game game;
  EXPECT_EQ(game.Play(Deals("w"), keys), 0);
  // The counter steps past the last deck before play stops, hence 6. The new-deck banner comes for
  // decks 2 to 5 only, the first having the start banner.
  EXPECT_EQ(game.g.DeckNumber, 6);
  EXPECT_EQ(Count(game.Sent(), kNewDeckBanner), 4);
  EXPECT_EQ(game.g.CallerTotal, 1000);
  EXPECT_EQ(game.t.dir.Read("SJSCOR.DAT"), PlayerRecordText("John Smith", 1000, "06-15-2026"));
}

TEST(PlayTest, TheGameEndsWhenTheMoneyIsGone) {
  Game game;
  game.g.CallerTotal = 500;
  // The pot equals all the money, so losing it leaves 0 and the game ends with no "q" among the
  // keys. The earlier total of 500 gains nothing but is still recorded with today's date.
  EXPECT_EQ(game.Play(Deals("l"), " p"), 0);
  EXPECT_EQ(game.g.Money, 0);
  EXPECT_EQ(game.g.CallerTotal, 500);
  EXPECT_EQ(game.t.dir.Read("SJSCOR.DAT"), PlayerRecordText("John Smith", 500, "06-15-2026"));
}

TEST(PlayTest, QuittingOnTheFirstDealWritesRecordScoreboardAndTopTen) {
  Game game;
  auto& t = game.t;
  EXPECT_EQ(game.Play(Deals("w"), " q"), 0);
  const std::string sent = t.line.Sent();
  EXPECT_NE(sent.find(" GAME OVER.....PRESS ANY KEY"), std::string::npos);
  EXPECT_NE(sent.find("PRESS ANY KEY TO RETURN TO Test BBS"), std::string::npos);
  EXPECT_EQ(t.dir.Read("SJSCOR.DAT"), PlayerRecordText("John Smith", 1000, "06-15-2026"));
  EXPECT_NE(t.dir.Read("sjtopscs.dat").find("John Smith.......... 1000..."), std::string::npos);
  EXPECT_NE(t.dir.Read("sj201u.BUL").find(" 1000 ,John Smith"), std::string::npos);
  EXPECT_FALSE(t.line.IsOpen());
}

TEST(AmountValueTest, PStandsForThePot) {
  EXPECT_EQ(AmountValue("p", 1234), 1234);
  EXPECT_EQ(AmountValue("0", 1234), 0);
  // A negative amount comes back as a number; nullopt is kept for text that holds no number.
  EXPECT_EQ(AmountValue("-3", 1234), -3);
  EXPECT_EQ(AmountValue("x", 1234), std::nullopt);
}

struct BoardTest : ::testing::Test {
  hk::test::TestDoor t;
  GameState g;
  // The pack and blank-face patterns that SlotsAndThePack compares with are held in `g`, so the
  // tables are built before each test.
  void SetUp() override { BuildTables(g); }
};

TEST_F(BoardTest, CardFacesInTheirCornersAndColours) {
  struct Case {
    std::string card;
    int16_t column;
    uint8_t attr;
  };
  // Columns 17, 37 and 57 are the left edges of the three slots. Attribute 0x74 is red on light
  // grey for hearts and diamonds, 0x70 black on light grey for clubs and spades.
  const Case cases[] = {{Card('h', "10"), 37, 0x74},
                        {Card('d', "Q"), 57, 0x74},
                        {Card('c', "2"), 37, 0x70},
                        {Card('s', "A"), 57, 0x70},
                        {Card('c', "10"), 17, 0x70}};
  for (const Case& c : cases) {
    // Fresh slots for each case: the ten of hearts and the two of clubs share column 37, and the
    // ten's last character would otherwise be in the cell that must be blank for the two.
    DrawCardSlots(t.door, g);
    DrawCardFace(t.door, c.card, c.column);
    for (size_t i = 0; i < c.card.size(); ++i) {
      EXPECT_EQ(t.console.At(7, c.column + i).ch, static_cast<uint8_t>(c.card[i])) << c.card;
      EXPECT_EQ(t.console.At(7, c.column + i).attr, c.attr) << c.card;
      EXPECT_EQ(t.console.At(11, c.column + 4 + i).ch, static_cast<uint8_t>(c.card[i]));
    }
    // A two-character card leaves the area's last cell blank grey.
    if (c.card.size() == 2) {
      EXPECT_EQ(t.console.At(11, c.column + 6).ch, 0xDB) << c.card;
    }
  }
}

TEST_F(BoardTest, SlotsAndThePack) {
  DrawCardSlots(t.door, g);
  // Screen columns count from 1 and the row text from 0, so offset 16 is column 17, the left slot
  // where the pack lies.
  EXPECT_EQ(t.console.RowText(7).substr(16, 7), g.PackPatternA);
  EXPECT_EQ(t.console.RowText(8).substr(16, 7), g.PackPatternB);
  EXPECT_EQ(t.console.RowText(9).substr(36, 7), g.BlankFaceRow);
  EXPECT_EQ(t.console.RowText(11).substr(56, 7), g.BlankFaceRow);
  // CardPointer counts from 1 and Deck from 0: with the deal's first card at pointer 1, its third
  // card is Deck[2].
  g.Deck[2] = Card('h', "9");
  g.CardPointer = 1;
  TurnThirdCard(t.door, g);
  EXPECT_EQ(t.console.RowText(9).substr(16, 7), g.BlankFaceRow);
  EXPECT_EQ(t.console.RowText(7).substr(16, 2), Card('h', "9"));
}

// The column is 40 less half the length, halves going to the even number: 5 letters give 2.5, so 2
// and column 38; 7 give 3.5, so 4 and column 36.
TEST(BbsNameColumnTest, HalfTheLengthRoundedToEven) {
  const std::pair<std::string, int16_t> cases[] = {{"", 40},          {"ABCDE", 38},
                                                   {"ABCDEFG", 36},   {"ABCDEF", 37},
                                                   {"ABCDEFGHI", 36}, {"ABCDEFGHIJK", 34}};
  for (const auto& [name, col] : cases) EXPECT_EQ(BbsNameColumn(name), col) << name;
}

}  // namespace
}  // namespace sj
