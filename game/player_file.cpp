#include "game/player_file.hpp"

#include "door/clock_helpers.hpp"
#include "door/error_log.hpp"
#include "game/player_name.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "screen/display.hpp"

namespace sj {

namespace {

// The name the player file is read under at the start of a game.
constexpr std::string_view kPlayerFileStart = "sjscor.dat";
// The name it is appended to and re-read under at the end of a game.
constexpr std::string_view kPlayerFileEnd = "SJSCOR.DAT";
// How long the once-a-day refusal stays on the screen unless a key ends it.
constexpr int16_t kRefusalHoldSeconds = 3;

}  // namespace

std::vector<PlayerRecord> ReadPlayerFile(hk::Door& d, std::string_view fileName) {
  if (!d.fs.Exists(fileName)) return {};
  return ParsePlayerRecords(d.fs.ReadAll(fileName));
}

bool LoadDailyRecord(hk::Door& d, GameState& g) {
  g.RecordCount = 0;
  const std::string name = PlayerName(d.state);
  for (const PlayerRecord& r : ReadPlayerFile(d, kPlayerFileStart)) {
    ++g.RecordCount;
    if (r.name == name) {
      g.CallerTotal = r.total;
      g.LastPlayDate = r.date;
    }
  }
  if (hk::DateOfTodayText(d) == g.LastPlayDate) {
    RefuseSecondGame(d);
    return false;
  }
  FindBestScore(d, g);
  return true;
}

void RefuseSecondGame(hk::Door& d) {
  hk::PrintAt(d, "Sorry! You may only use this door once a day!",
              {.fg = hk::kLightRed, .bell = true, .row = 10, .column = 20, .centre = true});
  // The BBS draws its own screen the moment the door ends: hold the refusal long enough
  // to be read.
  hk::HoldForKey(d, kRefusalHoldSeconds);
}

void FindBestScore(hk::Door& d, GameState& g) {
  g.BestTotal = 0;
  for (const PlayerRecord& r : ReadPlayerFile(d, kPlayerFileStart)) {
    if (r.total > g.BestTotal) {
      g.BestTotal = r.total;
      g.BestName = r.name;
    }
  }
}

void AppendDailyRecord(hk::Door& d, GameState& g) {
  const std::string record =
      PlayerRecordText(PlayerName(d.state), g.CallerTotal, hk::DateOfTodayText(d));
  // A record cut short at the end of the file (a crash, a full disk) would run into this
  // one and put every later record out of step: it is dropped first, under the append's
  // lock, after a note of it in the error log.
  d.fs.RewriteTail(kPlayerFileEnd, [&](std::string_view text) {
    const RecordsEnd end = FindRecordsEnd(text);
    if (end.keep < text.size())
      hk::AppendLogNote(d, CutRecordNote(kPlayerFileEnd, text.substr(end.keep)));
    return hk::FileTail{end.keep, end.lineEnd + record};
  });
}

}  // namespace sj
