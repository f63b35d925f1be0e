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
  RedrawCheck,
  DealPrompt,
  AmountPrompt,
  CheckBet,
  Settle,
  NextDeal,
  GameOver
};

// Plain text at a place: no blink, bell, line end or centring.
void Put(hk::Door& d, std::string_view text, int16_t fg, int16_t bg, int16_t row, int16_t col) {
  hk::PrintAt(d, text, {.fg = fg, .bg = bg, .row = row, .column = col});
}

// A number at a place.
void PutNumber(hk::Door& d, int64_t n, int16_t fg, int16_t row, int16_t col) {
  Put(d, hk::NumberText(n), fg, 0, row, col);
}

// The status fields, the banner and its key, at the start of a deck and after the
// in-game instructions.
void ShowStatus(hk::Door& d, GameState& g) {
  const hk::DoorState& s = d.state;
  Put(d, s.BbsName, 12, 0, 4, BbsNameColumn(s.BbsName));
  PutNumber(d, g.DeckNumber, 12, 15, 6);
  PutNumber(d, g.DecksPerGame, 12, 15, 11);
  Put(d, s.CallerName, 12, 0, 16, 17);
  Put(d, kNineBlanks, 14, 0, 17, 16);
  Put(d, kNineBlanks, 14, 0, 18, 16);
  PutNumber(d, g.Money, 12, 17, 16);
  PutNumber(d, g.CallerTotal, 12, 18, 16);
  PutNumber(d, g.BestTotal, 12, 19, 16);
  Put(d, ShownName(g.BestName), 12, 0, 20, 17);
  Put(d, "({P{ to bet the {P{ot)", 9, 0, 18, 50);
  ClearMessageArea(d, g);
  hk::PrintAt(d, g.DeckNumber == 1 ? kStartBanner : kNewDeckBanner,
              {.fg = hk::kYellow, .blink = true, .row = 22, .column = 5});
  hk::GetInput(d, {.maxLen = 1, .timeOut = 60});
  ClearMessageArea(d, g);
}

// Blank card areas, the pot (raised to its floor) and the two face cards.
void ShowDeal(hk::Door& d, GameState& g) {
  DrawCardSlots(d, g);
  if (g.Pot < kPotFloor) g.Pot = kPotFloor;
  Put(d, "Pot = $", 7, 0, 13, 36);
  Put(d, std::string(17, ' '), 7, 0, 13, 43);
  PutNumber(d, g.Pot, 7, 13, 43);
  DrawCardFace(d, g.Deck[g.CardPointer - 1], 37);
  DrawCardFace(d, g.Deck[g.CardPointer], 57);
}

// The deal prompt's key and where it leads.
Step DealPrompt(hk::Door& d, GameState& g) {
  Put(d, "", 1, 0, 20, 73);
  hk::GetInput(d, {.maxLen = 1, .timeOut = 60, .fg = hk::kWhite});
  const std::string& key = d.state.InputText;
  if (key == "Q" || key == "q") return Step::GameOver;
  if (key == "F" || key == "f") return Step::NextDeal;
  if (key == "I" || key == "i") {
    hk::ShowTextFile(d, "sjinstru.dat", 1, 1);
    g.RedrawPending = true;
    return Step::RedrawCheck;
  }
  if (key == "b" || key == "B") return Step::AmountPrompt;
  if (key == "p" || key == "P") {
    g.Bet = g.Pot;
    return Step::CheckBet;
  }
  return Step::RedrawCheck;
}

// Asks for an amount until one is taken as the bet.
void AmountPrompt(hk::Door& d, GameState& g) {
  for (;;) {
    ClearMessageArea(d, g);
    Put(d, "Amount to bet...", 15, 0, 22, 40);
    hk::GetInput(d, {.timeOut = 60, .fg = hk::kYellow});
    if (std::optional<int32_t> value = AmountValue(d.state.InputText, g.Pot)) {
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
  if (g.Bet == 0) return Step::NextDeal;
  if (g.Bet > g.Pot) return Step::AmountPrompt;
  return Step::Settle;
}

// Turns the third card and pays out or takes in the bet; false when the money is gone.
bool Settle(hk::Door& d, GameState& g) {
  ClearMessageArea(d, g);
  Put(d, " Bet =", 9, 0, 22, 50);
  PutNumber(d, g.Bet, 7, 22, 57);
  g.Pot += g.Bet / 2;
  Put(d, std::string(19, ' '), 0, 0, 13, 43);
  PutNumber(d, g.Pot, 14, 13, 43);
  TurnThirdCard(d, g);

  int16_t low = RankIndex(g, g.Deck[g.CardPointer - 1]);
  int16_t high = RankIndex(g, g.Deck[g.CardPointer]);
  const int16_t third = RankIndex(g, g.Deck[g.CardPointer + 1]);
  if (high < low) std::swap(low, high);

  if (low < third && third < high) {
    g.Money += g.Bet;
    g.Pot -= g.Bet / 2;
    g.Pot -= g.Bet;
    ClearMessageArea(d, g);
    Put(d, " WINNER!", 1, 0, 22, 50);
    Put(d, kNineBlanks, 14, 0, 17, 16);
    hk::PauseMillis(d, kWinnerPauseMs);
    PutNumber(d, g.Money, 14, 17, 16);
    hk::PauseMillis(d, kMoneyPauseMs);
    ClearMessageArea(d, g);
    return true;
  }
  g.Money -= g.Bet;
  ClearMessageArea(d, g);
  Put(d, " You Lost that one!", 4, 0, 22, 50);
  Put(d, kNineBlanks, 14, 0, 17, 16);
  PutNumber(d, g.Money, 14, 17, 16);
  hk::PauseMillis(d, kMoneyPauseMs);
  if (g.Money == 0) return false;
  ClearMessageArea(d, g);
  return true;
}

}  // namespace

std::optional<int32_t> AmountValue(const std::string& text, int32_t pot) {
  const std::string amount = (text == "p" || text == "P") ? hk::NumberText(pot) : text;
  const int64_t value = hk::NumericValue(amount);
  if (value == 0 && amount != "0") return std::nullopt;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

void PlayGame(hk::Door& d, GameState& g) {
  g.Money = kStartingMoney;
  hk::ShowTextFile(d, "SJMAIN.ANS", 0, 0);
  BuildTables(g);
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
  g.CallerTotal = hk::ToInt32(static_cast<int64_t>(g.CallerTotal) + g.Money);
  Put(d, kNineBlanks, 14, 0, 17, 16);
  Put(d, kNineBlanks, 14, 0, 18, 16);
  PutNumber(d, g.Money, 12, 17, 16);
  PutNumber(d, g.CallerTotal, 12, 18, 16);
  // The record is appended under the player file's own lock before the game's lock is
  // waited for, so that a caller who hangs up during that wait keeps the game.
  RebuildScoreboard(d, AppendDailyRecord(d, g));
  ShowFinalScores(d, g);
}

}  // namespace sj
