#include "game/scoreboard.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "door/exit.hpp"
#include "door/input.hpp"
#include "door/prompts.hpp"
#include "platform/text.hpp"
#include "screen/bulletin.hpp"
#include "screen/display.hpp"

namespace sj {

std::string PadWithDots(std::string text) {
  if (text.size() < 20) text.resize(20, '.');
  return text;
}

std::string ScoreboardText(const std::vector<PlayerRecord>& records) {
  // Walking backwards, the first sight of a name is its last record; the others are
  // older duplicates. Survivors keep their place in file order.
  std::vector<const PlayerRecord*> players;
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(records.size());
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (seen.insert(it->name).second && !it->name.empty()) players.push_back(&*it);
    }
    std::reverse(players.begin(), players.end());
  }
  std::stable_sort(
      players.begin(), players.end(),
      [](const PlayerRecord* a, const PlayerRecord* b) { return a->total > b->total; });

  std::string text(kScoreboardBanner);
  text += "\r\n";
  for (const PlayerRecord* p : players) {
    text += PadWithDots(p->name);
    text += PadWithDots(hk::NumberText(p->total));
    text += p->date;
    text += "\r\n";
  }
  return text;
}

void RebuildScoreboard(hk::Door& d, GameState& /*g*/) {
  // Sized from the records actually read: another node may have appended meanwhile.
  std::vector<PlayerRecord> records = ReadPlayerFile(d, "SJSCOR.DAT");
  // Only the sysop's copy is cleared; the caller still sees the game.
  d.console.ClearWindow();
  d.fs.WriteAtomic("sjtopscs.dat", ScoreboardText(records));
}

void ShowFinalScores(hk::Door& d, GameState& g) {
  hk::PostScore(d, g.CallerTotal);
  hk::OfferTopTen(d, "y");
  hk::ClearScreen(d, 0);
  std::string scores = "sjtopscs.dat";
  hk::ShowTextFile(d, scores, 0, 0);
  hk::PrintAt(d, "PRESS ANY KEY TO RETURN TO " + d.state.BbsName, 12, 0, 1, 0, 22, 1);
  hk::GetInput(d, 1, 60, 0, 0);
  hk::EndProgram(d, 0);
}

}  // namespace sj
