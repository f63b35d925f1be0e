/*
 * Runs one caller's visit from door start-up to the reason it ended. RunSplitJack prepares the
 * door and a fresh GameState, then hands both to RunMainMenu, which loops over the text screens
 * until the caller quits or chooses to play. At most one game is played per visit, since every
 * path after that choice returns. DoorEndAfter turns the result into the way the door closes.
 */
#include "game/split_jack.hpp"

#include "door/input.hpp"
#include "door/prompts.hpp"
#include "door/startup.hpp"
#include "door/utf8_path.hpp"
#include "game/caller_claim.hpp"
#include "game/play.hpp"
#include "game/player_file.hpp"
#include "screen/box.hpp"
#include "screen/display.hpp"
#include "terminal/text.hpp"

namespace sj {

namespace {

constexpr int16_t kDecksPerGame = 5;

const hk::ProgramIdentity kSplitJack{.ProgramTitle = "Split Jack",
                                     .ProgramStem = "sj201u",
                                     .ProgramVersion = " 2.01",
                                     .AuthorCreditText = "Split Jack 2.01 - a Hatchkit door"};

// The box and its four items.
void DrawMenu(hk::Door& d) {
  hk::ClearScreen(d, hk::kBlack);
  // The box spans rows 9 to 15: the items take rows 10 to 13, and row 14 is left for MenuChoice's
  // prompt.
  hk::DrawBox(d, {.top = 9, .left = 25, .bottom = 15, .right = 55},
              {.frame = hk::kDoubleFrame, .frameFg = hk::kLightRed, .shadow = true});
  hk::PrintAt(d, "{1.{ Split Jack", {.fg = hk::kLightBlue, .row = 10, .column = 27});
  hk::PrintAt(d, "{2.{ Instructions", {.fg = hk::kLightBlue, .row = 11, .column = 27});
  hk::PrintAt(d, "{3.{ Scoreboard", {.fg = hk::kLightBlue, .row = 12, .column = 27});
  hk::PrintAt(d, "{4.{ Quit before playing", {.fg = hk::kLightBlue, .row = 13, .column = 27});
}

// Waits at the menu's prompt until the caller types 1 to 4.
int64_t MenuChoice(hk::Door& d) {
  for (;;) {
    hk::ClearField(d, 14, 28, 2);
    hk::PrintAt(d, "", {.fg = hk::kLightBlue, .row = 14, .column = 27});
    const int64_t choice =
        hk::NumericValue(hk::GetInput(d, {.maxLen = 1, .timeOut = 30, .fg = hk::kLightRed}));
    // Any other answer asks again, so RunMainMenu can count on 1 to 4.
    if (choice >= 1 && choice <= 4) return choice;
  }
}

}  // namespace

const hk::ProgramIdentity& SplitJackIdentity() {
  return kSplitJack;
}

GameEnd RunMainMenu(hk::Door& d, GameState& g) {
  for (;;) {
    d.activity = "menu";
    DrawMenu(d);
    const int64_t choice = MenuChoice(d);
    if (choice == 1) break;
    // Quitting returns before the claim is made and before any daily record is read.
    if (choice == 4) return GameEnd::Quit;
    // Only 2 and 3 get this far, so whatever is not 2 is the scoreboard.
    const std::string file = choice == 2 ? "sjinstru.dat" : "sjtopscs.dat";
    hk::ShowTextFile(d, file, 1, 1);
  }
  d.activity = "playing";
  hk::ClearScreen(d, hk::kBlack);
  // Held from the once-a-day check until the game and its record are done.
  const CallerClaim claim(d);
  if (claim.Refused()) {
    RefuseSecondGame(d);
    return GameEnd::AlreadyPlayed;
  }
  // Read with the claim already held; g must be filled before PlayGame uses it.
  if (!LoadDailyRecord(d, g)) return GameEnd::AlreadyPlayed;
  PlayGame(d, g);
  return GameEnd::GameOver;
}

hk::BodyEnd DoorEndAfter(GameEnd end) {
  // Both other results of RunMainMenu, a finished game and a refused one, close the door.
  return end == GameEnd::Quit ? hk::BodyEnd::Exit : hk::BodyEnd::Close;
}

GameEnd RunSplitJack(hk::Door& d) {
  d.time.KeyboardTimeoutSeconds = 30;
  hk::DoorStartUp(d, kSplitJack);
  GameState g;
  g.DecksPerGame = kDecksPerGame;
  hk::DetectUtf8Path(d, hk::DetectAnsi(d));
  hk::ClearScreen(d, hk::kBlack);
  return RunMainMenu(d, g);
}

}  // namespace sj
