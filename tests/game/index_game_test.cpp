// Games played with the index write what the full rebuild writes, byte for byte: the
// player file, the scoreboard, the top-ten list with its bulletins and the error log, and
// the start of each game finds the same total, date, best player and refusal. The full
// rebuild is the door's way before the index: every start reads all records
// (ParsePlayerRecords), every end appends at FindRecordsEnd's place and builds the
// scoreboard from all records (ScoreboardText). Between games the index is deleted,
// damaged or put back from an earlier game, and the player file is appended to or cut by
// others, as happens on a real board.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "door/clock_helpers.hpp"
#include "door/error_log.hpp"
#include "game/player_file.hpp"
#include "game/split_jack.hpp"
#include "game/top_ten.hpp"
#include "game_support.hpp"
#include "player_file_maker.hpp"
#include "terminal/text.hpp"

namespace sj {
namespace {

using test::kToday;
using test::PlayerFileMaker;

// A game directory's files by name, the door's own data files left out.
using Files = std::map<std::string, std::string>;

void Put(const hk::test::TempDir& dir, const Files& files) {
  for (const auto& [name, content] : files) dir.Write(name, content);
}

Files Take(const hk::test::TempDir& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    if (name != "SJMAIN.ANS" && name != "sjinstru.dat") files[name] = dir.Read(name);
  }
  return files;
}

// The name the player file goes by in `files`, as the door finds it (any case).
std::string PlayerFileName(const Files& files) {
  for (const auto& [name, content] : files) {
    if (hk::ToUpper(name) == "SJSCOR.DAT") return name;
  }
  return "";
}

// What a game's start found (the total: after the game, when it was played), and how the
// game ended.
struct Game {
  Files files;
  int32_t records = 0, total = 0, best = 0;
  std::string date, bestName;
  bool refused = false;
  hk::LocalTime end{};
};

// A whole game on the door with the index: the menu's "1", the start key, quit at the
// first deal, the game-over key, no top-ten list, out of the scoreboard's pages, the last
// key.
Game PlayWithIndex(const Files& before, const std::string& caller) {
  hk::test::TestDoor t;
  test::ReadyDoor(t);
  t.s().CallerName = caller;
  Put(t.dir, before);
  t.dir.Write("SJMAIN.ANS", test::DataFile("SJMAIN.ANS"));
  t.dir.Write("sjinstru.dat", test::DataFile("sjinstru.dat"));
  GameState g;
  g.DecksPerGame = 5;
  t.line.Deliver("1 q nE ");
  EXPECT_EQ(
      hk::test::ExpectProgramEnd(t.door, [&] { return DoorEndAfter(RunMainMenu(t.door, g)); }), 0);
  Game game;
  game.files = Take(t.dir);
  game.refused =
      t.line.Sent().find("Sorry! You may only use this door once a day!") != std::string::npos;
  game.records = g.RecordCount;
  game.total = g.CallerTotal;
  game.date = g.LastPlayDate;
  game.best = g.BestTotal;
  game.bestName = g.BestName;
  game.end = t.clock.Now();
  return game;
}

// The same game as the full rebuild plays it, ending at `end`.
Game PlayWithFullRebuild(const Files& before, const std::string& caller, hk::LocalTime end) {
  Game game;
  std::string name = PlayerFileName(before);
  const std::string text = name.empty() ? "" : before.at(name);
  // The caller's name as the game records it (control bytes as "?").
  const std::string recorded = hk::WithoutControlBytes(caller);
  for (const PlayerRecord& r : ParsePlayerRecords(text)) {
    ++game.records;
    if (r.name == recorded) {
      game.total = r.total;
      game.date = r.date;
    }
  }
  game.refused = game.date == kToday;
  game.files = before;
  if (game.refused) return game;
  for (const PlayerRecord& r : ParsePlayerRecords(text)) {
    if (r.total > game.best) {
      game.best = r.total;
      game.bestName = r.name;
    }
  }

  hk::test::TestDoor t;
  test::ReadyDoor(t);
  t.s().CallerName = caller;
  t.clock.Set(end);
  Put(t.dir, before);
  const int32_t total = hk::ToInt32(int64_t{game.total} + 1000);
  game.total = total;
  const RecordsEnd cut = FindRecordsEnd(text);
  if (cut.keep < text.size()) {
    const std::string dropped = text.substr(cut.keep);
    hk::AppendLogNote(t.door, CutRecordNote("SJSCOR.DAT", dropped, dropped.size()));
  }
  const std::string after =
      text.substr(0, cut.keep) + cut.lineEnd + PlayerRecordText(recorded, total, kToday);
  if (name.empty()) name = "SJSCOR.DAT";
  t.dir.Write(name, after);
  t.dir.Write("sjtopscs.dat", ScoreboardText(ParsePlayerRecords(after)));
  PostScore(t.door, total);
  game.files = Take(t.dir);
  return game;
}

// The files of both ways agree, the index apart; on a difference, the first line that
// differs.
void ExpectSameFiles(Files withIndex, Files fullRebuild) {
  withIndex.erase(std::string(kPlayerIndexFile));
  // The empty lock file: a start that makes the index takes the lock too. The empty
  // claim file of the caller's game.
  withIndex.erase("sj201u.LCK");
  withIndex.erase("sj201u.CLM");
  withIndex.erase("SJSCOR.LCK");
  fullRebuild.erase("sj201u.LCK");
  std::vector<std::string> names;
  for (const auto& [name, content] : withIndex) names.push_back(name);
  std::vector<std::string> expected;
  for (const auto& [name, content] : fullRebuild) expected.push_back(name);
  ASSERT_EQ(names, expected);
  for (const auto& [name, content] : fullRebuild) {
    const std::string& got = withIndex.at(name);
    if (got == content) continue;
    const auto at = std::mismatch(got.begin(), got.end(), content.begin(), content.end());
    const size_t from = static_cast<size_t>(at.first - got.begin());
    const size_t line = got.rfind('\n', from) == std::string::npos ? 0 : got.rfind('\n', from) + 1;
    ADD_FAILURE() << name << " differs at byte " << from << ": with the index \""
                  << got.substr(line, 80) << "\", the full rebuild \"" << content.substr(line, 80)
                  << "\"";
    return;
  }
}

// A board over several games: the two ways side by side, and what others do between.
struct Board {
  Files withIndex, fullRebuild;
  std::vector<std::string> oldIndexes;

  explicit Board(const std::string* playerFile) {
    if (playerFile) withIndex["sjscor.dat"] = fullRebuild["sjscor.dat"] = *playerFile;
  }

  void Play(const std::string& caller) {
    const Game a = PlayWithIndex(withIndex, caller);
    const Game b = PlayWithFullRebuild(fullRebuild, caller, a.end);
    EXPECT_EQ(a.refused, b.refused);
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.best, b.best);
    EXPECT_EQ(a.bestName, b.bestName);
    ExpectSameFiles(a.files, b.files);
    withIndex = a.files;
    fullRebuild = b.files;
    if (withIndex.count(std::string(kPlayerIndexFile)))
      oldIndexes.push_back(withIndex[std::string(kPlayerIndexFile)]);
  }

  // Between two games.
  void Others(PlayerFileMaker& maker) {
    const std::string indexName(kPlayerIndexFile);
    const bool hadIndex = withIndex.count(indexName) != 0;
    std::string& index = withIndex[indexName];
    const std::string player = PlayerFileName(fullRebuild);
    switch (maker.Below(8)) {
      case 0:
        index.clear();
        break;
      case 1:  // a byte damaged
        if (!index.empty()) index[maker.Below(index.size())] ^= 0x20;
        break;
      case 2:  // cut short, as by a crash of the machine
        index.resize(maker.Below(index.size() + 1));
        break;
      case 3:  // an intact index of an earlier game
        if (!oldIndexes.empty()) index = oldIndexes[maker.Below(oldIndexes.size())];
        break;
      case 4: {  // a record appended by another program
        const std::string name = player.empty() ? "sjscor.dat" : player;
        const std::string record = maker.Record();
        withIndex[name] += record;
        fullRebuild[name] += record;
        break;
      }
      case 5:  // the player file's end lost, as by a crash in mid-append
        if (!player.empty()) {
          std::string& text = fullRebuild[player];
          text.resize(text.size() - std::min<size_t>(text.size(), 1 + maker.Below(20)));
          withIndex[player] = text;
        }
        break;
      default:
        break;
    }
    // An empty index stands for a deleted one (a present but empty file is damage too,
    // and is made by the cut above).
    if (index.empty() && (!hadIndex || maker.Below(2) == 0)) withIndex.erase(indexName);
  }
};

TEST(IndexGameTest, BoardsOfTheTableWriteWhatTheFullRebuildWrites) {
  PlayerFileMaker maker(2026);
  // Thousands of records of a few hundred players, many of them tied, names that differ
  // only in case or blanks, that are cut on reading or empty, and a cut record at the end.
  std::string big;
  for (int i = 0; i < 3000; ++i) {
    const std::string name =
        maker.Below(4) == 0 ? maker.AnyName() : "Player " + std::to_string(maker.Below(400));
    big += maker.Record(name);
  }
  big += "Cut Short\r\n 700 \r\n";
  const std::string rec = PlayerRecordText("Ann Lee", 900, "06-14-2026");
  const struct {
    const char* what;
    std::optional<std::string> file;
    std::vector<std::string> callers;
  } table[] = {
      {"no player file", std::nullopt, {"Ann Lee", "Bob Ray", "Ann Lee"}},
      {"an empty player file", "", {"Ann Lee", "ANN LEE"}},
      {"a played-today record", PlayerRecordText("Ann Lee", 900, kToday), {"Ann Lee", "ann lee"}},
      {"today with blanks", "Bob\r\n 5 \r\n " + kToday + " \r\n", {"Bob", "Bob"}},
      {"a cut record", rec + "Cut Short\r\n 7", {"Cy Doe", "Ann Lee"}},
      {"no last line end", rec + "Bob Ray\r\n 900 \r\n06-14-2026", {"Cy Doe", "Bob Ray"}},
      // The line end the append adds makes the CR go: Cy Doe has played today after all.
      {"a CR for the last line end",
       rec + "Cy Doe\r\n 900 \r\n" + kToday + "\r",
       {"Bob Ray", "Cy Doe"}},
      {"only empty names", "\r\n 500 \r\n06-14-2026\r\n\r\n 700 \r\n06-13-2026\r\n", {"Cy Doe"}},
      {"thousands of records", big, {"Player 7", "Player 7", "Ann Lee", "Player 399", "Night Owl"}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    Board board(c.file ? &*c.file : nullptr);
    for (const std::string& caller : c.callers) {
      board.Play(caller);
      if (HasFatalFailure() || HasFailure()) return;
    }
  }
}

// Boards made at random, each seed its own test so that they run side by side.
class RandomBoards : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomBoards, WriteWhatTheFullRebuildWrites) {
  PlayerFileMaker maker(GetParam());
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string file = maker.File(maker.Below(60));
    Board board(maker.Below(10) == 0 ? nullptr : &file);
    for (int game = 0; game < 5; ++game) {
      board.Play(maker.AnyCaller());
      if (HasFailure()) return;
      board.Others(maker);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomBoards, ::testing::Values(2027u, 2028u, 2029u));

}  // namespace
}  // namespace sj
