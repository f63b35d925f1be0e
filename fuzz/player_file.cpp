// The append of a player record to a player file of arbitrary bytes (AppendDailyRecord
// over the index it makes of the file, then settled and saved), with its properties checked: the
// file keeps a prefix of what it held, every record read before is read again in the same place,
// the new record comes last and whole, a dropped cut record leaves exactly one line in the error
// log, and the index saved is the one of the whole new file, with its scoreboard.
//
// Input: the player file's bytes.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_door.hpp"
#include "game/game_state.hpp"
#include "game/player_file.hpp"
#include "game/player_index.hpp"
#include "game/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string before(reinterpret_cast<const char*>(data), size);
  const hk::fuzz::ScratchDir& dir = hk::fuzz::FreshScratch();
  dir.Write("SJSCOR.DAT", before);
  hk::fuzz::FuzzDoor f(dir.Path());
  f.door.drop.CallerName = "FUZZ CALLER";
  sj::GameState g;
  g.CallerTotal = 1234;
  const sj::PlayerIndex index = sj::AppendDailyRecord(f.door, g);
  // No other node appends here: the index as the append left it is the one kept and saved.
  if (sj::SettledPlayerIndex(f.door, index) != index)
    hk::fuzz::Finding("the settled index is not the append's");

  const std::string after = f.fs.ReadAll("SJSCOR.DAT");
  const std::string record = sj::PlayerRecordText("FUZZ CALLER", 1234, "06-15-2026");
  if (after.size() < record.size() ||
      after.compare(after.size() - record.size(), std::string::npos, record) != 0)
    hk::fuzz::Finding("the new record is not the file's end");
  const size_t kept = after.size() - record.size();
  // What stays is a prefix of the old file (with, at most, a line end added after it).
  const size_t common = std::min(kept, before.size());
  if (before.compare(0, common, after, 0, common) != 0 || kept > before.size() + 2)
    hk::fuzz::Finding("what stays is not a prefix of the old file");

  const std::vector<sj::PlayerRecord> old = sj::ParsePlayerRecords(before);
  const std::vector<sj::PlayerRecord> now = sj::ParsePlayerRecords(after);
  if (now.size() != old.size() + 1) hk::fuzz::Finding("a whole record was lost or one was made up");
  for (size_t i = 0; i < old.size(); ++i) {
    if (now[i].name != old[i].name || now[i].total != old[i].total)
      hk::fuzz::Finding("a record read before is read differently now");
  }
  if (now.back().name != "FUZZ CALLER" || now.back().date != "06-15-2026")
    hk::fuzz::Finding("the new record does not read back");

  sj::PlayerIndexBuilder whole;
  whole.Feed(after);
  // Made of the text alone, the full rebuild knows no stamp; the append's is the file's.
  sj::PlayerIndex unstamped = index;
  unstamped.SetFileStamp({});
  if (unstamped != whole.Finish()) hk::fuzz::Finding("the index is not the one of the new file");
  if (f.fs.Stamp("SJSCOR.DAT") != index.Mark().stamp)
    hk::fuzz::Finding("the index's stamp is not the file's after the append");
  if (sj::ReadIndexFileBytes(f.fs.ReadAll(sj::kPlayerIndexFile)) != index)
    hk::fuzz::Finding("the saved index is not the one returned");
  if (sj::ScoreboardText(index) != sj::ScoreboardText(now))
    hk::fuzz::Finding("the index's scoreboard is not the full rebuild's");

  const bool dropped = kept < before.size();
  const bool logged = f.fs.Exists("HATCHKIT.ERR");
  if (dropped != logged) hk::fuzz::Finding("the error log does not match what was dropped");
  if (logged) {
    const std::string log = f.fs.ReadAll("HATCHKIT.ERR");
    if (log.find('\n') != log.size() - 1 || log.find('\r') != log.size() - 2)
      hk::fuzz::Finding("the note is not one line");
  }
  return 0;
}
