// A player file whose last record was cut short (a crash, a full disk, an old copy): the
// next append drops the cut record, notes it in the error log, and starts on a record
// boundary, so every record after it reads back whole.
#include <gtest/gtest.h>

#include "game/player_file.hpp"
#include "game/records.hpp"
#include "game_support.hpp"

namespace sj {
namespace {

const std::string kWhole = "Al Pha\r\n 500 \r\n06-01-2026\r\n";

TEST(FindRecordsEndTest, KeepsWholeRecordsAndGivesALastLineItsEnd) {
  struct Case {
    const char* name;
    std::string text;
    size_t keep;  // npos: all of it
    std::string lineEnd;
  };
  const Case cases[] = {
      {"empty", "", 0, ""},
      {"whole records", kWhole + kWhole, std::string::npos, ""},
      {"name only", kWhole + "Cut Short\r\n", kWhole.size(), ""},
      {"name and total", kWhole + "Cut Short\r\n 700 \r\n", kWhole.size(), ""},
      {"cut inside a line", kWhole + "Cut Short\r\n 7", kWhole.size(), ""},
      {"cut between CR and LF", kWhole + "Cut Short\r", kWhole.size(), ""},
      {"a blank line after the records", kWhole + "\r\n", kWhole.size(), ""},
      {"nothing whole", "Cut", 0, ""},
      {"last line without its end", kWhole + "Be Ta\r\n 1 \r\n06-02-2026", std::string::npos,
       "\r\n"},
      {"last line ending in CR alone", kWhole + "Be Ta\r\n 1 \r\n06-02-2026\r", std::string::npos,
       "\n"},
      {"LF line ends, cut", "A\n 1 \n06-01-2026\nB\n", 17, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordsEnd end = FindRecordsEnd(c.text);
    EXPECT_EQ(end.keep, c.keep == std::string::npos ? c.text.size() : c.keep);
    EXPECT_EQ(end.lineEnd, c.lineEnd);
    // What stays, with its line end and a new record, reads back as whole records only.
    const std::string mended =
        c.text.substr(0, end.keep) + end.lineEnd + PlayerRecordText("New", 1, "06-15-2026");
    const std::vector<PlayerRecord> back = ParsePlayerRecords(mended);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back().name, "New");
    EXPECT_EQ(back.back().date, "06-15-2026");
  }
}

TEST(CutRecordNoteTest, QuotesEachDroppedLineBounded) {
  EXPECT_EQ(CutRecordNote("SJSCOR.DAT", "Cut Short\r\n 700 \r\n", 18),
            "Split Jack: dropped a cut record (18 bytes) from the end of SJSCOR.DAT: "
            "\"Cut Short\" \" 700 \"");
  // Bytes that would break the log's line or the quotes are written as hex; a long line
  // shows its first 60 bytes.
  EXPECT_EQ(CutRecordNote("SJSCOR.DAT", std::string("a\"\\\x1B\0b", 6), 6),
            "Split Jack: dropped a cut record (6 bytes) from the end of SJSCOR.DAT: "
            "\"a\\x22\\x5C\\x1B\\x00b\"");
  EXPECT_EQ(CutRecordNote("F", std::string(100, 'x'), 100),
            "Split Jack: dropped a cut record (100 bytes) from the end of F: \"" +
                std::string(60, 'x') + "...\"");
}

struct CutPlayerFile : ::testing::Test {
  hk::test::TestDoor t;
  GameState g;
  void SetUp() override {
    t.s().CallerName = "John Smith";
    g.CallerTotal = 1000;
  }
};

TEST_F(CutPlayerFile, TheAppendDropsTheCutRecordAndNotesIt) {
  t.dir.Write("sjscor.dat", kWhole + "Cut Short\r\n 700 \r\n");
  AppendDailyRecord(t.door, g);
  EXPECT_EQ(t.dir.Read("sjscor.dat"), kWhole + "John Smith\r\n 1000 \r\n06-15-2026\r\n");
  EXPECT_EQ(t.dir.Read("HATCHKIT.ERR"),
            "Split Jack: dropped a cut record (18 bytes) from the end of SJSCOR.DAT: "
            "\"Cut Short\" \" 700 \" ON 06-15-2026 AT 12:00:00\r\n");
  const std::vector<PlayerRecord> back = ParsePlayerRecords(t.dir.Read("sjscor.dat"));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "John Smith");
  EXPECT_EQ(back[1].total, 1000);
}

TEST_F(CutPlayerFile, AWholeFileIsOnlyAppendedTo) {
  for (const std::string& before : {kWhole, kWhole.substr(0, kWhole.size() - 2)}) {
    SCOPED_TRACE(before.size());
    t.dir.Write("SJSCOR.DAT", before);
    AppendDailyRecord(t.door, g);
    EXPECT_EQ(t.dir.Read("SJSCOR.DAT"), kWhole + "John Smith\r\n 1000 \r\n06-15-2026\r\n");
    EXPECT_FALSE(t.dir.Has("HATCHKIT.ERR"));
  }
}

}  // namespace
}  // namespace sj
