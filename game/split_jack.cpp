#include "game/split_jack.hpp"

#include "door/exit.hpp"
#include "door/input.hpp"
#include "door/prompts.hpp"
#include "door/startup.hpp"
#include "game/play.hpp"
#include "game/player_file.hpp"
#include "platform/text.hpp"
#include "screen/box.hpp"
#include "screen/display.hpp"

namespace sj {

namespace {

constexpr int16_t kDecksPerGame = 5;

// The box and its four items.
void DrawMenu(hk::Door& d) {
  hk::ClearScreen(d, 0);
  hk::DrawBox(d, 9, 25, 15, 55, 2, 12, 0, 0, 0, 0, 1, "", 15, 4);
  hk::PrintAt(d, "{1.{ Split Jack", 9, 0, 0, 0, 10, 27);
  hk::PrintAt(d, "{2.{ Instructions", 9, 0, 0, 0, 11, 27);
  hk::PrintAt(d, "{3.{ Scoreboard", 9, 0, 0, 0, 12, 27);
  hk::PrintAt(d, "{4.{ Quit before playing", 9, 0, 0, 0, 13, 27);
}

// Waits at the menu's prompt until the caller types 1 to 4.
int64_t MenuChoice(hk::Door& d) {
  for (;;) {
    int16_t width = 2;
    hk::ClearField(d, 14, 28, width);
    hk::PrintAt(d, "", 9, 0, 0, 0, 14, 27);
    hk::GetInput(d, 1, 30, 12, 0);
    const int64_t choice = hk::NumericValue(d.state.InputText);
    if (choice >= 1 && choice <= 4) return choice;
  }
}

}  // namespace

void RunMainMenu(hk::Door& d, GameState& g) {
  for (;;) {
    DrawMenu(d);
    const int64_t choice = MenuChoice(d);
    if (choice == 1) break;
    if (choice == 4) hk::ExitDoor(d, "y");
    std::string file = choice == 2 ? "sjinstru.dat" : "sjtopscs.dat";
    hk::ShowTextFile(d, file, 1, 1);
  }
  hk::ClearScreen(d, 0);
  LoadDailyRecord(d, g);
  PlayGame(d, g);
}

int RunSplitJack(hk::Door& d) {
  hk::DoorState& s = d.state;
  s.ProgramTitle = "Split Jack";
  s.ProgramStem = "sj201u";
  s.ProgramVersion = " 2.01";
  s.KeyboardTimeoutSeconds = 30;
  s.AuthorCreditText = "Split Jack 2.01 - a Hatchkit door";
  hk::DoorStartUp(d);
  hk::CloseConfigFile(d);
  GameState g;
  g.DecksPerGame = kDecksPerGame;
  hk::DetectAnsi(d);
  hk::ClearScreen(d, 0);
  RunMainMenu(d, g);
}

}  // namespace sj
