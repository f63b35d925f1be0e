#include "game/scoreboard.hpp"

#include <utility>

#include "door/input.hpp"
#include "door/prompts.hpp"
#include "game/player_file.hpp"
#include "game/top_ten.hpp"
#include "platform/files.hpp"
#include "screen/display.hpp"
#include "terminal/text.hpp"

namespace sj {

void RebuildScoreboard(hk::Door& d, PlayerIndex appended) {
  // Under the game's lock, so that the last node to rebuild has counted every record
  // appended before it, and its file is the one that stays.
  hk::FileLock lock(d.fs, GameLockName(d));
  const PlayerIndex index = SettledPlayerIndex(d, std::move(appended));
  // Only the sysop's copy is cleared; the caller still sees the game.
  d.console.ClearWindow();
  d.fs.WriteAtomic("sjtopscs.dat", ScoreboardText(index));
}

void ShowFinalScores(hk::Door& d, GameState& g) {
  PostScore(d, g.CallerTotal);
  OfferTopTen(d, "y");
  hk::ClearScreen(d, hk::kBlack);
  hk::ShowTextFile(d, "sjtopscs.dat", 0, 0);
  hk::PrintAt(d, "PRESS ANY KEY TO RETURN TO " + d.drop.BbsName,
              {.fg = hk::kLightRed, .blink = true, .row = 22, .column = 1});
  hk::GetInput(d, {.maxLen = 1, .timeOut = 60});
}

}  // namespace sj
