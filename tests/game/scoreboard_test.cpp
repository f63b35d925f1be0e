#include <gtest/gtest.h>

#include <random>

#include "game/player_file.hpp"
#include "game/scoreboard.hpp"
#include "game_support.hpp"
#include "terminal/text.hpp"

namespace sj {
namespace {

// The scoreboard built the long way, step by step as the game first did it: older
// duplicates emptied pairwise, padded rows, then swap passes until none is needed.
std::string LiteralScoreboard(const std::vector<PlayerRecord>& records) {
  struct Row {
    std::string name, total, date;
  };
  std::vector<Row> all;
  for (const PlayerRecord& r : records) all.push_back({r.name, hk::NumberText(r.total), r.date});
  const int n = static_cast<int>(all.size());
  // The later record of a name wins whatever its total: j runs from the end and empties each
  // earlier row of that name. Emptied rows and records that had no name are dropped together in
  // the next loop.
  for (int j = n - 1; j >= 1; --j) {
    for (int k = j - 1; k >= 0; --k) {
      if (all[j].name == all[k].name) all[k] = Row{};
    }
  }
  std::vector<Row> players;
  for (const Row& r : all) {
    if (!r.name.empty()) players.push_back({PadWithDots(r.name), PadWithDots(r.total), r.date});
  }
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (size_t m = 0; m + 1 < players.size(); ++m) {
      // The totals are padded text by now, so they are compared by value. The strict less-than
      // keeps equal totals in file order; with less-or-equal, two equal rows would swap forever.
      if (hk::NumericValue(players[m].total) < hk::NumericValue(players[m + 1].total)) {
        std::swap(players[m], players[m + 1]);
        swapped = true;
      }
    }
  }
  std::string text = std::string(kScoreboardBanner) + "\r\n";
  for (const Row& r : players) text += r.name + r.total + r.date + "\r\n";
  return text;
}

const std::string kBanner = std::string(kScoreboardBanner) + "\r\n";

TEST(ScoreboardTest, TheBannerIsSixtySixCharacters) {
  EXPECT_EQ(kScoreboardBanner.size(), 66u);
}

TEST(ScoreboardTest, LinesByteForByte) {
  std::vector<PlayerRecord> records = {
      {"Ann Lee", 300, "06-10-2026"},  // older record of Ann: replaced
      {"Bob Ray", 900, "06-11-2026"},  // older record of Bob, higher: still replaced
      {"Ann Lee", 900, "06-12-2026"},  //
      {"Twenty Characters Ok", -50, "06-13-2026"},
      {"A Name Longer Than Twenty", 0, "06-13-2026"},
      {"", 5000, "06-13-2026"},        // empty names are left out
      {"ann lee", 900, "06-14-2026"},  // another player: case counts
      {"Bob Ray", 300, "06-15-2026"},
  };
  // Name and total are each filled to 20 columns, as " 900" with 16 dots. A name of 25 characters
  // is not cut and pushes the rest of its line right. Ann Lee and ann lee tie at 900 and stay in
  // file order.
  EXPECT_EQ(ScoreboardText(records),
            kBanner +
                "Ann Lee............. 900................06-12-2026\r\n"
                "ann lee............. 900................06-14-2026\r\n"
                "Bob Ray............. 300................06-15-2026\r\n"
                "A Name Longer Than Twenty 0..................06-13-2026\r\n"
                "Twenty Characters Ok-50.................06-13-2026\r\n");
  EXPECT_EQ(ScoreboardText(std::vector<PlayerRecord>{}), kBanner);
}

TEST(ScoreboardTest, OldRecordsReachItWithoutTheirControlBytes) {
  // Names as records written before names were cleaned hold them: ESC and BEL, NUL, a
  // lone CR, DEL, Ctrl-Z. Each stands as "?", in the board from the records and in the
  // one from the index alike.
  const std::string records =
      PlayerRecordText("Ev\x1B[2J\x07il", 900, "06-10-2026") +
      PlayerRecordText(std::string("Nul\0Cr\rDel\x7F", 11), 800, "06-11-2026") +
      PlayerRecordText("Eof\x1A\x1B]0;t\x07", 700, "06-12-2026") +
      PlayerRecordText("Plain Name", 600, "06-13-2026");
  const std::string expected = kBanner +
                               "Ev?[2J?il........... 900................06-10-2026\r\n"
                               "Nul?Cr?Del?......... 800................06-11-2026\r\n"
                               "Eof??]0;t?.......... 700................06-12-2026\r\n"
                               "Plain Name.......... 600................06-13-2026\r\n";
  EXPECT_EQ(ScoreboardText(ParsePlayerRecords(records)), expected);
  PlayerIndexBuilder builder;
  builder.Feed(records);
  EXPECT_EQ(ScoreboardText(builder.Finish()), expected);
}

TEST(ScoreboardTest, TheFastBuildMatchesTheLiteralOneOnRandomFiles) {
  std::mt19937 rng(20261222);
  const std::vector<std::string> names = {"Ann", "Bob", "ann", "Cy Doe", "", "D, E", "\"Q\""};
  for (int round = 0; round < 300; ++round) {
    std::vector<PlayerRecord> records(rng() % 25);
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].name = names[rng() % names.size()];
      // Seven totals from -200 to 400 and seven names for up to 24 records make ties and repeated
      // names frequent.
      records[i].total = static_cast<int32_t>(rng() % 7) * 100 - 200;
      records[i].date = "06-" + std::to_string(10 + i % 20) + "-2026";
    }
    ASSERT_EQ(ScoreboardText(records), LiteralScoreboard(records)) << "round " << round;
  }
}

TEST(ScoreboardTest, RebuildWritesTheFileFromThePlayerFile) {
  hk::test::TestDoor t;
  t.door.identity.ProgramStem = "sj201u";
  t.dir.Write("sjscor.dat", PlayerRecordText("John Smith", 1000, "06-15-2026"));
  t.dir.Write("sjtopscs.dat", "old content that is longer than the new one\r\n\r\n\r\n\r\n");
  RebuildScoreboard(t.door, CurrentPlayerIndex(t.door));
  EXPECT_EQ(t.dir.Read("sjtopscs.dat"),
            kBanner + "John Smith.......... 1000...............06-15-2026\r\n");
}

}  // namespace
}  // namespace sj
