// The player file read as a stream and the index made of it: they agree with the whole
// file read at once (ParsePlayerRecords, FindRecordsEnd, ScoreboardText of all records),
// whatever the pieces, and the index file reads back exactly or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "game/player_index.hpp"
#include "game/records.hpp"
#include "player_file_maker.hpp"

namespace sj {
namespace {

using test::PlayerFileMaker;

struct Read {
  std::string name;
  int32_t total;
  std::string date;
  bool operator==(const Read&) const = default;
};

// Texts whose reading is easy to get wrong at a piece's edge.
std::vector<std::string> EdgeTexts() {
  const std::string rec = PlayerRecordText("Al Pha", 500, "06-01-2026");
  std::vector<std::string> texts = {
      "",
      rec,
      rec + rec,
      "A\n 1 \n06-01-2026\nB\n",
      "A\r\n 1 \r\n06-01-2026",
      "A\r\n 1 \r\n06-01-2026\r",
      "A\r\n 1 \r\n 06-01-2026 \r\r\n",
      "\r\n\r\n\r\n",
      "\n\n\n\n",
      "A\r\r\n 1\r\n06-01-2026\r\n",
  };
  // Lines about the reader's cut, with and without a CR before their LF.
  for (size_t n : {4094, 4095, 4096, 4097, 4098, 70000}) {
    texts.push_back(std::string(n, 'n') + "\r\n 1 \r\n06-01-2026\r\n" + rec);
    texts.push_back(std::string(n, 'n') + "\n 1 \n" + std::string(n, 'd') + "\r\n");
    texts.push_back(rec + "A\r\n 1 \r\n" + std::string(n, 'd') + "\r");
    texts.push_back(rec + "A\r\n" + std::string(n, '7') + "\r\n06-01-2026\r\n");
    // A CR just at the cut, with more of the line after it: it stays.
    texts.push_back(std::string(4095, 'n') + "\r" + std::string(n - 4000, 'm') +
                    "\r\n 1 \r\nD\r\n");
  }
  return texts;
}

// The reader's records of `text` fed in pieces that end at `cuts`.
std::vector<Read> ReadInPieces(std::string_view text, std::vector<size_t> cuts,
                               uint64_t* recordsEnd = nullptr) {
  std::vector<Read> records;
  PlayerRecordReader reader([&](std::string_view name, int32_t total, std::string_view date) {
    records.push_back({std::string(name), total, std::string(date)});
  });
  std::sort(cuts.begin(), cuts.end());
  size_t at = 0;
  for (size_t cut : cuts) {
    cut = std::min(cut, text.size());
    reader.Feed(text.substr(at, cut - at));
    at = cut;
  }
  reader.Feed(text.substr(at));
  reader.Finish();
  if (recordsEnd) *recordsEnd = reader.RecordsEnd();
  EXPECT_EQ(reader.Size(), text.size());
  return records;
}

std::vector<Read> ReadWhole(std::string_view text) {
  std::vector<Read> records;
  for (const PlayerRecord& r : ParsePlayerRecords(text))
    records.push_back({r.name, r.total, r.date});
  return records;
}

// Piece ends: every `step` bytes, or at random.
std::vector<size_t> Cuts(size_t size, size_t step) {
  std::vector<size_t> cuts;
  for (size_t at = step; at < size; at += step) cuts.push_back(at);
  return cuts;
}
std::vector<size_t> RandomCuts(size_t size, std::mt19937& rng) {
  std::vector<size_t> cuts(rng() % 8);
  for (size_t& c : cuts) c = size == 0 ? 0 : rng() % (size + 1);
  return cuts;
}

TEST(PlayerRecordReaderTest, ReadsInAnyPiecesAsTheWholeTextIsRead) {
  PlayerFileMaker maker(1501);
  std::vector<std::string> texts = EdgeTexts();
  for (int i = 0; i < 300; ++i) texts.push_back(maker.File(maker.Below(12)));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("text " + std::to_string(i));
    const std::string& text = texts[i];
    const std::vector<Read> whole = ReadWhole(text);
    const size_t keep = FindRecordsEnd(text).keep;
    std::vector<std::vector<size_t>> splits = {{}, RandomCuts(text.size(), maker.Rng())};
    for (size_t step : {1, 2, 3, 7, 4097}) {
      if (step < 4 || text.size() > step) splits.push_back(Cuts(text.size(), step));
    }
    for (const std::vector<size_t>& cuts : splits) {
      uint64_t recordsEnd = 0;
      ASSERT_EQ(ReadInPieces(text, cuts, &recordsEnd), whole) << cuts.size() << " cuts";
      ASSERT_EQ(recordsEnd, keep);
    }
  }
}

// The index of `text` fed in the given pieces.
PlayerIndex Build(std::string_view text, const std::vector<size_t>& cuts = {}) {
  PlayerIndexBuilder builder;
  size_t at = 0;
  for (size_t cut : cuts) {
    cut = std::clamp(cut, at, text.size());
    builder.Feed(text.substr(at, cut - at));
    at = cut;
  }
  builder.Feed(text.substr(at));
  return builder.Finish();
}

TEST(PlayerIndexTest, AgreesWithTheWholeFileRead) {
  PlayerFileMaker maker(1502);
  std::vector<std::string> texts = EdgeTexts();
  for (int i = 0; i < 300; ++i) texts.push_back(maker.File(maker.Below(40)));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("text " + std::to_string(i));
    const std::string& text = texts[i];
    std::vector<size_t> cuts = RandomCuts(text.size(), maker.Rng());
    std::sort(cuts.begin(), cuts.end());
    const PlayerIndex index = Build(text, cuts);
    const std::vector<PlayerRecord> records = ParsePlayerRecords(text);

    ASSERT_EQ(ScoreboardText(index), ScoreboardText(records));
    EXPECT_EQ(index.RecordCount(), records.size());
    int32_t best = 0;
    std::string bestName;
    for (const PlayerRecord& r : records) {
      if (r.total > best) {
        best = r.total;
        bestName = r.name;
      }
    }
    EXPECT_EQ(index.BestTotal(), best);
    EXPECT_EQ(index.BestName(), bestName);
    for (const std::string& name : maker.Names()) {
      const auto last = std::find_if(records.rbegin(), records.rend(),
                                     [&](const PlayerRecord& r) { return r.name == name; });
      const PlayerEntry* found = index.Find(name);
      ASSERT_EQ(found != nullptr, last != records.rend()) << name.substr(0, 30);
      if (found) {
        EXPECT_EQ(found->total, last->total);
        EXPECT_EQ(found->date, last->date);
      }
    }
    const RecordsEnd end = FindRecordsEnd(text);
    EXPECT_EQ(index.AppendPoint().keep, end.keep);
    EXPECT_EQ(index.AppendPoint().lineEnd, end.lineEnd);
    EXPECT_EQ(index.Mark().size, text.size());
    EXPECT_EQ(index.Mark().tail, text.substr(text.size() - std::min<size_t>(text.size(), 256)));
  }
}

TEST(PlayerIndexTest, AppendedRecordsGiveTheIndexOfTheWholeNewFile) {
  PlayerFileMaker maker(1503);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string text = maker.File(maker.Below(30));
    if (!FindRecordsEnd(text).lineEnd.empty()) continue;  // made again of the file instead
    PlayerIndex index = Build(text);
    for (int n = 0; n < 4; ++n) {
      const size_t keep = index.AppendPoint().keep;
      const size_t before = std::min<size_t>(keep, kMarkTailBytes);
      // Sometimes the record of a name read back cut, or a record not whole.
      const std::string record = maker.Below(10) == 0 ? maker.Ending() : maker.Record();
      index.Append(std::string_view(text).substr(keep - before, before), record);
      text = text.substr(0, keep) + record;
      ASSERT_EQ(index, Build(text));
      if (!index.AppendPoint().lineEnd.empty()) break;
    }
  }
}

TEST(IndexFileTest, ReadsBackExactlyAndRefusesAnyDamage) {
  PlayerFileMaker maker(1504);
  for (const std::string& text : {std::string(), maker.File(1), maker.File(25),
                                  PlayerRecordText(std::string("N\0ul", 4), 1, "06-01-2026")}) {
    const PlayerIndex index = Build(text);
    const std::string bytes = IndexFileBytes(index);
    const std::optional<PlayerIndex> back = ReadIndexFileBytes(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, index);
    for (size_t at = 0; at < bytes.size(); ++at) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
      ASSERT_FALSE(ReadIndexFileBytes(damaged).has_value()) << "byte " << at;
      ASSERT_FALSE(ReadIndexFileBytes(std::string_view(bytes).substr(0, at)).has_value())
          << "cut at " << at;
    }
    EXPECT_FALSE(ReadIndexFileBytes(bytes + '\0').has_value());
  }
}

// The bytes of an index file with the checksum put right after a change at `at`.
std::string Resealed(std::string bytes, size_t at, std::string_view with) {
  bytes.replace(at, with.size(), with);
  bytes.resize(bytes.size() - 8);
  const uint64_t sum = IndexFileChecksum(bytes);
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((sum >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(IndexFileTest, RefusesAnIntactFileThatNoPlayerFileGives) {
  // Two players, 900 before 500, the best 900.
  const std::string text =
      PlayerRecordText("Ann", 900, "06-01-2026") + PlayerRecordText("Abe", 500, "06-02-2026");
  const std::string bytes = IndexFileBytes(Build(text));
  ASSERT_TRUE(ReadIndexFileBytes(Resealed(bytes, 0, "")).has_value());
  // Offsets: the kind (8), the size (8), the records' end (8), the tail (4 + 58), the
  // player file's stamp (5 x 8), the records (8), the best total (4), the best name
  // (4 + 3), the players (8), then each.
  const size_t tail = 24, records = tail + 4 + text.size() + 40, best = records + 8;
  const size_t firstTotal = best + 4 + 4 + 3 + 8 + 4 + 3;
  const struct {
    const char* what;
    size_t at;
    std::string with;
  } cases[] = {
      {"another version", 5, "01"},
      {"the records end past the file", 16, std::string("\xFF\x01", 2)},
      {"no records but players", records, std::string(8, '\0')},
      {"the best below the top total", best, std::string("\x01\x00\x00\x00", 4)},
      {"totals out of order", firstTotal, std::string("\x01\x00\x00\x00", 4)},
      {"a line end in a name", firstTotal - 2, "\n"},
      {"a name twice", firstTotal - 2, "be"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ReadIndexFileBytes(Resealed(bytes, c.at, c.with)).has_value()) << c.what;
  }
}

}  // namespace
}  // namespace sj
