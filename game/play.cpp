/*
 * Plays the card game as a state machine: PlayGame holds the current step, and the helpers do one
 * step's work, several of them returning the step that follows. A deal shows two cards, takes a
 * bet on the third falling strictly between them, and settles it against the caller's money and
 * the pot. Money, pot, bet and deck position live in the shared GameState, so a step relies on
 * what earlier ones left there; Settle in particular needs a bet that CheckBet has passed. The
 * paths out of the loop meet in GameOver, which adds the money to the caller's total and records
 * it.
 */
#include "game/play.hpp"

#include <limits>
#include <string>
#include <utility>

#include "door/clock_helpers.hpp"
#include "door/input.hpp"
#include "door/prompts.hpp"
#include "game/board.hpp"
#include "game/deck.hpp"
#include "game/player_file.hpp"
#include "game/player_name.hpp"
#include "game/scoreboard.hpp"
#include "screen/display.hpp"
#include "terminal/text.hpp"

namespace sj {

namespace {

constexpr int32_t kStartingMoney = 1000;
constexpr int32_t kPotFloor = 1000;
// Highest pointer a deal may start from; that deal reads Deck[44], Deck[45] and Deck[46].
constexpr int16_t kLastDealPointer = 45;
constexpr int kWinnerPauseMs = 600;
constexpr int kMoneyPauseMs = 400;

const std::string kStartBanner = "*****************PRESS ANY KEY TO START PLAY******************";
const std::string kNewDeckBanner = "**************New deck ...press any key to continue***********";
const std::string kNineBlanks(9, ' ');

// The places the game moves between; a deal runs from Deal to NextDeal.
enum class Step {
  Status,
  Deal,
  // Passed through before each deal prompt, so that a screen overwritten by the instructions is
  // rebuilt first.
  RedrawCheck,
  DealPrompt,
  AmountPrompt,
  CheckBet,
  Settle,
  NextDeal,
  GameOver
};

// The status fields, the banner and its key, at the start of a deck and after the
// in-game instructions.
void ShowStatus(hk::Door& d, GameState& g) {
  const hk::DropFileRecord& s = d.drop;
  hk::PrintAt(d, s.BbsName, {.fg = hk::kLightRed, .row = 4, .column = BbsNameColumn(s.BbsName)});
  hk::PrintAt(d, hk::NumberText(g.DeckNumber), {.fg = hk::kLightRed, .row = 15, .column = 6});
  hk::PrintAt(d, hk::NumberText(g.DecksPerGame), {.fg = hk::kLightRed, .row = 15, .column = 11});
  hk::PrintAt(d, s.CallerName, {.fg = hk::kLightRed, .row = 16, .column = 17});
  // The old amounts are erased first: a shorter number printed over a longer one would leave its
  // last digits standing, 950 over 1000 reading as 9500.
  hk::PrintAt(d, kNineBlanks, {.fg = hk::kYellow, .row = 17, .column = 16});
  hk::PrintAt(d, kNineBlanks, {.fg = hk::kYellow, .row = 18, .column = 16});
  hk::PrintAt(d, hk::NumberText(g.Money), {.fg = hk::kLightRed, .row = 17, .column = 16});
  hk::PrintAt(d, hk::NumberText(g.CallerTotal), {.fg = hk::kLightRed, .row = 18, .column = 16});
  hk::PrintAt(d, hk::NumberText(g.BestTotal), {.fg = hk::kLightRed, .row = 19, .column = 16});
  hk::PrintAt(d, ShownName(g.BestName), {.fg = hk::kLightRed, .row = 20, .column = 17});
  hk::PrintAt(d, "({P{ to bet the {P{ot)", {.fg = hk::kLightBlue, .row = 18, .column = 50});
  ClearMessageArea(d, g);
  hk::PrintAt(d, g.DeckNumber == 1 ? kStartBanner : kNewDeckBanner,
              {.fg = hk::kYellow, .blink = true, .row = 22, .column = 5});
  hk::GetInput(d, {.maxLen = 1, .timeOut = 60});
  ClearMessageArea(d, g);
}

// Blank card areas, the pot (raised to its floor) and the two face cards.
void ShowDeal(hk::Door& d, GameState& g) {
  DrawCardSlots(d, g);
  // Winning a bet of the whole pot leaves it at 0, so it is topped up here before the next bet can
  // be made against it.
  if (g.Pot < kPotFloor) g.Pot = kPotFloor;
  hk::PrintAt(d, "Pot = $", {.fg = hk::kLightGrey, .row = 13, .column = 36});
  hk::PrintAt(d, std::string(17, ' '), {.fg = hk::kLightGrey, .row = 13, .column = 43});
  hk::PrintAt(d, hk::NumberText(g.Pot), {.fg = hk::kLightGrey, .row = 13, .column = 43});
  DrawCardFace(d, g.Deck[g.CardPointer - 1], 37);
  DrawCardFace(d, g.Deck[g.CardPointer], 57);
}

// The deal prompt's key and where it leads.
Step DealPrompt(hk::Door& d, GameState& g) {
  // Prints no text; it only sets the place where the key is then read.
  hk::PrintAt(d, "", {.fg = hk::kBlue, .row = 20, .column = 73});
  const std::string key = hk::GetInput(d, {.maxLen = 1, .timeOut = 60, .fg = hk::kWhite});
  if (key == "Q" || key == "q") return Step::GameOver;
  if (key == "F" || key == "f") return Step::NextDeal;
  if (key == "I" || key == "i") {
    hk::ShowTextFile(d, "sjinstru.dat", 1, 1);
    // The deck pointer is not moved, so after the redraw, the banner and its key the same two
    // cards are dealt again.
    g.RedrawPending = true;
    return Step::RedrawCheck;
  }
  if (key == "b" || key == "B") return Step::AmountPrompt;
  if (key == "p" || key == "P") {
    // This skips the amount prompt but not the limits: with a pot of 1500 and money of 1000,
    // CheckBet sends the caller to the amount prompt.
    g.Bet = g.Pot;
    return Step::CheckBet;
  }
  // A key with no meaning here changes nothing and leads back to this prompt.
  return Step::RedrawCheck;
}

// Asks for an amount until one is taken as the bet.
void AmountPrompt(hk::Door& d, GameState& g) {
  for (;;) {
    ClearMessageArea(d, g);
    hk::PrintAt(d, "Amount to bet...", {.fg = hk::kWhite, .row = 22, .column = 40});
    const std::string amount = hk::GetInput(d, {.timeOut = 60, .fg = hk::kYellow});
    if (std::optional<int32_t> value = AmountValue(amount, g.Pot)) {
      g.Bet = *value;
      break;
    }
  }
  ClearMessageArea(d, g);
}

// Where a bet leads: back to the amount prompt, past the deal, or to the settling.
Step CheckBet(const GameState& g) {
  if (g.Bet > g.Money) return Step::AmountPrompt;
  if (g.Bet < 0) return Step::AmountPrompt;
  // A bet of zero passes the deal at no cost, as F does.
  if (g.Bet == 0) return Step::NextDeal;
  if (g.Bet > g.Pot) return Step::AmountPrompt;
  return Step::Settle;
}

// Turns the third card and pays out or takes in the bet; false when the money is gone.
bool Settle(hk::Door& d, GameState& g) {
  ClearMessageArea(d, g);
  hk::PrintAt(d, " Bet =", {.fg = hk::kLightBlue, .row = 22, .column = 50});
  hk::PrintAt(d, hk::NumberText(g.Bet), {.fg = hk::kLightGrey, .row = 22, .column = 57});
  // Half the bet, rounded down, goes into the pot before the card is turned. With a pot of 1000
  // and a bet of 101 the screen shows 1050; a loss leaves it there, while a win takes back the 50
  // and then the 101, leaving 899.
  g.Pot += g.Bet / 2;
  hk::PrintAt(d, std::string(19, ' '), {.fg = hk::kBlack, .row = 13, .column = 43});
  hk::PrintAt(d, hk::NumberText(g.Pot), {.fg = hk::kYellow, .row = 13, .column = 43});
  TurnThirdCard(d, g);

  int16_t low = RankIndex(g, g.Deck[g.CardPointer - 1]);
  int16_t high = RankIndex(g, g.Deck[g.CardPointer]);
  const int16_t third = RankIndex(g, g.Deck[g.CardPointer + 1]);
  // The face cards may come in either order; the test below needs the lower rank first.
  if (high < low) std::swap(low, high);

  // Both comparisons are strict: a third card equal to either face card loses, and a pair of equal
  // ranks cannot win.
  if (low < third && third < high) {
    g.Money += g.Bet;
    g.Pot -= g.Bet / 2;
    g.Pot -= g.Bet;
    ClearMessageArea(d, g);
    hk::PrintAt(d, " WINNER!", {.fg = hk::kBlue, .row = 22, .column = 50});
    hk::PrintAt(d, kNineBlanks, {.fg = hk::kYellow, .row = 17, .column = 16});
    hk::PauseMillis(d, kWinnerPauseMs);
    hk::PrintAt(d, hk::NumberText(g.Money), {.fg = hk::kYellow, .row = 17, .column = 16});
    hk::PauseMillis(d, kMoneyPauseMs);
    ClearMessageArea(d, g);
    return true;
  }
  g.Money -= g.Bet;
  ClearMessageArea(d, g);
  hk::PrintAt(d, " You Lost that one!", {.fg = hk::kRed, .row = 22, .column = 50});
  hk::PrintAt(d, kNineBlanks, {.fg = hk::kYellow, .row = 17, .column = 16});
  hk::PrintAt(d, hk::NumberText(g.Money), {.fg = hk::kYellow, .row = 17, .column = 16});
  hk::PauseMillis(d, kMoneyPauseMs);
  // Testing for exactly zero is enough, because CheckBet keeps the bet between 1 and the caller's
  // money, so a loss never takes the money below zero.
  if (g.Money == 0) return false;
  ClearMessageArea(d, g);
  return true;
}

}  // namespace

std::optional<int32_t> AmountValue(const std::string& text, int32_t pot) {
  const std::string amount = (text == "p" || text == "P") ? hk::NumberText(pot) : text;
  const int64_t value = hk::NumericValue(amount);
  // Zero also stands for text that is no number, so it counts as a bet only when typed as exactly
  // "0".
  if (value == 0 && amount != "0") return std::nullopt;
  // The range is tested in 64 bits before narrowing, so a huge amount is refused instead of
  // wrapping into a small bet. Negative values pass here and are turned back by CheckBet.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

void PlayGame(hk::Door& d, GameState& g) {
  g.Money = kStartingMoney;
  hk::ShowTextFile(d, "SJMAIN.ANS", 0, 0);
  BuildTables(g);
  // A true result from NewDeck ends the game, here and after the last deal of a deck.
  Step step = NewDeck(d, g) ? Step::GameOver : Step::Status;
  for (;;) {
    switch (step) {
      case Step::Status:
        ShowStatus(d, g);
        step = Step::Deal;
        break;
      case Step::Deal:
        ShowDeal(d, g);
        step = Step::RedrawCheck;
        break;
      case Step::RedrawCheck:
        if (g.RedrawPending) {
          g.RedrawPending = false;
          hk::ShowTextFile(d, "sjmain.ans", 0, 0);
          step = Step::Status;
        } else {
          step = Step::DealPrompt;
        }
        break;
      case Step::DealPrompt:
        step = DealPrompt(d, g);
        break;
      case Step::AmountPrompt:
        AmountPrompt(d, g);
        step = Step::CheckBet;
        break;
      case Step::CheckBet:
        step = CheckBet(g);
        break;
      case Step::Settle:
        step = Settle(d, g) ? Step::NextDeal : Step::GameOver;
        break;
      case Step::NextDeal:
        // A deal uses up three cards even when it was passed and the third stayed unseen. From 40
        // the pointer goes to 43 and the deck continues; from 43 it goes to 46, past the limit,
        // and a new deck is asked for.
        g.CardPointer = static_cast<int16_t>(g.CardPointer + 3);
        if (g.CardPointer > kLastDealPointer) {
          step = NewDeck(d, g) ? Step::GameOver : Step::Status;
        } else {
          step = Step::Deal;
        }
        break;
      case Step::GameOver:
        GameOver(d, g);
        return;
    }
  }
}

void GameOver(hk::Door& d, GameState& g) {
  ClearMessageArea(d, g);
  hk::PrintAt(
      d, " GAME OVER.....PRESS ANY KEY",
      {.fg = hk::kBlue, .bg = hk::kCyan, .blink = true, .bell = true, .row = 22, .column = 1});
  hk::GetInput(d, {.maxLen = 1, .timeOut = 60});
  // The total must be updated before the record is appended, since the record stores it. It is
  // added in 64 bits so that the sum itself cannot overflow. Each call adds the money again, so
  // this must run once per game.
  g.CallerTotal = hk::ToInt32(static_cast<int64_t>(g.CallerTotal) + g.Money);
  hk::PrintAt(d, kNineBlanks, {.fg = hk::kYellow, .row = 17, .column = 16});
  hk::PrintAt(d, kNineBlanks, {.fg = hk::kYellow, .row = 18, .column = 16});
  hk::PrintAt(d, hk::NumberText(g.Money), {.fg = hk::kLightRed, .row = 17, .column = 16});
  hk::PrintAt(d, hk::NumberText(g.CallerTotal), {.fg = hk::kLightRed, .row = 18, .column = 16});
  // The record is appended under the player file's own lock before the game's lock is
  // waited for, so that a caller who hangs up during that wait keeps the game.
  RebuildScoreboard(d, AppendDailyRecord(d, g));
  ShowFinalScores(d, g);
}

}  // namespace sj
