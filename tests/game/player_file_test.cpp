/*
 * Checks how player records are written and read back, and how they decide whether a caller may
 * play. The fixture's tests put a player file in the fake door's directory, and LoadDailyRecord
 * fills GameState from it with the record count, the caller's total and last date, and the best
 * player. AppendDailyRecord goes the other way, writing CallerTotal under the caller's name with
 * the clock's date. The fake clock stands at 06-15-2026 unless a test sets it, so that date in a
 * record means "played today".
 */
#include <gtest/gtest.h>

#include "game/player_file.hpp"
#include "game/split_jack.hpp"
#include "game_support.hpp"
#include "platform/program_end.hpp"

namespace sj {
namespace {

using hk::test::ExpectProgramEnd;

// Player file text from (name, total, date) triples.
std::string Records(std::initializer_list<PlayerRecord> records) {
  std::string text;
  for (const PlayerRecord& r : records) text += PlayerRecordText(r.name, r.total, r.date);
  return text;
}

struct PlayerFileTest : ::testing::Test {
  hk::test::TestDoor t;
  GameState g;
  void SetUp() override { t.s().CallerName = "John Smith"; }
  // Gives -1 when the caller is let in and 0 when refused. ExpectProgramEnd needs the run to
  // finish in a program end, so a successful load, which would simply return, is turned into one
  // with a code of its own.
  int Load() {
    return ExpectProgramEnd(t.door, [&] {
      if (LoadDailyRecord(t.door, g)) throw hk::ProgramEnd{-1};  // let in: apart from code 0
      return DoorEndAfter(GameEnd::AlreadyPlayed);
    });
  }
};

TEST(PlayerRecordTest, RecordTextIsThreeLines) {
  EXPECT_EQ(PlayerRecordText("John Smith", 150, "06-15-2026"),
            "John Smith\r\n 150 \r\n06-15-2026\r\n");
  // The minus sign takes the place of the blank that stands before a positive total.
  EXPECT_EQ(PlayerRecordText("A", -7, "01-02-2026"), "A\r\n-7 \r\n01-02-2026\r\n");
}

TEST(PlayerRecordTest, NamesWithCommasAndQuotesReadBackWhole) {
  // A name fills a line of its own, so commas, quotes and outer blanks are part of it and must
  // survive the round trip.
  const std::vector<std::string> names = {"Smith, John", "\"Quoted\" Jones", " Lead Blank",
                                          "Trail Blank "};
  std::string text;
  for (const std::string& n : names) text += PlayerRecordText(n, 42, "06-14-2026");
  std::vector<PlayerRecord> back = ParsePlayerRecords(text);
  ASSERT_EQ(back.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(back[i].name, names[i]);
    EXPECT_EQ(back[i].total, 42);
    EXPECT_EQ(back[i].date, "06-14-2026");
  }
}

TEST(PlayerRecordTest, ARecordCutShortAtTheEndIsIgnored) {
  const std::string whole = PlayerRecordText("A", 1, "06-14-2026");
  // A record counts only with all three lines; here the date is missing, so just the whole record
  // before it is returned.
  EXPECT_EQ(ParsePlayerRecords(whole + "B\r\n 2 \r\n").size(), 1u);
  EXPECT_EQ(ParsePlayerRecords(whole + "B").size(), 1u);
  EXPECT_EQ(ParsePlayerRecords("").size(), 0u);
  // A total past 32 bits is kept in range rather than wrapped.
  EXPECT_EQ(ParsePlayerRecords("C\r\n 99999999999 \r\n06-14-2026\r\n")[0].total, INT32_MAX);
}

TEST_F(PlayerFileTest, TheLastMatchGivesTotalAndDateAndTheBestIsTheFirstHighest) {
  t.dir.Write("sjscor.dat", Records({{"John Smith", 300, "06-10-2026"},
                                     {"Ann Lee", 500, "06-11-2026"},
                                     {"Bob Ray", 900, "06-12-2026"},
                                     {"JOHN SMITH", 2000, "06-15-2026"},
                                     {"Cy Doe", 900, "06-13-2026"},
                                     {"John Smith", 120, "06-14-2026"}}));
  EXPECT_EQ(Load(), -1);
  EXPECT_EQ(g.RecordCount, 6);
  // The last exact match wins even though it is lower: 120 from 06-14, not the 300 from 06-10.
  EXPECT_EQ(g.CallerTotal, 120);
  EXPECT_EQ(g.LastPlayDate, "06-14-2026");
  // The capitalised name is another player; Bob Ray's 900 came before Cy Doe's.
  EXPECT_EQ(g.BestTotal, 2000);
  EXPECT_EQ(g.BestName, "JOHN SMITH");

  t.dir.Write("sjscor.dat", Records({{"Ann Lee", 500, "06-11-2026"},
                                     {"Bob Ray", 900, "06-12-2026"},
                                     {"Cy Doe", 900, "06-13-2026"}}));
  // A fresh state, so that the zero total and empty date below cannot be left over from the first
  // load.
  g = GameState{};
  EXPECT_EQ(Load(), -1);
  EXPECT_EQ(g.BestTotal, 900);
  EXPECT_EQ(g.BestName, "Bob Ray");
  EXPECT_EQ(g.CallerTotal, 0);
  EXPECT_EQ(g.LastPlayDate, "");
}

TEST_F(PlayerFileTest, MissingOrNonPositiveFilesGiveNoBest) {
  EXPECT_EQ(Load(), -1);
  EXPECT_EQ(g.RecordCount, 0);
  EXPECT_EQ(g.BestTotal, 0);
  EXPECT_EQ(g.BestName, "");

  // A total has to be above 0 to make a best player, so neither 0 nor -5 does, though both are
  // valid records.
  t.dir.Write("sjscor.dat", Records({{"Ann Lee", 0, "06-11-2026"}, {"Bob", -5, "06-12-2026"}}));
  g = GameState{};
  EXPECT_EQ(Load(), -1);
  EXPECT_EQ(g.BestTotal, 0);
  EXPECT_EQ(g.BestName, "");
}

TEST_F(PlayerFileTest, ASecondGameTheSameDayIsRefused) {
  // The last of the caller's records decides: the 06-14 one in between does not let him in,
  // because a 06-15 one follows it.
  t.dir.Write("sjscor.dat", Records({{"John Smith", 700, "06-15-2026"},
                                     {"John Smith", 800, "06-14-2026"},
                                     {"John Smith", 900, "06-15-2026"}}));
  // Drops what was sent before the load, so only the refusal's own text and bell are judged.
  t.line.TakeSent();
  EXPECT_EQ(Load(), 0);
  const std::string sent = t.line.Sent();
  EXPECT_NE(sent.find("Sorry! You may only use this door once a day!"), std::string::npos);
  EXPECT_NE(sent.find('\x07'), std::string::npos);
  EXPECT_FALSE(t.line.IsOpen());
  EXPECT_NE(t.console.RowText(10).find("Sorry! You may only use this door once a day!"),
            std::string::npos);
}

TEST_F(PlayerFileTest, YesterdaysPlayerIsLetInAndAGamePastMidnightBlocksTheNewDay) {
  t.dir.Write("sjscor.dat", Records({{"John Smith", 900, "06-14-2026"}}));
  hk::LocalTime late{2026, 6, 15, 23, 59, 50};
  t.clock.Set(late);
  EXPECT_EQ(Load(), -1);
  EXPECT_EQ(g.CallerTotal, 900);

  // The game ends after midnight: the record carries the new day.
  t.clock.AdvanceSeconds(30);
  // Thirty seconds after 23:59:50 it is 00:00:20 on 06-16. The append takes its date from the
  // clock at that moment, not from the time of the load.
  g.CallerTotal = 1900;
  AppendDailyRecord(t.door, g);
  EXPECT_EQ(t.dir.Read("sjscor.dat"),
            Records({{"John Smith", 900, "06-14-2026"}, {"John Smith", 1900, "06-16-2026"}}));
  g = GameState{};
  // The clock still stands on 06-16, the date just written, so the caller is refused for the whole
  // of the new day.
  EXPECT_EQ(Load(), 0);
}

TEST_F(PlayerFileTest, AppendCreatesTheFileUnderEitherName) {
  g.CallerTotal = 1000;
  AppendDailyRecord(t.door, g);
  EXPECT_EQ(t.dir.Read("SJSCOR.DAT"), "John Smith\r\n 1000 \r\n06-15-2026\r\n");
  // Later reads under the lower-case name find the same file.
  EXPECT_EQ(CurrentPlayerIndex(t.door).RecordCount(), 1u);
  // The second append must go into the file the first one made; a count of 1 afterwards would mean
  // a record was lost or put elsewhere.
  AppendDailyRecord(t.door, g);
  EXPECT_EQ(CurrentPlayerIndex(t.door).RecordCount(), 2u);
}

}  // namespace
}  // namespace sj
